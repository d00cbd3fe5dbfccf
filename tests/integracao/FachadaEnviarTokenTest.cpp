// The facade's Enviar in the store mode against the local reception service: the client
// certificate is on a SoftHSM2 token reached through p11-kit's proxy module, and its key signs
// the TLS handshake on the token.
#include "ApoioTransporte.h"
#include "CurlComum.h"
#include "DUZeDFeException.h"
#include "DUZeDFeSSL.h"
#include "Excecoes.h"
#include "ProxyConnect.h"
#include "TokensDeTeste.h"

#include <curl/curl.h>
#include <functional>
#include <gtest/gtest.h>

using apoio::TokensDeTeste;

namespace {

class FachadaEnviarToken : public ::testing::Test {
protected:
    void SetUp() override { TokensDeTeste::Instancia(); }

    static void ConfigurarToken(TDFeSSL& ssl, const std::string& pem = "ecnpj.pem",
                                const std::string& pin = TokensDeTeste::PinA) {
        ssl.SetSSLLib(TSSLLib::libCapicom);
        ssl.SetModuloPKCS11(TokensDeTeste::ModuloProxy());
        ssl.SetNumeroSerie(apoio::SerieDoPem(Pki(pem)));
        ssl.SetSenha(pin);
        ssl.SetArquivoCA(Pki("ca.pem"));
    }
};

std::string ResultadoDaOperacao(const std::string& corpo, const std::string& operacao) {
    return DecodificarEntidades(ConteudoDe(corpo, operacao + "Result"));
}

} // namespace

TEST_F(FachadaEnviarToken, EnviarConsultarEValidarComAChaveNoToken) {
    ServicoDeTeste servico;
    TDFeSSL ssl;
    ConfigurarToken(ssl);
    const std::string assinado =
        ssl.Assinar(LerArquivoTeste(DadoDeTeste("reducaoz-linha-unica.xml")), "ReducaoZ", "Mensagem");

    const std::string enviado = ResultadoDaOperacao(
        ssl.Enviar(EnvelopeEnviar(assinado), servico.Url("?op=Enviar"), "http://tempuri.org/Enviar"),
        "Enviar");
    EXPECT_EQ(ConteudoDe(enviado, "SituacaoProcessamentoCodigo"), "1") << enviado;
    const std::string recibo = ConteudoDe(enviado, "Recibo");
    ASSERT_NE(recibo, "");
    const std::string consultado = ResultadoDaOperacao(
        ssl.Enviar(EnvelopeConsultar(recibo), servico.Url("?op=Consultar"), "http://tempuri.org/Consultar"),
        "Consultar");
    EXPECT_EQ(ConteudoDe(consultado, "SituacaoProcessamentoCodigo"), "1") << consultado;
    const std::string validado = ResultadoDaOperacao(
        ssl.Enviar(EnvelopeValidar(assinado), servico.Url("?op=Validar"), "http://tempuri.org/Validar"),
        "Validar");
    EXPECT_EQ(ConteudoDe(validado, "SituacaoProcessamentoCodigo"), "1") << validado;

    // One handshake for the three, signed on the token; the service saw the token's certificate.
    EXPECT_EQ(servico->Handshakes(), 1);
    const auto registros = servico->Registros();
    ASSERT_EQ(registros.size(), 3U);
    for (const auto& r : registros) {
        EXPECT_EQ(r.serieCliente, apoio::SerieDoPem(Pki("ecnpj.pem")));
        // SoftHSM2 offers raw RSA, so the key signs RSA-PSS and TLS 1.3 stays.
        EXPECT_EQ(r.versaoTls, "TLSv1.3");
    }
    EXPECT_EQ(LerArquivoTeste(servico->Arquivos().Caminho(1, "Enviar.xml")), assinado);
    EXPECT_EQ(LerArquivoTeste(servico->Arquivos().Caminho(1, "xmlsec1.txt")).rfind("OK\n", 0), 0U);
    const std::string cabecalhos = LerArquivoTeste(servico->Arquivos().Caminho(1, "cabecalhos.txt"));
    EXPECT_NE(cabecalhos.find("\nUser-Agent: Borland SOAP 1.2\n"), std::string::npos) << cabecalhos;
    EXPECT_NE(cabecalhos.find("\nContent-Type: application/soap+xml; charset=utf-8\n"), std::string::npos);

    // The certificate of another token: a new handshake, and the service sees that certificate.
    ConfigurarToken(ssl, "ecnpj-oid.pem", TokensDeTeste::PinB);
    ssl.Enviar(EnvelopeConsultar(recibo), servico.Url("?op=Consultar"), "http://tempuri.org/Consultar");
    EXPECT_EQ(servico->Handshakes(), 2);
    ASSERT_EQ(servico->Registros().size(), 4U);
    EXPECT_EQ(servico->Registros()[3].serieCliente, apoio::SerieDoPem(Pki("ecnpj-oid.pem")));
}

TEST_F(FachadaEnviarToken, FalhasDaoErroInternoErroHttpEAMensagemDoCliente) {
    struct Case {
        const char* caso;
        std::optional<Falha> falha;
        bool servidorDesconhecido;
        int timeOut;
        std::string mensagem;
        bool incerto = false; // the request went out whole: the outcome is unknown
    };
    const auto falhaDoCliente = [](int interno, int http, bool incerto = false) {
        return "Erro Interno: " + std::to_string(interno) + "\r\nErro HTTP: " + std::to_string(http) +
               "\r\n" + (incerto ? TextoResultadoIncerto() : TextoRequisicaoNaoEnviada()) + "\r\n" +
               std::to_string(interno) + " - " + curl_easy_strerror(static_cast<CURLcode>(interno));
    };
    const Case casos[] = {
        // The client takes a body whatever its status; the back-end refuses a status outside 2xx.
        {"500 com falha SOAP", Falha{TipoFalha::Erro500, 0}, false, 5000,
         "Erro Interno: 0\r\nErro HTTP: 500"},
        {"conexão derrubada", Falha{TipoFalha::Derrubar, 0}, false, 5000,
         falhaDoCliente(CURLE_GOT_NOTHING, 4, true), true},
        {"AC do servidor desconhecida", std::nullopt, true, 5000,
         falhaDoCliente(CURLE_PEER_FAILED_VERIFICATION, 4)},
        {"parada no meio do corpo", Falha{TipoFalha::Estagnar, 60000}, false, 1500,
         falhaDoCliente(CURLE_OPERATION_TIMEDOUT, 200, true), true},
        {"200 sem corpo", Falha{TipoFalha::CorpoVazio, 0}, false, 5000,
         "Erro Interno: 0\r\nErro HTTP: 200\r\n" + TextoResultadoIncerto() +
             "\r\n0 - Resposta vazia do servidor (HTTP 200)",
         true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        ServicoDeTeste servico(c.servidorDesconhecido);
        TDFeSSL ssl;
        ConfigurarToken(ssl);
        if (c.falha) {
            // The connection is made first with room for a loaded machine: a short time-out then
            // falls on the exchange itself, not on the handshake.
            ssl.SetTimeOut(60000);
            ssl.Enviar(EnvelopeConsultar("r"), servico.Url("?op=Consultar"), "http://tempuri.org/Consultar");
            servico->Falhas().Programar(*c.falha);
        }
        ssl.SetTimeOut(c.timeOut);
        bool incerto = false;
        std::string mensagem = Mensagem([&] {
            try {
                ssl.Enviar(EnvelopeConsultar("r"), servico.Url("?op=Consultar"),
                           "http://tempuri.org/Consultar");
            } catch (const EResultadoIncerto&) {
                incerto = true;
                throw;
            }
        });
        EXPECT_EQ(incerto, c.incerto) << mensagem;
        // curl's texts lose their trailing full stop in the client's form.
        if (!mensagem.empty() && mensagem.back() == '.') {
            mensagem.pop_back();
        }
        std::string esperada = c.mensagem;
        if (!esperada.empty() && esperada.back() == '.') {
            esperada.pop_back();
        }
        // After curl's text for the code, what it said about this transfer when it said more.
        ASSERT_EQ(mensagem.rfind(esperada, 0), 0U) << mensagem;
        const std::string resto = mensagem.substr(esperada.size());
        EXPECT_TRUE(resto.empty() || resto.rfind(": ", 0) == 0) << mensagem;
        EXPECT_EQ(resto.find('\n'), std::string::npos) << mensagem;
    }
}

TEST_F(FachadaEnviarToken, ProxyComTunelEProxyQueRecusaOUsuario) {
    ServicoDeTeste servico;
    ProxyConnect proxy("dXN1YXJpbzpzZWdyZWRv"); // "usuario:segredo"
    TDFeSSL ssl;
    ConfigurarToken(ssl);
    ssl.SetProxyHost("127.0.0.1");
    ssl.SetProxyPort(std::to_string(proxy.Porta()));
    ssl.SetProxyUser("usuario");
    ssl.SetProxyPass("segredo");
    ssl.Enviar(EnvelopeConsultar("r"), servico.Url("?op=Consultar"), "http://tempuri.org/Consultar");
    ASSERT_EQ(proxy.Pedidos().size(), 1U);
    EXPECT_EQ(servico->Registros().size(), 1U);

    TDFeSSL recusado;
    ConfigurarToken(recusado);
    recusado.SetProxyHost("127.0.0.1");
    recusado.SetProxyPort(std::to_string(proxy.Porta()));
    recusado.SetProxyUser("usuario");
    recusado.SetProxyPass("errada");
    const std::string mensagem = Mensagem([&] {
        recusado.Enviar(EnvelopeConsultar("r"), servico.Url("?op=Consultar"), "http://tempuri.org/Consultar");
    });
    EXPECT_EQ(mensagem.rfind("Erro Interno: " + std::to_string(recusado.CodigoErroInterno()) +
                                 "\r\nErro HTTP: " + std::to_string(recusado.CodigoHTTP()) +
                                 "\r\nErro: Requisição não enviada.\r\n",
                             0),
              0U)
        << mensagem;
    EXPECT_NE(recusado.CodigoErroInterno(), 0);
    EXPECT_EQ(servico->Registros().size(), 1U);
}

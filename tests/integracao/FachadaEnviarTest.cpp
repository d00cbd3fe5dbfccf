// The facade's Enviar with the PFX back-end against the local reception service: what the
// program itself does when it transmits.
#include "ApoioTransporte.h"
#include "CurlComum.h"
#include "DUZeDFeException.h"
#include "DUZeDFeSSL.h"
#include "Excecoes.h"
#include "ProxyConnect.h"

#include <curl/curl.h>
#include <functional>
#include <gtest/gtest.h>

namespace {

void ConfigurarPfx(TDFeSSL& ssl, const std::string& pfx = "ecnpj.pfx") {
    ssl.SetSSLLib(TSSLLib::libOpenSSL);
    ssl.SetArquivoPFX(Pki(pfx));
    ssl.SetSenha("senha-teste");
    ssl.SetArquivoCA(Pki("ca.pem"));
}

std::string ErroEnviar(int interno, int http) {
    return "Erro Interno: " + std::to_string(interno) + "\r\nErro HTTP: " + std::to_string(http);
}

} // namespace

TEST(FachadaEnviar, DocumentoAssinadoPelaFachadaChegaValidoERetornaOCorpo) {
    ServicoDeTeste servico;
    TDFeSSL ssl;
    ConfigurarPfx(ssl);
    const std::string assinado =
        ssl.Assinar(LerArquivoTeste(DadoDeTeste("reducaoz-linha-unica.xml")), "ReducaoZ", "Mensagem");
    const std::string envelope = EnvelopeEnviar(assinado);
    const std::string corpo = ssl.Enviar(envelope, servico.Url("?op=Enviar"), "http://tempuri.org/Enviar");

    EXPECT_EQ(ssl.CodigoHTTP(), 200);
    EXPECT_EQ(ssl.CodigoErroInterno(), 0);
    const std::string resultado = DecodificarEntidades(ConteudoDe(corpo, "EnviarResult"));
    EXPECT_EQ(ConteudoDe(resultado, "SituacaoProcessamentoCodigo"), "1") << resultado;
    EXPECT_NE(ConteudoDe(resultado, "Recibo"), "");
    // The body is returned whole, as the service wrote it.
    EXPECT_EQ(corpo.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope ", 0), 0U);
    EXPECT_EQ(LerArquivoTeste(servico->Arquivos().Caminho(1, "requisicao.xml")), envelope);
    EXPECT_EQ(LerArquivoTeste(servico->Arquivos().Caminho(1, "Enviar.xml")), assinado);
    EXPECT_EQ(LerArquivoTeste(servico->Arquivos().Caminho(1, "xmlsec1.txt")).rfind("OK\n", 0), 0U);

    const std::string cabecalhos = LerArquivoTeste(servico->Arquivos().Caminho(1, "cabecalhos.txt"));
    EXPECT_NE(cabecalhos.find("\nContent-Type: application/soap+xml; charset=utf-8\n"), std::string::npos);
    EXPECT_NE(cabecalhos.find("\nSOAPAction: \"http://tempuri.org/Enviar\"\n"), std::string::npos);
    EXPECT_EQ(cabecalhos.find("\nUser-Agent:"), std::string::npos);
}

TEST(FachadaEnviar, TipoDeConteudoDadoEAcaoVazia) {
    ServicoDeTeste servico;
    TDFeSSL ssl;
    ConfigurarPfx(ssl);
    // The service refuses both (wrong content type), but the request shows what was sent.
    EXPECT_EQ(Mensagem([&] { ssl.Enviar(EnvelopeConsultar("r"), servico.Url(), "", "text/xml"); }),
              ErroEnviar(0, 415));
    const std::string cabecalhos = LerArquivoTeste(servico->Arquivos().Caminho(1, "cabecalhos.txt"));
    EXPECT_NE(cabecalhos.find("\nContent-Type: text/xml; charset=utf-8\n"), std::string::npos);
    EXPECT_EQ(cabecalhos.find("SOAPAction"), std::string::npos);
}

TEST(FachadaEnviar, MesmaFachadaReusaAConexao) {
    ServicoDeTeste servico;
    TDFeSSL ssl;
    ConfigurarPfx(ssl);
    for (int i = 0; i < 3; ++i) {
        ssl.Enviar(EnvelopeConsultar("r"), servico.Url("?op=Consultar"), "http://tempuri.org/Consultar");
    }
    EXPECT_EQ(servico->Handshakes(), 1);
    EXPECT_EQ(servico->Registros().size(), 3U);
}

TEST(FachadaEnviar, PkcsDozeLegadoComoCertificadoDoCliente) {
    ServicoDeTeste servico;
    TDFeSSL ssl;
    ConfigurarPfx(ssl, "legado.pfx");
    ssl.Enviar(EnvelopeConsultar("r"), servico.Url(), "http://tempuri.org/Consultar");
    EXPECT_EQ(ssl.CodigoHTTP(), 200);
}

TEST(FachadaEnviar, FalhasDaoErroInternoEErroHttp) {
    struct Case {
        const char* caso;
        std::function<void(TDFeSSL&, ServicoDeTeste&)> preparar;
        std::function<std::string(ServicoDeTeste&)> url;
        int interno; // -1: any non-zero curl code
        int http;
        size_t registros;
        bool incerto = false; // the request went out whole: the outcome is unknown
    };
    const auto normal = [](ServicoDeTeste& s) { return s.Url(); };
    const auto nada = [](TDFeSSL&, ServicoDeTeste&) {};
    const Case casos[] = {
        {"500 com falha SOAP",
         [](TDFeSSL&, ServicoDeTeste& s) {
             s->Falhas().Programar({TipoFalha::Erro500, 0});
         },
         normal, 0, 500, 1},
        {"conexão derrubada",
         [](TDFeSSL&, ServicoDeTeste& s) {
             s->Falhas().Programar({TipoFalha::Derrubar, 0});
         },
         normal, -1, 500, 1, true},
        {"servidor que não responde a tempo",
         [](TDFeSSL& ssl, ServicoDeTeste& s) {
             // The connection is made first with room for a loaded machine: the short time-out
             // then falls on the wait for the answer, after the request went out whole.
             ssl.Enviar(EnvelopeConsultar("r"), s.Url(), "http://tempuri.org/Consultar");
             ssl.SetTimeOut(300);
             s->Falhas().Programar({TipoFalha::Atraso, 60000});
         },
         normal, CURLE_OPERATION_TIMEDOUT, 500, 1, true},
        {"conexão recusada", nada,
         [](ServicoDeTeste& s) {
             const std::string url = s.Url();
             s->Parar();
             return url;
         },
         CURLE_COULDNT_CONNECT, 500, 0},
        {"AC do servidor desconhecida (sem ArquivoCA)",
         [](TDFeSSL& ssl, ServicoDeTeste&) { ssl.SetArquivoCA(""); }, normal, CURLE_PEER_FAILED_VERIFICATION,
         500, 0},
        {"sem certificado de cliente no TLS",
         [](TDFeSSL& ssl, ServicoDeTeste&) { ssl.SetUseCertificateHTTP(false); }, normal, -1, 500, 0},
        {"endereço sem URL na configuração", nada, [](ServicoDeTeste&) { return std::string("?op=Enviar"); },
         -1, 500, 0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        ServicoDeTeste servico;
        TDFeSSL ssl;
        ConfigurarPfx(ssl);
        c.preparar(ssl, servico);
        const std::string url = c.url(servico);
        bool incerto = false;
        const std::string mensagem = Mensagem([&] {
            try {
                ssl.Enviar(EnvelopeConsultar("r"), url, "http://tempuri.org/Consultar");
            } catch (const EResultadoIncerto&) {
                incerto = true;
                throw;
            }
        });
        EXPECT_EQ(incerto, c.incerto) << mensagem;
        EXPECT_EQ(ssl.CodigoHTTP(), c.http);
        if (c.interno < 0) {
            EXPECT_NE(ssl.CodigoErroInterno(), 0);
        } else {
            EXPECT_EQ(ssl.CodigoErroInterno(), c.interno);
        }
        if (ssl.CodigoErroInterno() == 0) {
            EXPECT_EQ(mensagem, ErroEnviar(0, c.http));
        } else {
            // The exchange itself failed: what became of the request, then curl's explanation on
            // a line of its own.
            const std::string inicio = ErroEnviar(ssl.CodigoErroInterno(), c.http) + "\r\n" +
                                       (c.incerto ? TextoResultadoIncerto() : TextoRequisicaoNaoEnviada()) +
                                       "\r\n" + std::to_string(ssl.CodigoErroInterno()) + " - " +
                                       TextoDoCodigoCurl(ssl.CodigoErroInterno());
            EXPECT_EQ(mensagem.rfind(inicio, 0), 0U) << mensagem;
            EXPECT_EQ(mensagem.find('\n', inicio.size()), std::string::npos) << mensagem;
        }
        EXPECT_EQ(servico->Registros().size(), c.registros);
    }
}

TEST(FachadaEnviar, SemCertificadoConfiguradoFalhaAntesDeConectar) {
    ServicoDeTeste servico;
    TDFeSSL ssl;
    ssl.SetSSLLib(TSSLLib::libOpenSSL);
    ssl.SetArquivoCA(Pki("ca.pem"));
    EXPECT_EQ(
        Mensagem([&] { ssl.Enviar(EnvelopeConsultar("r"), servico.Url(), "http://tempuri.org/Consultar"); }),
        "Certificado não informado.\r\nUtilize \"ArquivoPFX\" ou \"DadosPFX\"");
    EXPECT_EQ(servico->Handshakes(), 0);
}

TEST(FachadaEnviar, PeloProxyComTunelConnect) {
    ServicoDeTeste servico;
    ProxyConnect proxy("dXN1YXJpbzpzZWdyZWRv");
    TDFeSSL ssl;
    ConfigurarPfx(ssl);
    ssl.SetProxyHost("127.0.0.1");
    ssl.SetProxyPort(std::to_string(proxy.Porta()));
    ssl.SetProxyUser("usuario");
    ssl.SetProxyPass("segredo");
    ssl.Enviar(EnvelopeConsultar("r"), servico.Url(), "http://tempuri.org/Consultar");
    EXPECT_EQ(ssl.CodigoHTTP(), 200);
    ASSERT_EQ(proxy.Pedidos().size(), 1U);
    EXPECT_EQ(proxy.Pedidos()[0].rfind(
                  "CONNECT 127.0.0.1:" + std::to_string(servico->Porta()) + " HTTP/1.1\r\n", 0),
              0U);
}

// A refused server certificate: the message keeps its two codes and says, from curl, why.
TEST(FachadaEnviar, ServidorErradoTemAExplicacaoDoCurl) {
    ServicoDeTeste servico(true);
    TDFeSSL ssl;
    ConfigurarPfx(ssl);
    EXPECT_EQ(
        Mensagem([&] { ssl.Enviar(EnvelopeConsultar("r"), servico.Url(), "http://tempuri.org/Consultar"); }),
        ErroEnviar(CURLE_PEER_FAILED_VERIFICATION, 500) + "\r\n" + TextoRequisicaoNaoEnviada() +
            "\r\n60 - SSL peer certificate or SSH remote key was not OK: SSL certificate problem: unable to "
            "get local issuer certificate");
    EXPECT_TRUE(servico->Registros().empty());
}

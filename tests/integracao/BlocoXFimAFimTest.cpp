// The Bloco X requests end to end: the component signs with its facade, sends over HTTPS with
// the PFX as client certificate, and the local service verifies the signature and answers.
#include "ApoioTransporte.h"
#include "ArquivoIni.h"
#include "DUZeDFeException.h"
#include "Excecoes.h"
#include "VIDiZadodO.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Members are public: the case table below reaches them through a reference to the fixture.
class BlocoXFimAFim : public ::testing::Test {
public:
    BlocoXFimAFim() {
        GravarConfiguracoes(servico.Url());
        componente.DefinirArquivoDeConfiguracoes(pasta.Em("VirodizedOzureZ.ini"));
        componente.Configuracoes().Geral().SetSSLLib(TSSLLib::libOpenSSL);
        componente.Configuracoes().Certificados().SetArquivoPFX(Pki("ecnpj.pfx"));
        componente.Configuracoes().Certificados().SetSenha("senha-teste");
        componente.Configuracoes().Certificados().SetArquivoCA(Pki("ca.pem"));
    }

    void GravarConfiguracoes(const std::string& url) {
        std::filesystem::remove(pasta.Em("VirodizedOzureZ.ini"));
        ArquivoIni ini(pasta.Em("VirodizedOzureZ.ini"));
        ini.GravarTexto("CONFIG", "WSAmbiente", "P");
        ini.GravarTexto("CONFIG", "WSUF", "SC");
        if (!url.empty()) {
            ini.GravarTexto("URL", "SC-P", url);
        }
    }

    std::string Assinado() {
        return componente.SSL().Assinar(LerArquivoTeste(DadoDeTeste("reducaoz-linha-unica.xml")), "ReducaoZ",
                                        "Mensagem");
    }

    static std::string Mensagem(TDFeWebService& requisicao) {
        return ::Mensagem([&] { requisicao.Executar(); });
    }

    ServicoDeTeste servico;
    PastaTemporaria pasta;
    TVIDiZadodO componente;
};

} // namespace

TEST_F(BlocoXFimAFim, EnviarConsultarEValidar) {
    const std::string assinado = Assinado();

    auto& enviar = componente.WebServices().EnviarBlocoX();
    enviar.XML = assinado;
    ASSERT_TRUE(enviar.Executar());
    const std::string& retorno = enviar.Retorno();
    ASSERT_EQ(retorno.rfind("<EnviarResult><Resposta Versao=\"1.0\"><Recibo>", 0), 0U) << retorno;
    EXPECT_EQ(retorno.substr(retorno.size() - 26), "</Resposta></EnviarResult>");
    const std::string recibo = ConteudoDe(retorno, "Recibo");
    EXPECT_EQ(recibo.size(), 36U);
    // Situation 1: xmlsec1 confirmed the signature made by the component.
    EXPECT_EQ(ConteudoDe(retorno, "SituacaoProcessamentoCodigo"), "1");
    EXPECT_EQ(LerArquivoTeste(servico->Arquivos().Caminho(1, "Enviar.xml")), assinado);
    EXPECT_EQ(LerArquivoTeste(servico->Arquivos().Caminho(1, "xmlsec1.txt")).rfind("OK\n", 0), 0U);
    EXPECT_EQ(LerArquivoTeste(servico->Arquivos().Caminho(1, "requisicao.xml")), EnvelopeEnviar(assinado));
    EXPECT_EQ(enviar.URL(), servico.Url("?op=Enviar"));

    auto& consultar = componente.WebServices().ConsultarBlocoX();
    consultar.Recibo = recibo;
    ASSERT_TRUE(consultar.Executar());
    EXPECT_EQ(consultar.Retorno().rfind(
                  "<ConsultarResult><Resposta Versao=\"1.0\"><Recibo>" + recibo + "</Recibo>", 0),
              0U)
        << consultar.Retorno();
    EXPECT_EQ(ConteudoDe(consultar.Retorno(), "SituacaoProcessamentoCodigo"), "1");
    EXPECT_EQ(LerArquivoTeste(servico->Arquivos().Caminho(2, "requisicao.xml")), EnvelopeConsultar(recibo));

    auto& validar = componente.WebServices().ValidarBlocoX();
    validar.XML = assinado;
    ASSERT_TRUE(validar.Executar());
    EXPECT_EQ(validar.Retorno().rfind("<ValidarResult><Resposta Versao=\"1.0\">", 0), 0U)
        << validar.Retorno();
    EXPECT_EQ(ConteudoDe(validar.Retorno(), "SituacaoProcessamentoCodigo"), "1");
    EXPECT_EQ(LerArquivoTeste(servico->Arquivos().Caminho(3, "requisicao.xml")), EnvelopeValidar(assinado));

    // One back-end, one TLS connection for the three requests.
    EXPECT_EQ(servico->Handshakes(), 1);
}

TEST_F(BlocoXFimAFim, FalhasDeTransporteChegamComAMensagemDoTransporte) {
    struct Case {
        const char* caso;
        std::function<void(BlocoXFimAFim&)> preparar;
        const char* inicio;
        const char* fim;
    };
    const Case casos[] = {
        {"500 com falha SOAP",
         [](BlocoXFimAFim& t) {
             t.servico->Falhas().Programar({TipoFalha::Erro500, 0});
         },
         "\r\nErro Interno: 0\r\nErro HTTP: 500", ""},
        {"servidor que não responde a tempo",
         [](BlocoXFimAFim& t) {
             t.componente.Configuracoes().WebServices().SetTimeOut(1000);
             t.servico->Falhas().Programar({TipoFalha::Atraso, 60000});
         },
         "\r\nErro Interno: 28\r\nErro HTTP: 500\r\nErro: Resultado desconhecido: ", ""},
        // The bare suffix is no address: the transport says so after the two codes.
        {"sem URL na configuração", [](BlocoXFimAFim& t) { t.GravarConfiguracoes(""); },
         "\r\nErro Interno: 3\r\nErro HTTP: 500\r\nErro: Requisição não enviada.\r\n3 - URL using "
         "bad/illegal format or missing URL",
         ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        c.preparar(*this);
        auto& consultar = componente.WebServices().ConsultarBlocoX();
        consultar.Recibo = "r";
        const std::string mensagem = Mensagem(consultar);
        EXPECT_EQ(mensagem.rfind(c.inicio, 0), 0U) << mensagem;
        EXPECT_EQ(mensagem.substr(mensagem.size() - std::string(c.fim).size()), c.fim) << mensagem;
        EXPECT_EQ(consultar.Retorno(), "");
        GravarConfiguracoes(servico.Url());
        componente.Configuracoes().WebServices().SetTimeOut(5000);
    }
}

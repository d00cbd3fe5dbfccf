// What the component makes of an exchange that completed without an answer in it, in both modes:
// a failed transmission whose message says what came, never a result.
#include "ApoioTransporte.h"
#include "ArquivoIni.h"
#include "CurlComum.h"
#include "DUZeDFeException.h"
#include "Excecoes.h"
#include "TokensDeTeste.h"
#include "VIDiZadodO.h"

#include <gtest/gtest.h>

using apoio::TokensDeTeste;

namespace {

// Pfx signs and connects with a certificate file through libOpenSSL; Token uses a certificate held
// in a PKCS#11 token through libCapicom.
enum class Modo { Pfx, Token };

class RespostaSemResultado : public ::testing::TestWithParam<Modo> {
protected:
    // The INI file is written before the component is pointed at it, and the certificate is then
    // set on the loaded settings. The URL key SC-P matches the WSUF and WSAmbiente values above
    // it, so the three have to change together.
    RespostaSemResultado() {
        ArquivoIni ini(pasta.Em("VirodizedOzureZ.ini"));
        ini.GravarTexto("CONFIG", "WSAmbiente", "P");
        ini.GravarTexto("CONFIG", "WSUF", "SC");
        ini.GravarTexto("URL", "SC-P", servico.Url());
        componente.DefinirArquivoDeConfiguracoes(pasta.Em("VirodizedOzureZ.ini"));
        auto& certificados = componente.Configuracoes().Certificados();
        if (GetParam() == Modo::Pfx) {
            componente.Configuracoes().Geral().SetSSLLib(TSSLLib::libOpenSSL);
            certificados.SetArquivoPFX(Pki("ecnpj.pfx"));
            certificados.SetSenha("senha-teste");
        } else {
            // Called for its effect alone, before the module and the PIN are used. In this mode
            // the certificate is picked by serial number, and the password is the token's PIN.
            TokensDeTeste::Instancia();
            componente.Configuracoes().Geral().SetSSLLib(TSSLLib::libCapicom);
            certificados.SetModuloPKCS11(TokensDeTeste::ModuloProxy());
            certificados.SetNumeroSerie(apoio::SerieDoPem(Pki("ecnpj.pem")));
            certificados.SetSenha(TokensDeTeste::PinA);
        }
        certificados.SetArquivoCA(Pki("ca.pem"));
        // Room for the endless answer to reach the size limit on a loaded machine.
        componente.Configuracoes().WebServices().SetTimeOut(120000);
    }

    // The leading :: is needed: inside the class the plain name would find this method, which
    // takes no argument, instead of the helper that runs the sending and returns its failure text.
    std::string Mensagem() {
        return ::Mensagem([&] { EnviarDocumentoBlocoX(componente, ReducaoZAssinada()); });
    }

    // Members are destroyed in reverse order, so the component goes first, while the service and
    // the folder it was set up with still exist.
    ServicoDeTeste servico;
    PastaTemporaria pasta;
    TVIDiZadodO componente;
};

TEST_P(RespostaSemResultado, CadaRespostaSemDocumentoEhUmaFalhaQueDizOQueVeio) {
    // Taken from the transport's own constant so that the expected text follows a change of the
    // limit. The division drops any fraction: 10485760 bytes would read as 10.
    const std::string limite = std::to_string(TamanhoMaximoDaResposta / (1024 * 1024));
    const bool token = GetParam() == Modo::Token;
    struct Case {
        const char* caso;
        Falha falha;
        std::string mensagem;
    };
    // Only the empty body reads differently in the two modes. The endless answer is told as an
    // uncertain outcome because the request had already left when curl stopped with its error 63.
    // The binary row has no text, as it is checked by its start.
    const Case casos[] = {
        {"200 sem corpo",
         {TipoFalha::CorpoVazio, 0},
         // The store's client itself takes no empty body, and the request had gone out whole; the
         // PFX back-end's transport takes it.
         token ? "\r\nErro Interno: 0\r\nErro HTTP: 200\r\n" + TextoResultadoIncerto() +
                     "\r\n0 - Resposta vazia do servidor (HTTP 200)"
               : "Resposta vazia do WebService."},
        {"página HTML",
         {TipoFalha::Html, 0},
         "Resposta do WebService sem o resultado (EnviarResponse): <!DOCTYPE "
         "html><html><head><title>Erro</title>"
         "</head><body><h1>Serviço indisponível</h1></body></html>"},
        {"envelope sem a resposta",
         {TipoFalha::SemResultado, 0},
         "Resposta do WebService sem o resultado (EnviarResponse): <?xml version=\"1.0\" encoding=\"utf-8\"?>"
         "<soap:Envelope "
         "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body/></soap:Envelope>"},
        {"resultado vazio",
         {TipoFalha::ResultadoVazio, 0},
         "Resposta do WebService sem documento de retorno: <EnviarResult />"},
        {"bytes binários", {TipoFalha::Binario, 0}, ""},
        {"resposta sem fim",
         {TipoFalha::SemFim, 0},
         "\r\nErro Interno: 63\r\nErro HTTP: 200\r\n" + TextoResultadoIncerto() +
             "\r\n63 - Maximum file size exceeded: resposta interrompida: maior que " + limite + " MiB"},
    };
    // One component goes through every case, so a failure that left it in a bad state would show
    // up in the sendings that follow.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        servico->Falhas().Programar(c.falha);
        const std::string mensagem = Mensagem();
        if (c.falha.tipo == TipoFalha::Binario) {
            // rfind with position 0 tests for a prefix. The bytes after it are not compared, but
            // they must not bring a line break into the message.
            EXPECT_EQ(mensagem.rfind("Resposta do WebService sem o resultado (EnviarResponse): ", 0), 0U)
                << mensagem;
            EXPECT_EQ(mensagem.find_first_of("\r\n"), std::string::npos);
        } else {
            EXPECT_EQ(mensagem, c.mensagem);
        }
        // The next answer is an answer again.
        const std::string retorno = EnviarDocumentoBlocoX(componente, ReducaoZAssinada());
        EXPECT_EQ(ConteudoDe(retorno, "SituacaoProcessamentoCodigo"), "1") << retorno;
    }
}

// The mode's name ends each test's name, as in .../Pfx and .../Token, so a failure tells which
// back-end it came from.
INSTANTIATE_TEST_SUITE_P(NosDoisModos, RespostaSemResultado, ::testing::Values(Modo::Pfx, Modo::Token),
                         [](const auto& info) { return info.param == Modo::Pfx ? "Pfx" : "Token"; });

} // namespace

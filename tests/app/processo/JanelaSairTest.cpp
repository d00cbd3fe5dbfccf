// The window program users run, started as a process on Qt's offscreen platform: once its
// monitor has signed and sent a file (so the certificate's key is loaded: the token's PKCS#11
// module logged in, or the PKCS#12 file's key), the tray menu's "Sair", confirmed as a user
// does, ends it with status 0. The libraries' clean-up at exit is where an optimised build
// crashed with a module loaded; the Release build runs these tests too.
#include "ApoioTransporte.h"
#include "ArquivoIni.h"
#include "ChaveSenhaPadrao.h"
#include "DUZeDFeUtil.h"
#include "JanelaEmCasaPropria.h"
#include "Processo.h"
#include "TokensDeTeste.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using apoio::TokensDeTeste;

namespace {

struct Caso {
    const char* caso;
    const char* tipo;          // CONFIG/Tipo
    std::string certificado;   // CONFIG/Certificado: the token certificate's serial, or the file
    std::string senha;         // the PIN or the file's password
    std::string serieEsperada; // the client certificate the reception service sees
};

// Polls for the answer file and its receipt; generous, for a loaded machine.
std::string EsperarResposta(const fs::path& arquivo) {
    for (int i = 0; i < 2400; ++i) {
        if (fs::exists(arquivo)) {
            const std::string resposta = LerArquivoTeste(arquivo.string());
            if (resposta.find("</") != std::string::npos) {
                return resposta;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
}

TEST(JanelaComoProcesso, SairDaBandejaComOCertificadoCarregadoTerminaComZero) {
    TokensDeTeste::Instancia();
    const std::string serie = apoio::SerieDoPem(Pki("ecnpj.pem"));
    const Caso casos[] = {
        {"certificate on a SoftHSM2 token, through p11-kit's proxy", "CAPICOM", serie, TokensDeTeste::PinA,
         serie},
        {"PKCS#12 file", "OPENSSL", Pki("ecnpj.pfx"), "senha-teste", serie},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caso);
        ServicoDeTeste servico;
        PastaTemporaria pasta;
        // A copy run from a folder of its own keeps its settings file beside it.
        const fs::path programa = pasta.Caminho() / "VirodizedOzureZ";
        fs::copy_file(JANELA_EXECUTAVEL, programa);
        fs::permissions(programa, fs::perms::owner_all);
        const fs::path envio = pasta.Caminho() / "envio";
        const fs::path retorno = pasta.Caminho() / "retorno";
        {
            ArquivoIni ini(pasta.Em("VirodizedOzureZ.ini"));
            ini.GravarTexto("CONFIG", "Tipo", c.tipo);
            ini.GravarTexto("CONFIG", "Certificado", c.certificado);
            ini.GravarTexto("CONFIG", "WSAmbiente", "P");
            ini.GravarTexto("CONFIG", "WSUF", "SC");
            ini.GravarTexto("Certificado", "Senha",
                            BinarioParaHex(EmbaralharComChave(c.senha, ChaveSenhaPadrao)));
            ini.GravarTexto("Certificado", "ArquivoCA", Pki("ca.pem"));
            ini.GravarTexto("Monitor", "PastaEnvio", envio.string());
            ini.GravarTexto("Monitor", "PastaRetorno", retorno.string());
            ini.GravarTexto("Monitor", "PastaBackup", (pasta.Caminho() / "Enviados").string());
            ini.GravarTexto("URL", "SC-P", servico.Url());
        }
        const std::string gatilho = pasta.Em("sair");
        Processo janela(ComandoDaJanelaEmCasaPropria(pasta, programa.string(), gatilho,
                                                     {"SOFTHSM2_CONF=" + TokensDeTeste::Instancia().Conf()}),
                        pasta.Em("erros.txt"));
        const std::string log = pasta.Em("casa/estado/VirodizedOzureZ/VirodizedOzureZ.log");

        fs::create_directories(envio);
        GravarTexto((envio / "Z.tmp").string(), LerArquivoTeste(DadoDeTeste("reducaoz-indentado.xml")));
        fs::rename(envio / "Z.tmp", envio / "Z.xml");
        const std::string resposta = EsperarResposta(retorno / "Z-ret.xml");
        ASSERT_EQ(ConteudoDe(resposta, "Recibo").size(), 36U)
            << resposta << "\n"
            << LerSeHouver(log) << LerSeHouver(pasta.Em("erros.txt"));
        // Signed and sent with that certificate's key: the key is loaded now.
        ASSERT_FALSE(servico->Registros().empty());
        EXPECT_EQ(servico->Registros().back().serieCliente, c.serieEsperada);
        EXPECT_EQ(LerArquivoTeste(servico->Arquivos().Caminho(1, "xmlsec1.txt")).rfind("OK\n", 0), 0U);

        GravarTexto(gatilho, "");
        EXPECT_EQ(janela.Esperar(), 0) << LerSeHouver(pasta.Em("erros.txt")) << LerSeHouver(log);
        // It ended through the tray menu's "Sair" and the question it asks.
        EXPECT_EQ(LerSeHouver(gatilho + ".confirmado"), "Confirma sair do aplicativo?");
    }
}

} // namespace

// The window's monitor cycle in the store mode, started with no token at all (an empty SoftHSM2
// store behind p11-kit's proxy): the first file is answered with the signing error; another
// process then makes the tokens and puts them in place, as a token is plugged in, and the next
// file is signed with the new token and answered, without a restart.
#include "AcessoAoPrincipal.h"
#include "AmbienteDeTeste.h"
#include "ApoioTransporte.h"
#include "ChaveSenha.h"
#include "ConfiguracoesDeTeste.h"
#include "TokensDeTeste.h"
#include "uPrincipal.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace fs = std::filesystem;
using apoio::TokensDeTeste;

class MonitorTokenPostoDepois : public AmbienteDoPrograma {};

TEST_F(MonitorTokenPostoDepois, OCicloDaJanelaUsaOTokenNoArquivoSeguinte) {
    // This process's SoftHSM2 starts from an empty store: the tests' tokens are not used here.
    const fs::path tokens = pasta / "tokens";
    fs::create_directories(tokens);
    apoio::GravarConfSoftHsm2(pasta / "softhsm2.conf", tokens);
    setenv("SOFTHSM2_CONF", (pasta / "softhsm2.conf").c_str(), 1);
    const std::string envio = (pasta / "envio").string();
    const std::string retorno = (pasta / "retorno").string();
    const std::string d(1, Plataforma::DelimitadorDePasta);
    ServicoDeTeste servico;
    GravarConfiguracoesDoMonitor(ArquivoIniDoPrograma(), {.token = true,
                                                          .url = servico.Url(),
                                                          .envio = envio,
                                                          .retorno = retorno,
                                                          .backup = (pasta / "Enviados").string()});
    const auto soltar = [&](const std::string& nome) {
        fs::create_directories(envio);
        const std::string caminho = envio + d + nome;
        Plataforma::GravarArquivoAtomico(caminho, LerArquivoTeste(DadoDeTeste("reducaoz-indentado.xml")));
        fs::last_write_time(caminho, fs::file_time_type::clock::now() - std::chrono::seconds(5));
    };

    DialogosRoteirizados dialogos;
    auto janela = std::make_unique<TfrmPrincipal>(dialogos, [] { return true; });
    soltar("Z1.xml");
    AcessoAoPrincipal::DispararTimer1(*janela);
    const auto semToken = std::chrono::steady_clock::now();
    EXPECT_EQ(LerArquivoTeste(retorno + d + "Z1.err"),
              "302;Assinatura digital não realizada\r\nCertificado Digital não encontrado!");
    EXPECT_TRUE(servico->Registros().empty());

    // The tokens are made by another process and moved in whole, each folder at once.
    ASSERT_NO_THROW(apoio::MoverTokensNovos(pasta / "feitos", tokens));
    // The readers are read again at most once per few seconds; the next file comes after that.
    std::this_thread::sleep_until(semToken + std::chrono::seconds(6));

    soltar("Z2.xml");
    AcessoAoPrincipal::DispararTimer1(*janela);
    const auto registros = servico->Registros();
    ASSERT_EQ(registros.size(), 1U);
    EXPECT_EQ(registros[0].serieCliente, apoio::SerieDoPem(Pki("ecnpj.pem")));
    const std::string resposta = LerArquivoTeste(retorno + d + "Z2-ret.xml");
    EXPECT_EQ(resposta.rfind("<Resposta Versao=\"1.0\"><Recibo>" + registros[0].recibo + "</Recibo>", 0), 0U)
        << resposta;
    janela.reset();
    EXPECT_EQ(dialogos.erros, std::vector<std::string>{});
}

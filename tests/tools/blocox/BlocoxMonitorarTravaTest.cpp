// One monitor per outbox, as blocox monitorar keeps it: a second one on an outbox already monitored
// (by the window, by another blocox monitorar) says which process holds it and ends with status 1,
// the outbox untouched; once the holder is gone, whatever way it went, the outbox is free again.
#include "ApoioTransporte.h"
#include "ConfiguracoesDeTeste.h"
#include "LogDoPrograma.h"
#include "MonitorContraServicoLocal.h"
#include "Plataforma.h"
#include "Processo.h"
#include "TravaDoMonitor.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class BlocoxMonitorarTrava : public MonitorContraServicoLocal {
protected:
    void SetUp() override {
        GravarConfiguracoesDeTeste(configuracoes, {.url = servico.Url(),
                                                   .envio = envio.string(),
                                                   .retorno = retorno.string(),
                                                   .backup = backup.string()});
    }

    [[nodiscard]] std::vector<std::string> Comando() const {
        return {"/usr/bin/env", "-u",       "BLOCOX_CHAVE_SENHA", BLOCOX_EXECUTAVEL,
                "monitorar",    "--config", configuracoes};
    }

    // Every entry of the exchange folders with its bytes and modification time: what "untouched"
    // means.
    [[nodiscard]] std::map<std::string, std::string> Retrato() const {
        std::map<std::string, std::string> retrato;
        for (const fs::path& raiz : {envio, retorno, backup}) {
            retrato[raiz.string()] = std::to_string(fs::last_write_time(raiz).time_since_epoch().count());
            for (const auto& e : fs::recursive_directory_iterator(raiz)) {
                const std::string nome = e.path().string();
                std::string dados = std::to_string(e.last_write_time().time_since_epoch().count());
                if (e.is_regular_file()) {
                    dados += ":" + LerArquivoTeste(nome);
                }
                retrato[nome] = dados;
            }
        }
        return retrato;
    }

    // A second monitor run to its end: its status and its log lines.
    SaidaDePrograma Segundo() const { return RodarPrograma(Comando()); }
};

std::vector<std::string> Linhas(const std::string& texto) {
    std::vector<std::string> linhas;
    std::size_t inicio = 0;
    while (inicio < texto.size()) {
        const std::size_t fim = texto.find('\n', inicio);
        linhas.push_back(texto.substr(inicio, fim - inicio));
        inicio = fim == std::string::npos ? texto.size() : fim + 1;
    }
    return linhas;
}

} // namespace

// The window holds the outbox (here, this test in its place): files wait in the outbox and in the
// signed sub-folder, and the command leaves every one of them as it found it.
TEST_F(BlocoxMonitorarTrava, UmaPastaMonitoradaPelaJanelaNaoETocada) {
    fs::create_directories(envio / "Assinado");
    GravarArquivoTeste((envio / "Z.xml").string(), LerArquivoTeste(DadoDeTeste("reducaoz-indentado.xml")));
    GravarArquivoTeste((envio / "Assinado" / "E.xml").string(),
                       LerArquivoTeste(DadoDeTeste("estoque-indentado.xml")));
    fs::create_directories(retorno);
    fs::create_directories(backup);
    TravaDoMonitor janela("VirodizedOzureZ");
    ASSERT_EQ(janela.Tomar(envio.string()), std::nullopt);
    const auto antes = Retrato();

    const SaidaDePrograma r = Segundo();
    EXPECT_EQ(r.status, 1) << r.padrao << r.erro;
    const std::vector<std::string> linhas = Linhas(r.padrao);
    ASSERT_FALSE(linhas.empty());
    EXPECT_EQ(TipoDoLog(linhas.back()), "erro");
    EXPECT_EQ(MensagemDoLog(linhas.back()), "A pasta de envio " + envio.string() +
                                                " j\xC3\xA1 \xC3\xA9 monitorada pelo processo " +
                                                std::to_string(::getpid()) + " (VirodizedOzureZ)");
    for (const std::string& linha : linhas) {
        EXPECT_EQ(MensagemDoLog(linha).find("Monitoramento da Pasta"), std::string::npos) << linha;
    }
    EXPECT_EQ(Retrato(), antes);
    EXPECT_TRUE(servico->Registros().empty());
    EXPECT_EQ(MonitorDaPasta(envio.string()), (Plataforma::DonoDaTrava{::getpid(), "VirodizedOzureZ"}));
}

// Two blocox monitorar on one outbox: the second names the first; the first, killed as a crash
// would end it, leaves the outbox to the next one.
TEST_F(BlocoxMonitorarTrava, OSegundoDizQuemEOPrimeiroMortoLiberaAPasta) {
    Processo primeiro(Comando(), pasta.Em("erros.txt"));
    (void)LerLogAte(primeiro, "Monitoramento da Pasta ");
    EXPECT_EQ(MonitorDaPasta(envio.string()), (Plataforma::DonoDaTrava{primeiro.Pid(), "blocox monitorar"}));

    const SaidaDePrograma r = Segundo();
    EXPECT_EQ(r.status, 1) << r.padrao << r.erro;
    ASSERT_FALSE(Linhas(r.padrao).empty());
    EXPECT_EQ(TipoDoLog(Linhas(r.padrao).back()), "erro");
    EXPECT_EQ(MensagemDoLog(Linhas(r.padrao).back()),
              "A pasta de envio " + envio.string() + " j\xC3\xA1 \xC3\xA9 monitorada pelo processo " +
                  std::to_string(primeiro.Pid()) + " (blocox monitorar)");

    primeiro.Sinalizar(SIGKILL);
    EXPECT_EQ(primeiro.Esperar(), 128 + SIGKILL);
    EXPECT_EQ(MonitorDaPasta(envio.string()), std::nullopt);

    // The next one takes the outbox, answers a file, and lets it go on SIGTERM.
    Processo terceiro(Comando(), pasta.Em("erros.txt"));
    (void)LerLogAte(terceiro, "Monitoramento da Pasta ");
    GravarArquivoTeste((envio / "Z.tmp").string(), LerArquivoTeste(DadoDeTeste("reducaoz-indentado.xml")));
    fs::rename(envio / "Z.tmp", envio / "Z.xml");
    (void)LerLogAte(terceiro, "Arquivo retorno gerado em: ");
    EXPECT_EQ(servico->Registros().size(), 1U);
    terceiro.Sinalizar(SIGTERM);
    (void)LerLogAte(terceiro, "Monitoramento da Pasta ");
    EXPECT_EQ(terceiro.Esperar(), 0);
    EXPECT_EQ(MonitorDaPasta(envio.string()), std::nullopt);
    EXPECT_FALSE(fs::exists(ArquivoDaTravaDoMonitor(envio.string())));
}

// blocox historico: the till's ledger as blocox monitorar writes it, read by another process while
// the monitor runs; and the command's misuse.
#include "ApoioTransporte.h"
#include "ConfiguracoesDeTeste.h"
#include "DUZeDFeUtil.h"
#include "LogDoPrograma.h"
#include "MonitorContraServicoLocal.h"
#include "Plataforma.h"
#include "Processo.h"

#include <array>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs the ledger command as a child process and checks its text output, its JSON output and its
// exit codes. The fixture writes one configuration file that both the monitor and the ledger
// command are given, so they work on the same folders and the same ledger. One test drops two
// documents under the same name while a monitor runs, then compares the receipts, the backup
// copies and what the service stored with the ledger's entries. The other starts no monitor: it
// looks at a till with no ledger, passes bad arguments, then puts plain text where the ledger
// belongs.
class BlocoxHistorico : public MonitorContraServicoLocal {
protected:
    BlocoxHistorico() {
        // The base class is built before this body runs, so the service's address and the folder
        // paths can already go into the configuration.
        GravarConfiguracoesDeTeste(configuracoes, {.pfx = Pki("ecnpj.pfx"),
                                                   .url = servico.Url(),
                                                   .envio = envio.string(),
                                                   .retorno = retorno.string(),
                                                   .backup = backup.string()});
    }

    [[nodiscard]] SaidaDePrograma Blocox(std::vector<std::string> argumentos) const {
        // The vector is taken by value, so the caller's list stays as it was. {"historico"}
        // becomes env -u BLOCOX_CHAVE_SENHA, the executable, historico, --config and the path; env
        // -u keeps a variable set on the developer's machine from reaching the child.
        argumentos.insert(argumentos.begin(), {"env", "-u", "BLOCOX_CHAVE_SENHA", BLOCOX_EXECUTAVEL});
        argumentos.insert(argumentos.end(), {"--config", configuracoes});
        return RodarPrograma(argumentos);
    }

    // Dropped as the point-of-sale software does: under another name first, then renamed.
    void Soltar(const std::string& nome, const std::string& dado) const {
        fs::create_directories(envio);
        GravarTexto((envio / (nome + ".tmp")).string(), LerArquivoTeste(DadoDeTeste(dado)));
        // Both names are in the same folder, so the rename is a single step and the final name
        // appears with its whole content.
        fs::rename(envio / (nome + ".tmp"), envio / nome);
    }

    // The signed file has left the signed sub-folder: the cycle of that file is over.
    void EsperarBackup(const fs::path& arquivo) const {
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(arquivo) && std::chrono::steady_clock::now() < limite) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Checked again after the loop, which also ends on the deadline. A fatal assertion leaves
        // only this helper, not the test that called it.
        ASSERT_TRUE(fs::exists(arquivo)) << arquivo;
    }
};

// The point-of-sale software re-uses a name once the first document is answered: both reach the
// service, both receipts are in the ledger and both signed documents in the backup folder.
TEST_F(BlocoxHistorico, UmNomeReusadoGuardaOsDoisDocumentosEOsDoisRecibos) {
    Processo monitor({"/usr/bin/env", "-u", "BLOCOX_CHAVE_SENHA", BLOCOX_EXECUTAVEL, "monitorar", "--config",
                      configuracoes},
                     pasta.Em("erros.txt"));
    LerLogAte(monitor, "Monitoramento da Pasta ");
    Soltar("Z.xml", "reducaoz-indentado.xml");
    LerLogAte(monitor, "Arquivo retorno gerado em: ");
    // The answer is logged before the signed file reaches the backup folder, so the name is not
    // dropped again until the first cycle is over.
    EsperarBackup(backup / "Z.xml");
    // Must be read before the second drop: both answers go to Z-ret.xml, and the second replaces
    // the first.
    const std::string primeiro = ConteudoDe(LerArquivoTeste((retorno / "Z-ret.xml").string()), "Recibo");
    Soltar("Z.xml", "reducaoz-linha-unica.xml");
    LerLogAte(monitor, "Arquivo retorno gerado em: ");
    // Z.xml is already taken in the backup folder, so the second copy is expected under a numbered
    // name.
    EsperarBackup(backup / "Z-2.xml");
    const std::string segundo = ConteudoDe(LerArquivoTeste((retorno / "Z-ret.xml").string()), "Recibo");
    ASSERT_EQ(primeiro.size(), 36U);
    ASSERT_EQ(segundo.size(), 36U);
    EXPECT_NE(primeiro, segundo);
    EXPECT_NE(LerArquivoTeste((backup / "Z.xml").string()), LerArquivoTeste((backup / "Z-2.xml").string()));
    // Each backup must equal, byte for byte, what the service stored for the request of that
    // number.
    EXPECT_EQ(LerArquivoTeste((backup / "Z.xml").string()),
              LerArquivoTeste(servico->Arquivos().Caminho(1, "Enviar.xml")));
    EXPECT_EQ(LerArquivoTeste((backup / "Z-2.xml").string()),
              LerArquivoTeste(servico->Arquivos().Caminho(2, "Enviar.xml")));

    // Read while the monitor runs and holds the ledger open.
    const SaidaDePrograma texto = Blocox({"historico"});
    ASSERT_EQ(texto.status, 0) << texto.erro;
    std::vector<std::string> linhas;
    // The condition moves fim to the next line break. For "a\nb\n" it takes 0 to 1, then 2 to 3,
    // and stops when the search from 4 finds nothing; text after the last line break would be left
    // out.
    for (std::size_t inicio = 0, fim = 0; (fim = texto.padrao.find('\n', inicio)) != std::string::npos;
         inicio = fim + 1) {
        linhas.push_back(texto.padrao.substr(inicio, fim - inicio));
    }
    // Fatal, because the checks below index the first two lines.
    ASSERT_GE(linhas.size(), 2U) << texto.padrao;
    // Newest first.
    EXPECT_NE(linhas[0].find(" Z.xml (ReducaoZ) recebido, recibo " + segundo + ", situa\xC3\xA7\xC3\xA3o 1"),
              std::string::npos)
        << linhas[0];
    EXPECT_NE(linhas[0].find("; c\xC3\xB3pia " + (backup / "Z-2.xml").string()), std::string::npos)
        << linhas[0];
    EXPECT_NE(linhas[1].find(" Z.xml (ReducaoZ) recebido, recibo " + primeiro + ", situa\xC3\xA7\xC3\xA3o 1"),
              std::string::npos)
        << linhas[1];
    // The older entry still names Z-ret.xml as its answer, although that file now holds the second
    // one.
    EXPECT_NE(linhas[1].find("; resposta " + (retorno / "Z-ret.xml").string() + "; c\xC3\xB3pia " +
                             (backup / "Z.xml").string()),
              std::string::npos)
        << linhas[1];

    const SaidaDePrograma json = Blocox({"historico", "--json"});
    ASSERT_EQ(json.status, 0) << json.erro;
    const auto j = nlohmann::json::parse(json.padrao);
    EXPECT_EQ(j["livro"], pasta.Em("VirodizedOzureZ-livro.sqlite"));
    ASSERT_EQ(j["envios"].size(), 2U);
    EXPECT_EQ(j["envios"][0]["recibo"], segundo);
    EXPECT_EQ(j["envios"][1]["recibo"], primeiro);
    for (const auto& envio : j["envios"]) {
        EXPECT_EQ(envio["resultado"], "recebido");
        EXPECT_EQ(envio["tipo"], "ReducaoZ");
        EXPECT_EQ(envio["situacao"], 1);
        EXPECT_EQ(envio["reenvio"], false);
        // A SHA-256 digest is 32 bytes, hence 64 hexadecimal digits.
        EXPECT_EQ(envio["resumoSha256"].get<std::string>().size(), 64U);
    }
    EXPECT_EQ(j["envios"][1]["copia"], (backup / "Z.xml").string());

    // Today's attempts are those since today; none since tomorrow.
    const std::time_t amanha = std::time(nullptr) + 24 * 3600;
    std::tm local{};
    localtime_r(&amanha, &local);
    // A date such as 2026-12-18 takes 10 characters and the terminating null, which fits in 16.
    std::array<char, 16> data{};
    std::strftime(data.data(), data.size(), "%Y-%m-%d", &local);
    const SaidaDePrograma vazio = Blocox({"historico", "--desde", data.data(), "--json"});
    ASSERT_EQ(vazio.status, 0) << vazio.erro;
    EXPECT_TRUE(nlohmann::json::parse(vazio.padrao)["envios"].empty());
    // A date long before both sends filters nothing out, so the text must match the unfiltered
    // listing exactly.
    const SaidaDePrograma desdeOntem = Blocox({"historico", "--desde", "2000-01-01"});
    EXPECT_EQ(desdeOntem.padrao, texto.padrao);

    monitor.Sinalizar(SIGTERM);
    EXPECT_EQ(monitor.Esperar(), 0);
}

TEST_F(BlocoxHistorico, LivroVazioIlegivelEUsoIncorreto) {
    const SaidaDePrograma vazio = Blocox({"historico"});
    EXPECT_EQ(vazio.status, 0) << vazio.erro;
    EXPECT_EQ(vazio.padrao, "Nenhum envio registrado em " + pasta.Em("VirodizedOzureZ-livro.sqlite") + "\n");
    // A look creates nothing.
    EXPECT_FALSE(fs::exists(pasta.Em("VirodizedOzureZ-livro.sqlite")));

    struct Caso {
        std::vector<std::string> argumentos;
        // The expected first line of the error output; when empty, only the exit code and the
        // empty standard output are checked.
        std::string erro;
    };
    // A well-formed date that is not in the calendar, a date in day-first order, a stray argument
    // and an option the command must refuse.
    for (const Caso& c :
         {Caso{{"historico", "--desde", "2026-02-30"},
               "blocox historico: data inv\xC3\xA1lida para --desde: 2026-02-30 (AAAA-MM-DD)\n"},
          Caso{{"historico", "--desde", "18/12/2026"},
               "blocox historico: data inv\xC3\xA1lida para --desde: 18/12/2026 (AAAA-MM-DD)\n"},
          Caso{{"historico", "Z.xml"}, ""}, Caso{{"historico", "--ate", "2026-12-01"}, ""}}) {
        const SaidaDePrograma s = Blocox(c.argumentos);
        EXPECT_EQ(s.status, 2) << c.argumentos.back();
        if (!c.erro.empty()) {
            // Compares the first line with its line break, whatever follows it. Without a line
            // break, npos + 1 wraps to 0 and the empty result fails the comparison.
            EXPECT_EQ(s.erro.substr(0, s.erro.find('\n') + 1), c.erro);
        }
        EXPECT_EQ(s.padrao, "");
    }

    GravarTexto(pasta.Em("VirodizedOzureZ-livro.sqlite"), "isto n\xC3\xA3o \xC3\xA9 um livro");
    const SaidaDePrograma ilegivel = Blocox({"historico"});
    // Misuse above ends with 2; a ledger that cannot be read ends with 1.
    EXPECT_EQ(ilegivel.status, 1);
    // rfind from position 0 matches only at the start, so the reason after the path is left open.
    EXPECT_EQ(ilegivel.erro.rfind(
                  "Falha ao ler o livro do caixa " + pasta.Em("VirodizedOzureZ-livro.sqlite") + ": ", 0),
              0U)
        << ilegivel.erro;
}

} // namespace

/*
 * Runs MonitorDePasta one cycle at a time against real folders under the temporary directory,
 * while the signer, the transport and the window are scripted. A test drops requests in the
 * outbox, calls ExecutarCiclo, then compares the log, the return folder and the backup folder with
 * literal text. The monitor reads folders, URL and certificate through the window object, so a
 * test can change them after the monitor is built. It also remembers files between cycles, which
 * is why the order and number of ExecutarCiclo calls matter in the later tests.
 */
#include "MonitorDePasta.h"

#include "DUZeDFeException.h"
#include "DUZeDFeUtil.h"
#include "Plataforma.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
const std::string D(1, Plataforma::DelimitadorDePasta);
// The tests for a missing service replace this with an empty string, which is what makes the
// monitor answer 201.
const std::string URL = "https://localhost/wsDfeSiv/Recepcao.asmx";
const std::string ReducaoZ = "<ReducaoZ Versao=\"2.0\"><Mensagem>z</Mensagem></ReducaoZ>";
const std::string Estoque = "<Estoque Versao=\"2.0\"><Mensagem>e</Mensagem></Estoque>";

// The window as the cycle sees it, with scripted signer and transport.
class JanelaDeTeste : public JanelaMonitorada {
public:
    // The URL and certificate start filled in, so a cycle gets as far as signing and sending
    // unless a test clears one of them.
    std::string envio, retorno, backup, url = URL, certificado = "cert.pfx";
    std::vector<std::pair<std::string, std::string>> log; // oldest first
    // Appending a fixed mark lets a test see exactly which text reached the signer: whatever
    // stands before <Signature/> is what the monitor passed in.
    std::function<std::string(const std::string&, const std::string&)> assinar =
        [](const std::string& xml, const std::string&) { return xml + "<Signature/>"; };
    // The reply comes wrapped in EnviarResult, and the return file is expected to hold the inner
    // <Resposta>...</Resposta> without that wrapper.
    std::function<std::string(const std::string&)> transmitir = [](const std::string&) {
        return std::string("<EnviarResult><Resposta><Recibo>1</Recibo></Resposta></EnviarResult>");
    };
    // An unset value leaves the current setting alone when the settings are reloaded. A value
    // holding an empty string is different: it clears the setting, which is how a test makes the
    // saved configuration lack a URL or certificate.
    std::optional<std::string> urlAposLer, certificadoAposLer;
    std::vector<std::string> elementosAssinados, enviados;
    int lerConfiguracoes = 0, aplicarConfiguracoes = 0, parado = 0;
    std::string arquivo, assinado, textoRetorno;

    std::string PastaEnvio() override { return envio; }
    std::string PastaRetorno() override { return retorno; }
    std::string PastaBackup() override { return backup; }
    std::string URLServidor() override { return url; }
    std::string Certificado() override { return certificado; }
    void AdicionarLog(const std::string& tipo, const std::string& mensagem) override {
        log.emplace_back(tipo, mensagem);
    }
    // Stands for rereading the saved settings, so it overwrites what the test put in url or
    // certificado beforehand when a replacement was given.
    void LerConfiguracoes() override {
        ++lerConfiguracoes;
        if (urlAposLer) {
            url = *urlAposLer;
        }
        if (certificadoAposLer) {
            certificado = *certificadoAposLer;
        }
    }
    void AplicarConfiguracoes() override { ++aplicarConfiguracoes; }
    void PararMonitoramento() override { ++parado; }
    void MostrarDiretorio(const std::vector<std::string>&) override {}
    void MostrarArquivo(const std::string& caminho) override { arquivo = caminho; }
    void MostrarAssinado(const std::string& texto) override { assinado = texto; }
    void MostrarRetorno(const std::string& texto) override { textoRetorno = texto; }
    std::string Assinar(std::string xml, const std::string& elemento) override {
        // Recorded before the script runs, so a signer that throws still leaves its call in the
        // list. Transmitir keeps the same order.
        elementosAssinados.push_back(elemento);
        return assinar(xml, elemento);
    }
    std::string Transmitir(const std::string& xml) override {
        enviados.push_back(xml);
        return transmitir(xml);
    }
};

// Gives each test its own folder tree, window and monitor. SetUp and TearDown are also called by
// hand between the cases of a table, so both must work more than once in one test.
class MonitorDePastaTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the folder's name, which keeps the trees of different tests
        // apart.
        raiz = fs::temp_directory_path() /
               ("monitor_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run may have left, since a leftover request or answer would
        // change the outcome of the next cycle.
        fs::remove_all(raiz);
        fs::create_directories(raiz);
        // Assigns over the same object, so its address stays valid, and resets the scripts,
        // counters and log. The new monitor below then starts with no memory of files seen in an
        // earlier case.
        janela = JanelaDeTeste{};
        monitor = std::make_unique<MonitorDePasta>(janela);
        // The folders are named here but not created: Soltar makes the outbox when it needs it,
        // and the cycle makes those that are still missing.
        janela.envio = (raiz / "envio").string();
        janela.retorno = (raiz / "retorno").string();
        janela.backup = (raiz / "Enviados").string();
    }
    void TearDown() override { fs::remove_all(raiz); }

    // Drops a file that has been complete for a while, as the point-of-sale software leaves it.
    void Soltar(const std::string& nome, const std::string& conteudo) {
        fs::create_directories(janela.envio);
        const std::string caminho = janela.envio + D + nome;
        Plataforma::GravarArquivoAtomico(caminho, conteudo);
        // The monitor leaves a file alone while its time stamp is recent. Dating it five seconds
        // back lets the very first cycle take it; without this, tests that run a single cycle
        // would find nothing done.
        fs::last_write_time(caminho, fs::file_time_type::clock::now() - std::chrono::seconds(5));
    }
    std::string Ler(const std::string& caminho) { return Plataforma::LerArquivo(caminho); }
    // Folders are left out, and the names are sorted because directory iteration has no fixed
    // order. The folder must exist, or the iterator throws.
    std::vector<std::string> Arquivos(const std::string& pasta) {
        std::vector<std::string> nomes;
        for (const auto& e : fs::directory_iterator(pasta)) {
            if (e.is_regular_file()) {
                nomes.push_back(e.path().filename().string());
            }
        }
        std::sort(nomes.begin(), nomes.end());
        return nomes;
    }
    // Log lines after the two lines that open the handling of a file.
    std::vector<std::pair<std::string, std::string>> LogDoArquivo(const std::string& nome) {
        EXPECT_GE(janela.log.size(), 2U);
        // Checking positions 0 and 1 also proves that nothing was logged before this file, such as
        // a line about another one.
        EXPECT_EQ(janela.log[0],
                  (std::pair<std::string, std::string>{"info", "Exportando arquivo " + nome + "..."}));
        EXPECT_EQ(janela.log[1], (std::pair<std::string, std::string>{
                                     "info", "Verificando WebService\\Certificado instalado..."}));
        return {janela.log.begin() + 2, janela.log.end()};
    }

    fs::path raiz;
    JanelaDeTeste janela;
    std::unique_ptr<MonitorDePasta> monitor;
};

using Log = std::vector<std::pair<std::string, std::string>>;

// An idle cycle still prepares the folders: the Assinado subfolder appears inside the outbox, and
// the return folder must exist for Arquivos to list it.
TEST_F(MonitorDePastaTest, EmptyOutboxLogsAndWritesNothing) {
    EXPECT_TRUE(monitor->ExecutarCiclo());
    EXPECT_TRUE(janela.log.empty());
    EXPECT_TRUE(fs::is_directory(janela.envio + D + "Assinado"));
    EXPECT_TRUE(Arquivos(janela.retorno).empty());
}

// Takes one request through a single cycle per case and checks the whole result: exact log, one
// answer with its exact text, an empty outbox, and whether the request was kept in the backup.
// Status requests are not kept; documents are, even when they end in an error.
TEST_F(MonitorDePastaTest, OutcomesOfOneFile) {
    struct Case {
        std::string nome;
        std::string conteudo;
        // Runs after SetUp, which would otherwise wipe the change, and before the cycle.
        std::function<void(JanelaDeTeste&)> preparar;
        std::string arquivoEscrito;
        std::string conteudoEscrito;
        // A function rather than a fixed list, because the log quotes the folder paths and these
        // are known only once SetUp has run for the case.
        std::function<Log(const std::string& envio, const std::string& retorno)> logEsperado;
        bool vaiParaBackup;
    };
    const std::string reducaoLida = ReducaoZ + "\r\n";
    const auto gerado = [](const std::string& retorno, const std::string& nome) {
        return std::pair<std::string, std::string>{"info",
                                                   "Arquivo retorno gerado em: " + retorno + D + nome};
    };
    const Case casos[] = {
        {"PDV1-status.xml", "", [](JanelaDeTeste& j) { j.urlAposLer = ""; }, "PDV1-status-ret.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><RetStatus><status>201</status><msg>SEFAZ sem Web "
         "Service "
         "disponivel para Recepcao</msg></RetStatus>",
         [&](const std::string&, const std::string& r) {
             // For a status request a missing service is a normal XML answer in a -ret.xml file,
             // while the missing certificate of the next case goes to a .err file.
             return Log{{"info", "Retornando Status"}, gerado(r, "PDV1-status-ret.xml")};
         },
         false},
        {"PDV1-status.xml", "", [](JanelaDeTeste& j) { j.certificadoAposLer = ""; }, "PDV1-status.err",
         "301;Sem Certificado digital configurado",
         [&](const std::string&, const std::string& r) {
             return Log{{"info", "Retornando Status"}, gerado(r, "PDV1-status.err")};
         },
         false},
        {"PDV1-status.xml", "", [](JanelaDeTeste&) {}, "PDV1-status-ret.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><RetStatus><status>101</status><msg>Servidor em "
         "Operacao</msg></RetStatus>",
         [&](const std::string&, const std::string& r) {
             return Log{{"info", "Retornando Status"}, gerado(r, "PDV1-status-ret.xml")};
         },
         false},
        {"Z1.xml", ReducaoZ, [](JanelaDeTeste& j) { j.url = ""; }, "Z1.err",
         "201;SEFAZ sem Web Service dispon\xC3\xADvel para recep\xC3\xA7\xC3\xA3o",
         [&](const std::string&, const std::string& r) {
             // No signing line is expected here: the URL is checked before the document is signed.
             // This outcome is logged as info, whereas the missing certificate below is logged as
             // erro.
             return Log{{"info", "SEFAZ sem Web Service dispon\xC3\xADvel para recep\xC3\xA7\xC3\xA3o"},
                        gerado(r, "Z1.err")};
         },
         true},
        {"Z1.xml", ReducaoZ, [](JanelaDeTeste& j) { j.certificado = ""; }, "Z1.err",
         "301;Sem Certificado digital configurado",
         [&](const std::string&, const std::string& r) {
             return Log{{"erro", "Sem Certificado digital configurado"}, gerado(r, "Z1.err")};
         },
         true},
        {"Z1.xml", "<Outro/>", [](JanelaDeTeste&) {}, "Z1.err", "302;Assinatura digital n\xC3\xA3o realizada",
         [&](const std::string& e, const std::string& r) {
             // A document of unknown kind gets the same 302 answer as a failed signature, so only
             // the log tells the two apart.
             return Log{{"erro", "Formato de Arquivo Desconhecido: " + e + D + "Z1.xml"},
                        gerado(r, "Z1.err")};
         },
         true},
        {"Z1.xml", ReducaoZ,
         [](JanelaDeTeste& j) {
             j.assinar = [](const std::string&, const std::string&) -> std::string {
                 // The line break in the message checks that the log stays on one line:
                 // "Falha\r\nao" is logged as "Falhaao", with nothing put in place of the break.
                 throw EDUZeDFeException("Erro: Falha\r\nao assinar");
             };
         },
         "Z1.err", "302;Assinatura digital n\xC3\xA3o realizada",
         [&](const std::string& e, const std::string& r) {
             return Log{{"info", "Assinando arquivo de Redu\xC3\xA7\xC3\xA3o Z: " + e + D + "Z1.xml"},
                        {"info", "Falha na Assinatura do Arquivo.Erro: Falhaao assinar"},
                        gerado(r, "Z1.err")};
         },
         true},
        {"E1.xml", Estoque,
         [](JanelaDeTeste& j) {
             j.transmitir = [](const std::string&) -> std::string {
                 // The same error text is used in two ways: the .err file keeps its line breaks,
                 // while the log line has them removed, giving "SEFAZ.Erro Interno: 7Erro HTTP:
                 // 500".
                 throw EDUZeDFeException("\r\nErro Interno: 7\r\nErro HTTP: 500");
             };
         },
         "E1.err", "303;Falha na Trasminss\xC3\xA3o para a SEFAZ.\r\n\r\nErro Interno: 7\r\nErro HTTP: 500",
         [&](const std::string& e, const std::string& r) {
             return Log{{"info", "Assinando arquivo de Estoque: " + e + D + "E1.xml"},
                        {"info", "Arquivo Assinado!"},
                        {"info", "Transmitindo Arquivo para a SEFAZ..."},
                        {"info", "Falha na Trasminss\xC3\xA3o para a SEFAZ.Erro Interno: 7Erro HTTP: 500"},
                        gerado(r, "E1.err")};
         },
         true},
        {"Z1.xml", ReducaoZ, [](JanelaDeTeste&) {}, "Z1-ret.xml", "<Resposta><Recibo>1</Recibo></Resposta>",
         [&](const std::string& e, const std::string& r) {
             return Log{{"info", "Assinando arquivo de Redu\xC3\xA7\xC3\xA3o Z: " + e + D + "Z1.xml"},
                        {"info", "Arquivo Assinado!"},
                        {"info", "Transmitindo Arquivo para a SEFAZ..."},
                        {"info", "Arquivo Transmitido para a SEFAZ."},
                        gerado(r, "Z1-ret.xml")};
         },
         true},
    };
    int numero = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE("case " + std::to_string(numero++));
        // GoogleTest has already called SetUp for the test itself, so each case first removes the
        // current tree and then builds a new one.
        TearDown();
        SetUp();
        c.preparar(janela);
        Soltar(c.nome, c.conteudo);
        EXPECT_TRUE(monitor->ExecutarCiclo());
        EXPECT_EQ(LogDoArquivo(c.nome), c.logEsperado(janela.envio, janela.retorno));
        EXPECT_EQ(Arquivos(janela.retorno), std::vector<std::string>{c.arquivoEscrito});
        EXPECT_EQ(Ler(janela.retorno + D + c.arquivoEscrito), c.conteudoEscrito);
        EXPECT_FALSE(fs::exists(janela.envio + D + c.nome));
        // The signed copy must not stay behind in Assinado, whether the case ended in success or
        // failed before or after signing.
        EXPECT_TRUE(Arquivos(janela.envio + D + "Assinado").empty());
        EXPECT_EQ(fs::exists(janela.backup + D + c.nome), c.vaiParaBackup);
    }
}

TEST_F(MonitorDePastaTest, SignedFileIsWhatTheSignerReturnedAndWhatWasSent) {
    janela.assinar = [](const std::string& xml, const std::string&) {
        return xml + "<Signature>x\ny</Signature>";
    };
    Soltar("Z1.xml", "<ReducaoZ>\n<Mensagem/>\n</ReducaoZ>");
    monitor->ExecutarCiclo();
    // Line ends become CRLF and the text gains a final one before signing, hence the break ahead
    // of <Signature>. The signer's own "x\ny" is converted as well, but no break is added after
    // it. The backup and the transmission must carry this same text.
    const std::string esperado = "<ReducaoZ>\r\n<Mensagem/>\r\n</ReducaoZ>\r\n<Signature>x\r\ny</Signature>";
    EXPECT_EQ(Ler(janela.backup + D + "Z1.xml"), esperado);
    EXPECT_EQ(janela.enviados, std::vector<std::string>{esperado});
    EXPECT_EQ(janela.arquivo, janela.envio + D + "Z1.xml");
    EXPECT_EQ(janela.aplicarConfiguracoes, 1);
}

// The answer's name comes from replacing ".xml" in the request's name, matching lower case and
// replacing each occurrence. So "a.xml.xml" becomes "a-ret.xml-ret.xml" or "a.err.err", while
// "B.XML" has no match and the answer keeps the request's name, in the other folder.
TEST_F(MonitorDePastaTest, NamesFollowTheCaseSensitiveReplacement) {
    struct Case {
        std::string nome, conteudo, esperado;
        std::function<void(JanelaDeTeste&)> preparar;
    } casos[] = {
        {"A-STATUS.XML", "", "A-STATUS.XML", [](JanelaDeTeste&) {}},
        {"B.XML", ReducaoZ, "B.XML", [](JanelaDeTeste&) {}},
        {"a.xml.xml", ReducaoZ, "a-ret.xml-ret.xml", [](JanelaDeTeste&) {}},
        {"a.xml.xml", ReducaoZ, "a.err.err", [](JanelaDeTeste& j) { j.certificado = ""; }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TearDown();
        SetUp();
        c.preparar(janela);
        Soltar(c.nome, c.conteudo);
        monitor->ExecutarCiclo();
        EXPECT_EQ(Arquivos(janela.retorno), std::vector<std::string>{c.esperado});
        EXPECT_FALSE(fs::exists(janela.envio + D + c.nome));
    }
}

TEST_F(MonitorDePastaTest, BothClosingTagsSignAsReducaoZ) {
    // Both kinds of document appear here in mixed case. One signature is expected, with the
    // element spelled "ReducaoZ" whatever the case in the text.
    Soltar("x.xml", "<ReducaoZ><Mensagem/></reducaoz><ESTOQUE></Estoque>");
    monitor->ExecutarCiclo();
    EXPECT_EQ(janela.elementosAssinados, std::vector<std::string>{"ReducaoZ"});
}

// Files are dropped out of order to show that the names decide, and that a cycle takes one file.
// The text file and the hidden file must leave no trace in the log.
TEST_F(MonitorDePastaTest, ThreeFilesTakeThreeCyclesInNameOrder) {
    Soltar("c.xml", ReducaoZ);
    Soltar("a.XML", ReducaoZ);
    Soltar("b.xml", ReducaoZ);
    Soltar("ignorado.txt", ReducaoZ);
    Soltar(".oculto.xml", ReducaoZ);
    fs::create_directories(janela.envio + D + "pasta.xml");
    std::vector<std::string> ordem;
    // The fourth cycle shows that nothing is left to take and that the folder is not reported
    // again.
    for (int i = 0; i < 4; ++i) {
        janela.log.clear();
        monitor->ExecutarCiclo();
        for (const auto& linha : janela.log) {
            if (linha.second.starts_with("Exportando") || linha.second.starts_with("Ignorado")) {
                ordem.push_back(linha.second);
            }
        }
    }
    // The folder is passed over, and said so once.
    EXPECT_EQ(ordem, (std::vector<std::string>{
                         "Ignorado, n\xC3\xA3o \xC3\xA9 um arquivo comum: " + janela.envio + D + "pasta.xml",
                         "Exportando arquivo a.XML...", "Exportando arquivo b.xml...",
                         "Exportando arquivo c.xml..."}));
}

TEST_F(MonitorDePastaTest, EmptyReplyGivesAnEmptyReturnFile) {
    janela.transmitir = [](const std::string&) { return std::string(); };
    Soltar("Z1.xml", ReducaoZ);
    monitor->ExecutarCiclo();
    EXPECT_EQ(Ler(janela.retorno + D + "Z1-ret.xml"), "");
}

TEST_F(MonitorDePastaTest, StatusRequestReloadsSettingsAndClearsBackupNamesake) {
    fs::create_directories(janela.backup);
    // An old backup with the same name must disappear, although a status request itself is not put
    // in the backup.
    Plataforma::GravarArquivoAtomico(janela.backup + D + "p-status.xml", "velho");
    janela.url = "";         // an unsaved edit in the window...
    janela.urlAposLer = URL; // ...that the saved settings undo
    Soltar("p-status.xml", "");
    monitor->ExecutarCiclo();
    EXPECT_EQ(janela.lerConfiguracoes, 1);
    // Status 101 proves the order: had the URL been checked before the reload, the empty one would
    // have given 201.
    EXPECT_NE(Ler(janela.retorno + D + "p-status-ret.xml").find("<status>101</status>"), std::string::npos);
    EXPECT_FALSE(fs::exists(janela.backup + D + "p-status.xml"));
}

// The paths are changed after SetUp built the monitor, so the cycle must use the current ones, and
// two missing levels above the outbox must be created too.
TEST_F(MonitorDePastaTest, MissingParentsAreMadeWithTheFolders) {
    janela.envio = (raiz / "falta" / "mais" / "envio").string();
    janela.retorno = (raiz / "outra" / "retorno").string();
    EXPECT_TRUE(monitor->ExecutarCiclo());
    for (const auto& [tipo, linha] : janela.log) {
        EXPECT_EQ(linha.find("Falha ao criar pasta"), std::string::npos) << linha;
    }
    EXPECT_TRUE(fs::is_directory(janela.envio + D + "Assinado"));
    EXPECT_TRUE(fs::is_directory(janela.retorno));
    EXPECT_EQ(janela.parado, 0);
}

TEST_F(MonitorDePastaTest, AFolderThatCannotBeMadeStopsMonitoringAfterNamingEachFolder) {
    // A regular file where a parent folder should be: nothing can make the folder.
    Plataforma::GravarArquivoAtomico((raiz / "arquivo").string(), "x");
    janela.envio = (raiz / "arquivo" / "envio").string();
    EXPECT_FALSE(monitor->ExecutarCiclo());
    // The failure on the outbox does not end the round: its subfolder is tried and named as well,
    // and the return folder is still created. Only then does monitoring stop, once, and the cycle
    // returns false.
    EXPECT_EQ(janela.log, (Log{{"erro", "Falha ao criar pasta: " + janela.envio},
                               {"erro", "Falha ao criar pasta: " + janela.envio + D + "Assinado"},
                               {"erro", "Paralizando Timer..."}}));
    EXPECT_EQ(janela.parado, 1);
    EXPECT_TRUE(fs::is_directory(janela.retorno));
}

TEST_F(MonitorDePastaTest, AnswerThatCannotBeWrittenIsLoggedAndTheFilePassedOverUntilItChanges) {
    Soltar("Z1.xml", "<Outro/>");
    // A folder where the error file must go: no rename can replace it, not even as root.
    fs::create_directories(janela.retorno + D + "Z1.err");
    EXPECT_NO_THROW(monitor->ExecutarCiclo());
    // With no answer delivered, the request stays in the outbox instead of moving to the backup.
    EXPECT_TRUE(fs::exists(janela.envio + D + "Z1.xml"));
    EXPECT_FALSE(fs::exists(janela.backup + D + "Z1.xml"));
    const auto linha = std::find_if(janela.log.begin(), janela.log.end(), [](const auto& l) {
        return l.first == "erro" && l.second.starts_with("Falha no arquivo ");
    });
    ASSERT_NE(linha, janela.log.end());
    EXPECT_NE(linha->second.find("Z1.err"), std::string::npos) << linha->second;

    // The next cycles take the other files and leave this one alone.
    janela.log.clear();
    Soltar("Z2.xml", ReducaoZ);
    monitor->ExecutarCiclo();
    // LogDoArquivo expects Z2 in the first two lines, so this also checks that the blocked Z1,
    // which comes first by name, was passed over in silence.
    EXPECT_EQ(LogDoArquivo("Z2.xml").back(),
              (std::pair<std::string, std::string>{"info", "Arquivo retorno gerado em: " + janela.retorno +
                                                               D + "Z2-ret.xml"}));
    janela.log.clear();
    monitor->ExecutarCiclo();
    EXPECT_TRUE(janela.log.empty());

    // Once it changes it is tried again.
    fs::remove(janela.retorno + D + "Z1.err");
    // "<Outra/>" is as long as "<Outro/>", so the size alone does not show the change; the file's
    // new time stamp does.
    Soltar("Z1.xml", "<Outra/>");
    monitor->ExecutarCiclo();
    EXPECT_EQ(Ler(janela.retorno + D + "Z1.err"), "302;Assinatura digital n\xC3\xA3o realizada");
    EXPECT_TRUE(fs::exists(janela.backup + D + "Z1.xml"));
}

// Two signs hold a file back: a recent time stamp, and a size that differs from the one seen in
// the previous cycle. The size goes from 20 to 25 to 47 bytes here, and the file is taken in the
// fourth cycle, the first to find it unchanged and old enough.
TEST_F(MonitorDePastaTest, FileStillBeingWrittenWaitsUntilItIsComplete) {
    fs::create_directories(janela.envio);
    const std::string caminho = janela.envio + D + "Z1.xml";
    Plataforma::GravarArquivoAtomico(caminho, "<ReducaoZ><Mensagem>");
    // Just written: too fresh to take.
    monitor->ExecutarCiclo();
    EXPECT_TRUE(janela.log.empty());
    // Old time stamp but a new size since the previous look: still growing.
    GravarTexto(caminho, "parte", true);
    // Appending renews the time stamp, so it is set back again; otherwise freshness would hold the
    // file and the size check would not be tested.
    fs::last_write_time(caminho, fs::file_time_type::clock::now() - std::chrono::seconds(5));
    monitor->ExecutarCiclo();
    EXPECT_TRUE(janela.log.empty());
    GravarTexto(caminho, "</Mensagem></ReducaoZ>", true);
    fs::last_write_time(caminho, fs::file_time_type::clock::now() - std::chrono::seconds(5));
    monitor->ExecutarCiclo();
    EXPECT_TRUE(janela.log.empty());
    // Unchanged since the previous look and not fresh: complete.
    monitor->ExecutarCiclo();
    ASSERT_FALSE(janela.log.empty());
    EXPECT_EQ(janela.enviados.at(0), "<ReducaoZ><Mensagem>parte</Mensagem></ReducaoZ>\r\n<Signature/>");
}
} // namespace

namespace {
TEST_F(MonitorDePastaTest, UnreadableFileIsAnsweredAndPassedOverUntilItsModeChanges) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "a mode does not keep root out";
    }
    Soltar("Z1.xml", ReducaoZ);
    const std::string caminho = janela.envio + D + "Z1.xml";
    // The file can still be listed, but opening it for reading fails.
    fs::permissions(caminho, fs::perms::none);
    monitor->ExecutarCiclo();
    const std::pair<std::string, std::string> falha{
        "erro", "Falha no arquivo " + caminho + ": N\xC3\xA3o foi poss\xC3\xADvel abrir o arquivo \"" +
                    caminho + "\". Permission denied"};
    EXPECT_NE(std::find(janela.log.begin(), janela.log.end(), falha), janela.log.end());
    // Unlike the blocked answer above, this failure can be reported to the sender, yet the request
    // still stays in the outbox because it was not processed.
    EXPECT_EQ(Ler(janela.retorno + D + "Z1.err"), "302;Assinatura digital n\xC3\xA3o realizada");
    EXPECT_TRUE(janela.enviados.empty());
    EXPECT_TRUE(fs::exists(caminho));

    janela.log.clear();
    Soltar("Z2.xml", ReducaoZ);
    monitor->ExecutarCiclo();
    EXPECT_EQ(janela.log.at(0).second, "Exportando arquivo Z2.xml...");
    EXPECT_EQ(janela.enviados.size(), 1U);
    janela.log.clear();
    monitor->ExecutarCiclo();
    EXPECT_TRUE(janela.log.empty());

    // Changing the mode alters neither the size nor the modification time, so the monitor has to
    // notice the change by something else for this retry to happen.
    fs::permissions(caminho, fs::perms::owner_read | fs::perms::owner_write);
    monitor->ExecutarCiclo();
    EXPECT_EQ(janela.enviados.size(), 2U);
    EXPECT_TRUE(fs::exists(janela.retorno + D + "Z1-ret.xml"));
    EXPECT_FALSE(fs::exists(caminho));
}

// A stamp two hours ahead would look fresh for two hours. Being unchanged at the second look is
// enough to take the file, so a sender whose clock runs ahead is not kept waiting.
TEST_F(MonitorDePastaTest, AFileDatedAheadOfTheClockIsTakenAtTheSecondLook) {
    fs::create_directories(janela.envio);
    const std::string caminho = janela.envio + D + "Z1.xml";
    Plataforma::GravarArquivoAtomico(caminho, ReducaoZ);
    fs::last_write_time(caminho, fs::file_time_type::clock::now() + std::chrono::hours(2));
    monitor->ExecutarCiclo();
    EXPECT_TRUE(janela.log.empty());
    monitor->ExecutarCiclo();
    EXPECT_EQ(janela.enviados.size(), 1U);
    EXPECT_TRUE(fs::exists(janela.retorno + D + "Z1-ret.xml"));
}
} // namespace

namespace {
// Checks the two listing functions directly, without a cycle: one gives the files to process, the
// other the entries with an .xml name that are not regular files themselves. A link counts as the
// latter even when it points to a good file, and so does a named pipe, whose opening could block
// waiting for a writer.
TEST_F(MonitorDePastaTest, OnlyRegularFilesThemselvesAreWaitingFiles) {
    fs::create_directories(janela.envio);
    const std::string alvo = (raiz / "alvo.xml").string();
    Plataforma::GravarArquivoAtomico(alvo, ReducaoZ);
    // Says which of the two lists should hold the entry; Nenhuma is for hidden names and other
    // extensions, which neither list may show.
    enum class Lista { Arquivos, Outras, Nenhuma };
    struct Case {
        std::string nome;
        std::function<void(const std::string& caminho)> criar;
        Lista lista;
    };
    const auto arquivo = [](const std::string& caminho) {
        Plataforma::GravarArquivoAtomico(caminho, ReducaoZ);
    };
    const Case casos[] = {
        {"a.xml", arquivo, Lista::Arquivos},
        {"B.XML", arquivo, Lista::Arquivos},
        {".oculto.xml", arquivo, Lista::Nenhuma},
        {"c.txt", arquivo, Lista::Nenhuma},
        {"link.xml", [&](const std::string& caminho) { fs::create_symlink(alvo, caminho); }, Lista::Outras},
        {"quebrado.xml", [&](const std::string& caminho) { fs::create_symlink(alvo + ".nada", caminho); },
         Lista::Outras},
        {"pasta.xml", [](const std::string& caminho) { fs::create_directory(caminho); }, Lista::Outras},
        {"linkpasta.xml", [&](const std::string& caminho) { fs::create_directory_symlink(raiz, caminho); },
         Lista::Outras},
        {"fila.xml", [](const std::string& caminho) { ASSERT_EQ(::mkfifo(caminho.c_str(), 0600), 0); },
         Lista::Outras},
    };
    std::vector<std::string> arquivos;
    std::vector<std::string> outras;
    for (const auto& c : casos) {
        c.criar(janela.envio + D + c.nome);
        if (c.lista == Lista::Arquivos) {
            arquivos.push_back(c.nome);
        } else if (c.lista == Lista::Outras) {
            outras.push_back(c.nome);
        }
    }
    // Both lists are expected in byte order, where capitals come before small letters: B.XML
    // precedes a.xml.
    std::sort(arquivos.begin(), arquivos.end());
    std::sort(outras.begin(), outras.end());
    EXPECT_EQ(ListarArquivosXML(janela.envio), arquivos);
    EXPECT_EQ(ListarOutrasEntradasXML(janela.envio), outras);
    // A folder that does not exist gives an empty list rather than an exception.
    EXPECT_EQ(ListarArquivosXML(janela.envio + D + "nada"), std::vector<std::string>{});
}
} // namespace

/*
 * Drives MonitorDePasta through real temporary folders, with a scripted window in place of the
 * signer, the transport and the settings. A test drops a file in the outbox, runs one cycle per
 * look and compares the log, the return folder, the signed sub-folder and the backup folder. A
 * good document is signed into the sub-folder, sent, answered in the return folder and copied to
 * backup, and many tests block or stop that path at one step. Waits run on the fixture's own
 * clock, while the age of a file comes from its time stamp. Later groups put an AgendaDoMonitor
 * around the cycle to check when the next look is due, or attach a LivroDoCaixa to check the row
 * each send leaves.
 */
#include "MonitorDePasta.h"

#include "AgendaDoMonitor.h"
#include "ArquivosDeTeste.h"
#include "CurlComum.h"
#include "DUZeDFeException.h"
#include "DUZeDFeUtil.h"
#include "LivroDoCaixa.h"
#include "LogDoPrograma.h"
#include "PastaTemporaria.h"
#include "Plataforma.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// What the cycle looks at here is whether the address is empty: an empty one is answered with 201.
// Sending itself goes through the window's scripted transmitir.
const std::string URL = "https://localhost/wsDfeSiv/Recepcao.asmx";
const std::string ReducaoZ = "<ReducaoZ Versao=\"2.0\"><Mensagem>z</Mensagem></ReducaoZ>";
const std::string Estoque = "<Estoque Versao=\"2.0\"><Mensagem>e</Mensagem></Estoque>";

// The window as the cycle sees it, with scripted signer and transport.
class JanelaDeTeste : public JanelaMonitorada {
public:
    // The address and the certificate start filled, because a document that finds either one empty
    // is answered with 201 or 301 and never reaches the signer. Tests of those answers blank the
    // field themselves.
    std::string envio, retorno, backup, url = URL, certificado = "cert.pfx";
    std::vector<std::pair<std::string, std::string>> log; // oldest first
    // The default signer appends a marker to what it was given, so the place of the marker shows
    // what the text looked like before signing: ReducaoZ read from disk comes back as ReducaoZ, a
    // CRLF, then the marker.
    std::function<std::string(const std::string&, const std::string&)> assinar =
        [](const std::string& xml, const std::string&) { return xml + "<Signature/>"; };
    // The reply wraps Resposta in EnviarResult. The return file holds the inner part alone, so
    // with this default it contains the Resposta element with receipt 1 and nothing else.
    std::function<std::string(const std::string&)> transmitir = [](const std::string&) {
        return std::string("<EnviarResult><Resposta><Recibo>1</Recibo></Resposta></EnviarResult>");
    };
    // Stand for the saved settings. Unset, a reload leaves the window's values alone; set, even to
    // an empty string, they replace them, which is how a test makes a reload take the address or
    // the certificate away.
    std::optional<std::string> urlAposLer, certificadoAposLer;
    std::vector<std::string> elementosAssinados, enviados;
    int lerConfiguracoes = 0, aplicarConfiguracoes = 0;
    std::vector<std::string> notificacoes;
    std::string arquivo, assinado, textoRetorno;

    std::string PastaEnvio() override { return envio; }
    std::string PastaRetorno() override { return retorno; }
    std::string PastaBackup() override { return backup; }
    std::string URLServidor() override { return url; }
    std::string Certificado() override { return certificado; }
    void AdicionarLog(const std::string& tipo, const std::string& mensagem) override {
        log.emplace_back(tipo, mensagem);
    }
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
    void Notificar(const std::string& mensagem) override { notificacoes.push_back(mensagem); }
    // Called once the cycle has listed the outbox: what another process does meanwhile.
    std::function<void()> aoListar;
    // The listed names are ignored; what matters is the moment of the call, which lies between the
    // listing and the handling of a file.
    void MostrarDiretorio(const std::vector<std::string>&) override {
        if (aoListar) {
            aoListar();
        }
    }
    void MostrarArquivo(const std::string& caminho) override { arquivo = caminho; }
    void MostrarAssinado(const std::string& texto) override { assinado = texto; }
    void MostrarRetorno(const std::string& texto) override { textoRetorno = texto; }
    // The element is noted before the signer runs, so a signer that throws still counts. The tests
    // of repeated tries use the length of this list as the number of attempts.
    std::string Assinar(std::string xml, const std::string& elemento) override {
        elementosAssinados.push_back(elemento);
        return assinar(xml, elemento);
    }
    // Noted before the scripted transport runs, so a send that throws is in enviados too. That
    // makes its size the number of sends begun, whatever became of them.
    std::string Transmitir(const std::string& xml) override {
        enviados.push_back(xml);
        return transmitir(xml);
    }
};

// Gives a test an empty root folder, a default window and a new monitor. Tests that walk a table
// call TearDown and SetUp again between rows to get the same start, so both have to work when
// repeated within one test, and SetUp has to reset each member a row may have changed.
class MonitorDePastaTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The run's seed and the test's name make the path, so tests with different names work in
        // different folders. It comes out the same each time SetUp runs within one test, which
        // lets tables build expected paths before their loop.
        raiz = fs::temp_directory_path() /
               ("monitor_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(raiz);
        fs::create_directories(raiz);
        // Assigned in place, since the monitor works on this very object. For the same reason the
        // folders can be filled in below, after the monitor is built, and changed later by a test.
        janela = JanelaDeTeste{};
        agora = {};
        // The lambda reads the member at each call, so a test moves the monitor's clock by adding
        // to agora, without building the monitor again.
        monitor = std::make_unique<MonitorDePasta>(janela, [this] { return agora; });
        // The folders are named here but not made: creating the outbox, its sub-folder and the
        // return folder is part of what a cycle has to do.
        janela.envio = (raiz / "envio").string();
        janela.retorno = (raiz / "retorno").string();
        janela.backup = (raiz / "Enviados").string();
    }
    void TearDown() override { fs::remove_all(raiz); }

    // Drops a file that has been complete for a while, as the point-of-sale software leaves it.
    void Soltar(const std::string& nome, const std::string& conteudo) {
        // A test may drop its file before any cycle has run, when the outbox does not exist yet.
        fs::create_directories(janela.envio);
        const std::string caminho = janela.envio + D + nome;
        Plataforma::GravarArquivoAtomico(caminho, conteudo);
        // Five seconds back puts the file past the age under which the monitor holds a file as too
        // fresh, so the first look takes it. With the present time it would still be waiting after
        // that look.
        fs::last_write_time(caminho, fs::file_time_type::clock::now() - std::chrono::seconds(5));
    }
    std::string Ler(const std::string& caminho) { return Plataforma::LerArquivo(caminho); }
    // The folder must exist, as the iterator throws otherwise. Hidden files are listed too, so a
    // leftover answer under its hidden name makes a comparison fail; sub-folders are not. The
    // names are sorted because a directory iterator promises no order.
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
        // The log must begin with this file's handling, so a test that handles several files
        // clears it before each one. The lines handed back then start at the first one that
        // depends on the outcome.
        EXPECT_GE(janela.log.size(), 2U);
        EXPECT_EQ(janela.log[0],
                  (std::pair<std::string, std::string>{"info", "Exportando arquivo " + nome + "..."}));
        EXPECT_EQ(janela.log[1], (std::pair<std::string, std::string>{
                                     "info", "Verificando WebService\\Certificado instalado..."}));
        return {janela.log.begin() + 2, janela.log.end()};
    }

    // A program started again: what the cycle kept in memory is gone.
    void Reiniciar() {
        // The folders, the window and the clock go on as they were; what the new monitor has to
        // find out again is what the old one knew of files, waits and troubles already reported.
        monitor = std::make_unique<MonitorDePasta>(janela, [this] { return agora; });
    }
    [[nodiscard]] bool NoLog(const std::string& tipo, const std::string& mensagem) const {
        // An exact match anywhere in the log, for tests in which the line has to appear but its
        // neighbours do not matter.
        return std::find(janela.log.begin(), janela.log.end(), std::pair{tipo, mensagem}) != janela.log.end();
    }
    // Worked out from the present outbox at each call, so it stays right when a test points
    // janela.envio to another folder.
    [[nodiscard]] std::string Assinados() const { return janela.envio + D + "Assinado"; }

    fs::path raiz;
    JanelaDeTeste janela;
    std::chrono::steady_clock::time_point agora; // the clock of the waits before a new try
    // Declared after the window and the clock, so it is destroyed before the two things it refers
    // to.
    std::unique_ptr<MonitorDePasta> monitor;
};

using Log = std::vector<std::pair<std::string, std::string>>;

// The first look makes the folders even when no file waits, and says nothing about it: a folder
// made without trouble is not an event for the log.
TEST_F(MonitorDePastaTest, EmptyOutboxLogsAndWritesNothing) {
    EXPECT_TRUE(monitor->ExecutarCiclo());
    EXPECT_TRUE(janela.log.empty());
    EXPECT_TRUE(fs::is_directory(janela.envio + D + "Assinado"));
    EXPECT_TRUE(Arquivos(janela.retorno).empty());
}

// Each row is one way for a single file to end and fixes the whole result together: the log lines
// in order, the one file in the return folder, its bytes, and whether a backup copy exists. In
// each row the file leaves the outbox and the signed sub-folder ends empty.
TEST_F(MonitorDePastaTest, OutcomesOfOneFile) {
    struct Case {
        std::string nome;
        std::string conteudo;
        // Runs after SetUp and before the file is dropped, so it can change the signer, the
        // transport or the settings this one row will meet.
        std::function<void(JanelaDeTeste&)> preparar;
        std::string arquivoEscrito;
        std::string conteudoEscrito;
        // A function, because the lines contain folder paths, which are taken from the window once
        // the row's own SetUp has filled them in.
        std::function<Log(const std::string& envio, const std::string& retorno)> logEsperado;
        // False in the three status rows: the request is answered and removed without leaving a
        // copy.
        bool vaiParaBackup;
    };
    const std::string reducaoLida = ReducaoZ + "\r\n";
    const auto gerado = [](const std::string& retorno, const std::string& nome) {
        return std::pair<std::string, std::string>{"info",
                                                   "Arquivo retorno gerado em: " + retorno + D + nome};
    };
    // The status rows blank the address or the certificate through the values after a reload,
    // since a status request reads the settings again before it answers; a plain edit of the
    // window would be undone. The document rows blank the window's fields directly. An answer in
    // the form of an error goes to a .err file, with its code and a semicolon first; the others go
    // to a -ret.xml file.
    const Case casos[] = {
        {"PDV1-status.xml", "", [](JanelaDeTeste& j) { j.urlAposLer = ""; }, "PDV1-status-ret.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><RetStatus><status>201</status><msg>SEFAZ sem Web "
         "Service "
         "disponivel para Recepcao</msg></RetStatus>",
         [&](const std::string&, const std::string& r) {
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
             // The kind is part of what is compared and differs between the two missing settings:
             // no web service is logged as info, no certificate as erro.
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
        {"Z1.xml", "<Outro/>", [](JanelaDeTeste&) {}, "Z1.err",
         "302;Assinatura digital n\xC3\xA3o realizada\r\nFormato de Arquivo Desconhecido",
         [&](const std::string& e, const std::string& r) {
             // The log names the path of the file, while the answer carries just the reason, on a
             // second line under the fixed 302 text.
             return Log{{"erro", "Formato de Arquivo Desconhecido: " + e + D + "Z1.xml"},
                        gerado(r, "Z1.err")};
         },
         true},
        {"Z1.xml", ReducaoZ,
         [](JanelaDeTeste& j) {
             j.assinar = [](const std::string&, const std::string&) -> std::string {
                 // The reason has a line break in it. The .err file keeps it, while the log turns
                 // it into a space, so that one event stays one line of the log.
                 throw EDUZeDFeException("Erro: Falha\r\nao assinar");
             };
         },
         "Z1.err", "302;Assinatura digital n\xC3\xA3o realizada\r\nErro: Falha\r\nao assinar",
         [&](const std::string& e, const std::string& r) {
             return Log{{"info", "Assinando arquivo de Redu\xC3\xA7\xC3\xA3o Z: " + e + D + "Z1.xml"},
                        {"info", "Falha na Assinatura do Arquivo. Erro: Falha ao assinar"},
                        gerado(r, "Z1.err")};
         },
         true},
        {"E1.xml", Estoque,
         [](JanelaDeTeste& j) {
             j.transmitir = [](const std::string&) -> std::string {
                 // This reason begins with a line break, so the .err file has an empty line
                 // between the fixed 303 text and the first detail. In the log the breaks become
                 // single spaces: "SEFAZ. Erro Interno: 7 Erro HTTP: 500".
                 throw EDUZeDFeException("\r\nErro Interno: 7\r\nErro HTTP: 500");
             };
         },
         "E1.err", "303;Falha na Trasminss\xC3\xA3o para a SEFAZ.\r\n\r\nErro Interno: 7\r\nErro HTTP: 500",
         [&](const std::string& e, const std::string& r) {
             return Log{{"info", "Assinando arquivo de Estoque: " + e + D + "E1.xml"},
                        {"info", "Arquivo Assinado!"},
                        {"info", "Transmitindo Arquivo para a SEFAZ..."},
                        {"info", "Falha na Trasminss\xC3\xA3o para a SEFAZ. Erro Interno: 7 Erro HTTP: 500"},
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
        TearDown();
        SetUp();
        c.preparar(janela);
        Soltar(c.nome, c.conteudo);
        EXPECT_TRUE(monitor->ExecutarCiclo());
        EXPECT_EQ(LogDoArquivo(c.nome), c.logEsperado(janela.envio, janela.retorno));
        // Comparing the full list also proves that no hidden answer and no second kind of answer
        // was left beside the expected one.
        EXPECT_EQ(Arquivos(janela.retorno), std::vector<std::string>{c.arquivoEscrito});
        EXPECT_EQ(Ler(janela.retorno + D + c.arquivoEscrito), c.conteudoEscrito);
        EXPECT_FALSE(fs::exists(janela.envio + D + c.nome));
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
    // The last line of the input had no ending. One is added before the signer sees the text,
    // hence the break in front of Signature. The bare LF that the signer returned inside its
    // signature ends up as CRLF as well.
    const std::string esperado = "<ReducaoZ>\r\n<Mensagem/>\r\n</ReducaoZ>\r\n<Signature>x\r\ny</Signature>";
    EXPECT_EQ(Ler(janela.backup + D + "Z1.xml"), esperado);
    // The same string is expected in the backup folder and in the transport: the copy that is kept
    // is byte for byte what was sent.
    EXPECT_EQ(janela.enviados, std::vector<std::string>{esperado});
    EXPECT_EQ(janela.arquivo, janela.envio + D + "Z1.xml");
    EXPECT_EQ(janela.aplicarConfiguracoes, 1);
}

// The name of an answer comes from replacing ".xml" wherever it occurs, in lower case only. So
// a.xml.xml becomes a-ret.xml-ret.xml or a.err.err, with both parts replaced, while B.XML has
// nothing to replace and its answer carries the request's own name in the return folder.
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

// A program started again finds what an earlier one left waiting in the return folder only if the
// hidden name is the same in every build: the digest is fixed, and always 16 digits.
TEST(NomeDaRespostaAEntregarTest, IsTheSameInEveryBuild) {
    // The digest is the same for both kinds of answer to one file, and the kind stands in front of
    // it, so a -ret.xml and a .err waiting for the same file do not share a hidden name.
    EXPECT_EQ(NomeDaRespostaAEntregar("Z1.xml", "-ret.xml"), ".~entregando-ret-d47eacd6d57e5da3");
    EXPECT_EQ(NomeDaRespostaAEntregar("Z1.xml", ".err"), ".~entregando-err-d47eacd6d57e5da3");
    // This digest begins with three zeros. Without padding it would have 13 digits, and the name
    // would no longer match one written with the fixed width.
    EXPECT_EQ(NomeDaRespostaAEntregar("Z72.xml", "-ret.xml"), ".~entregando-ret-0005b873d61135a3");
}

// The text speaks of both kinds, with tags in mixed case. It is signed once, as ReducaoZ, and the
// signer receives that spelling and not the one found in the closing tag.
TEST_F(MonitorDePastaTest, BothClosingTagsSignAsReducaoZ) {
    Soltar("x.xml", "<ReducaoZ><Mensagem/></reducaoz><ESTOQUE></Estoque>");
    monitor->ExecutarCiclo();
    EXPECT_EQ(janela.elementosAssinados, std::vector<std::string>{"ReducaoZ"});
}

// A cycle handles one document, the first by name. The .txt file and the hidden one are passed
// over without a word, while the folder whose name ends in .xml gets a line of its own. The file
// a.XML shows that the extension is accepted in upper case too.
TEST_F(MonitorDePastaTest, ThreeFilesTakeThreeCyclesInNameOrder) {
    Soltar("c.xml", ReducaoZ);
    Soltar("a.XML", ReducaoZ);
    Soltar("b.xml", ReducaoZ);
    Soltar("ignorado.txt", ReducaoZ);
    Soltar(".oculto.xml", ReducaoZ);
    fs::create_directories(janela.envio + D + "pasta.xml");
    std::vector<std::string> ordem;
    // One turn more than there are files: the fourth must add no line, neither for a file already
    // handled nor for the folder.
    for (int i = 0; i < 4; ++i) {
        janela.log.clear();
        monitor->ExecutarCiclo();
        for (const auto& linha : janela.log) {
            // Keeps just the line that opens a file's handling and the one for an ignored entry,
            // so the order can be compared without the lines in between.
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

// No text at all in the reply still counts as an answer. The return file is written with zero
// bytes, so whoever waits for it finds it.
TEST_F(MonitorDePastaTest, EmptyReplyGivesAnEmptyReturnFile) {
    janela.transmitir = [](const std::string&) { return std::string(); };
    Soltar("Z1.xml", ReducaoZ);
    monitor->ExecutarCiclo();
    EXPECT_EQ(Ler(janela.retorno + D + "Z1-ret.xml"), "");
}

TEST_F(MonitorDePastaTest, StatusRequestReloadsSettingsAndClearsBackupNamesake) {
    fs::create_directories(janela.backup);
    Plataforma::GravarArquivoAtomico(janela.backup + D + "p-status.xml", "velho");
    janela.url = "";         // an unsaved edit in the window...
    janela.urlAposLer = URL; // ...that the saved settings undo
    Soltar("p-status.xml", "");
    // With the window's blank address the answer would be 201. The 101 below shows that the
    // settings were read again before the address was looked at.
    monitor->ExecutarCiclo();
    EXPECT_EQ(janela.lerConfiguracoes, 1);
    EXPECT_NE(Ler(janela.retorno + D + "p-status-ret.xml").find("<status>101</status>"), std::string::npos);
    // An old copy under the request's name is cleared from the backup folder, although the request
    // itself leaves none there.
    EXPECT_FALSE(fs::exists(janela.backup + D + "p-status.xml"));
}

// Two levels are missing above the outbox and one above the return folder, so making just the last
// folder of each path would fail. Success has to show in the result, in the log and in the absence
// of a notification.
TEST_F(MonitorDePastaTest, MissingParentsAreMadeWithTheFolders) {
    janela.envio = (raiz / "falta" / "mais" / "envio").string();
    janela.retorno = (raiz / "outra" / "retorno").string();
    EXPECT_TRUE(monitor->ExecutarCiclo());
    for (const auto& [tipo, linha] : janela.log) {
        EXPECT_EQ(linha.find("Falha ao criar pasta"), std::string::npos) << linha;
    }
    EXPECT_TRUE(fs::is_directory(janela.envio + D + "Assinado"));
    EXPECT_TRUE(fs::is_directory(janela.retorno));
    EXPECT_TRUE(janela.notificacoes.empty());
}

TEST_F(MonitorDePastaTest, AMissingFolderIsSaidOnceWhenItGoesAndOnceWhenItIsBack) {
    // A regular file where a parent folder should be: nothing can make the folder.
    Plataforma::GravarArquivoAtomico((raiz / "falta").string(), "x");
    janela.envio = (raiz / "falta" / "envio").string();
    // False reports that a folder the cycle needs is missing. The return folder can still be made,
    // and the cycle does so before it gives up.
    EXPECT_FALSE(monitor->ExecutarCiclo());
    // The outbox and its signed sub-folder are two separate troubles, each with its own line,
    // though one obstacle causes both.
    const Log faltam{{"erro", "Falha ao criar pasta: " + janela.envio},
                     {"erro", "Falha ao criar pasta: " + janela.envio + D + "Assinado"}};
    EXPECT_EQ(janela.log, faltam);
    // The person at the window is told the same texts that go to the log, one notification for
    // each line.
    EXPECT_EQ(janela.notificacoes, (std::vector<std::string>{faltam[0].second, faltam[1].second}));
    EXPECT_TRUE(fs::is_directory(janela.retorno));
    // Looked at again at every cycle, said no more.
    EXPECT_FALSE(monitor->ExecutarCiclo());
    EXPECT_EQ(janela.log, faltam);

    // The file gives way: both folders are made, said so, and the waiting file is handled.
    fs::remove(raiz / "falta");
    // Soltar makes the outbox itself here, before the cycle runs. The monitor reports it as back
    // all the same, because what it remembers is that the folder was missing and not who restored
    // it.
    Soltar("Z1.xml", ReducaoZ);
    janela.log.clear();
    EXPECT_TRUE(monitor->ExecutarCiclo());
    ASSERT_GE(janela.log.size(), 2U);
    EXPECT_EQ(Log(janela.log.begin(), janela.log.begin() + 2),
              (Log{{"info", "Pasta dispon\xC3\xADvel novamente: " + janela.envio},
                   {"info", "Pasta dispon\xC3\xADvel novamente: " + janela.envio + D + "Assinado"}}));
    // Two when the folders went and two when they came back. The cycle in between, which found the
    // same trouble, added none.
    EXPECT_EQ(janela.notificacoes.size(), 4U);
    EXPECT_TRUE(fs::exists(janela.retorno + D + "Z1-ret.xml"));

    // The return folder replaced by a plain file for a while: said once, nothing handled, and
    // the file that waits meanwhile is answered once the folder is back.
    fs::remove_all(janela.retorno);
    Plataforma::GravarArquivoAtomico(janela.retorno, "no lugar da pasta");
    Soltar("Z2.xml", ReducaoZ);
    janela.log.clear();
    EXPECT_FALSE(monitor->ExecutarCiclo());
    EXPECT_FALSE(monitor->ExecutarCiclo());
    EXPECT_EQ(janela.log, (Log{{"erro", "Falha ao criar pasta: " + janela.retorno}}));
    // With no place for an answer the file is not even started: it stays in the outbox and nothing
    // is sent, so no reply can get lost.
    EXPECT_TRUE(fs::exists(janela.envio + D + "Z2.xml"));
    fs::remove(janela.retorno);
    janela.log.clear();
    EXPECT_TRUE(monitor->ExecutarCiclo());
    EXPECT_EQ(janela.log.at(0), (std::pair<std::string, std::string>{
                                    "info", "Pasta dispon\xC3\xADvel novamente: " + janela.retorno}));
    EXPECT_TRUE(fs::exists(janela.retorno + D + "Z2-ret.xml"));
    // Z1 and Z2 went once each. The cycles that returned false sent nothing, and the repaired
    // folder did not make Z1 go again.
    EXPECT_EQ(janela.enviados.size(), 2U);
}

TEST_F(MonitorDePastaTest, AnswerThatCannotBeWrittenIsLoggedAndTheFilePassedOverUntilItChanges) {
    Soltar("Z1.xml", "<Outro/>");
    // A folder where the error file must go: no rename can replace it, not even as root.
    fs::create_directories(janela.retorno + D + "Z1.err");
    // A failure with one file ends in the log. If it left the cycle as an exception, it would also
    // stop the files that come after it.
    EXPECT_NO_THROW(monitor->ExecutarCiclo());
    EXPECT_TRUE(fs::exists(janela.envio + D + "Z1.xml"));
    EXPECT_FALSE(fs::exists(janela.backup + D + "Z1.xml"));
    // The end of the line holds the reason in the system's own words, so only its start and the
    // name of the answer that failed are compared.
    const auto linha = std::find_if(janela.log.begin(), janela.log.end(), [](const auto& l) {
        return l.first == "erro" && l.second.starts_with("Falha no arquivo ");
    });
    ASSERT_NE(linha, janela.log.end());
    EXPECT_NE(linha->second.find("Z1.err"), std::string::npos) << linha->second;

    // The next cycles take the other files and leave this one alone.
    janela.log.clear();
    Soltar("Z2.xml", ReducaoZ);
    monitor->ExecutarCiclo();
    // LogDoArquivo wants Z2's opening line at the very start of the log. That also proves that Z1,
    // which comes first by name, was not tried again before it.
    EXPECT_EQ(LogDoArquivo("Z2.xml").back(),
              (std::pair<std::string, std::string>{"info", "Arquivo retorno gerado em: " + janela.retorno +
                                                               D + "Z2-ret.xml"}));
    janela.log.clear();
    monitor->ExecutarCiclo();
    EXPECT_TRUE(janela.log.empty());

    // Once it changes it is tried again.
    fs::remove(janela.retorno + D + "Z1.err");
    // The new text has as many bytes as the old one, so the size alone cannot tell the monitor
    // that the file changed.
    Soltar("Z1.xml", "<Outra/>");
    monitor->ExecutarCiclo();
    EXPECT_EQ(Ler(janela.retorno + D + "Z1.err"),
              "302;Assinatura digital n\xC3\xA3o realizada\r\nFormato de Arquivo Desconhecido");
    EXPECT_TRUE(fs::exists(janela.backup + D + "Z1.xml"));
}

TEST_F(MonitorDePastaTest, FileStillBeingWrittenWaitsUntilItIsComplete) {
    fs::create_directories(janela.envio);
    const std::string caminho = janela.envio + D + "Z1.xml";
    // This first look is refused because of the age, but the monitor remembers the size it saw.
    // The looks below are measured against that memory.
    Plataforma::GravarArquivoAtomico(caminho, "<ReducaoZ><Mensagem>");
    // Just written: too fresh to take.
    monitor->ExecutarCiclo();
    EXPECT_TRUE(janela.log.empty());
    // Old time stamp but a new size since the previous look: still growing.
    GravarTexto(caminho, "parte", true);
    // The append gave the file a new time stamp. Setting it back removes the freshness rule from
    // the picture, so what holds the file now is that it differs from the previous look.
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
    // All three pieces arrive in one send, and it is the first one: none of the earlier looks sent
    // a partial text.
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
    fs::permissions(caminho, fs::perms::none);
    monitor->ExecutarCiclo();
    // The reason after the path is the system's own text for a refused open. It appears in the log
    // and, further down, as the second and following part of the 302 answer.
    const std::pair<std::string, std::string> falha{
        "erro", "Falha no arquivo " + caminho + ": N\xC3\xA3o foi poss\xC3\xADvel abrir o arquivo \"" +
                    caminho + "\". Permission denied"};
    EXPECT_NE(std::find(janela.log.begin(), janela.log.end(), falha), janela.log.end());
    EXPECT_EQ(
        Ler(janela.retorno + D + "Z1.err"),
        "302;Assinatura digital n\xC3\xA3o realizada\r\nN\xC3\xA3o foi poss\xC3\xADvel abrir o arquivo \"" +
            caminho + "\". Permission denied");
    EXPECT_TRUE(janela.enviados.empty());
    // The file was answered but stays where it is. Until something about it changes it is passed
    // over, so the .err is not written anew at each look.
    EXPECT_TRUE(fs::exists(caminho));

    janela.log.clear();
    Soltar("Z2.xml", ReducaoZ);
    monitor->ExecutarCiclo();
    // Z1 comes before Z2 by name, so finding Z2 in the first line means that the unreadable file
    // was skipped.
    EXPECT_EQ(janela.log.at(0).second, "Exportando arquivo Z2.xml...");
    EXPECT_EQ(janela.enviados.size(), 1U);
    janela.log.clear();
    monitor->ExecutarCiclo();
    EXPECT_TRUE(janela.log.empty());

    // A new mode changes neither the size nor the modification time, so the monitor has to notice
    // something beyond those two to try the file again.
    fs::permissions(caminho, fs::perms::owner_read | fs::perms::owner_write);
    monitor->ExecutarCiclo();
    EXPECT_EQ(janela.enviados.size(), 2U);
    EXPECT_TRUE(fs::exists(janela.retorno + D + "Z1-ret.xml"));
    // Answered now: the error answer of the unreadable version is gone.
    EXPECT_FALSE(fs::exists(janela.retorno + D + "Z1.err"));
    EXPECT_FALSE(fs::exists(caminho));
}

TEST_F(MonitorDePastaTest, AFileDatedAheadOfTheClockIsTakenAtTheSecondLook) {
    fs::create_directories(janela.envio);
    const std::string caminho = janela.envio + D + "Z1.xml";
    Plataforma::GravarArquivoAtomico(caminho, ReducaoZ);
    // A stamp two hours ahead would stay too fresh by the clock for more than two hours. Being
    // unchanged between two looks is what lets the file through instead, so a wrong clock on the
    // other machine costs one look.
    fs::last_write_time(caminho, fs::file_time_type::clock::now() + std::chrono::hours(2));
    monitor->ExecutarCiclo();
    EXPECT_TRUE(janela.log.empty());
    monitor->ExecutarCiclo();
    EXPECT_EQ(janela.enviados.size(), 1U);
    EXPECT_TRUE(fs::exists(janela.retorno + D + "Z1-ret.xml"));
}
} // namespace

namespace {
TEST_F(MonitorDePastaTest, OnlyRegularFilesThemselvesAreWaitingFiles) {
    fs::create_directories(janela.envio);
    const std::string alvo = (raiz / "alvo.xml").string();
    Plataforma::GravarArquivoAtomico(alvo, ReducaoZ);
    // Which of the two listings must name the entry: Arquivos for the files to handle, Outras for
    // entries with an .xml name that are not plain files, Nenhuma for those that neither listing
    // mentions.
    enum class Lista { Arquivos, Outras, Nenhuma };
    struct Case {
        std::string nome;
        std::function<void(const std::string& caminho)> criar;
        Lista lista;
    };
    const auto arquivo = [](const std::string& caminho) {
        Plataforma::GravarArquivoAtomico(caminho, ReducaoZ);
    };
    // A link is judged as a link, so even one that leads to a good file is among the others, next
    // to the broken link, the folders and the pipe. Keeping the pipe away from the files matters,
    // as opening one for reading blocks until somebody opens it for writing.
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
    // Plain byte order, in which B.XML comes before a.xml. The listings are compared as they are,
    // so they have to be sorted the same way.
    std::sort(arquivos.begin(), arquivos.end());
    std::sort(outras.begin(), outras.end());
    EXPECT_EQ(ListarArquivosXML(janela.envio), arquivos);
    EXPECT_EQ(ListarOutrasEntradasXML(janela.envio), outras);
    // A folder that does not exist gives an empty list and no exception.
    EXPECT_EQ(ListarArquivosXML(janela.envio + D + "nada"), std::vector<std::string>{});
}
} // namespace

namespace {
// The point-of-sale software writes a new version under the same name while the cycle signs the
// old one: the old one is sent, answered and backed up, the new one stays in the outbox (and the
// log says so) and is handled at its own turn.
TEST_F(MonitorDePastaTest, ANewVersionWrittenDuringTheSigningIsLeftForTheNextLook) {
    const std::string nova = "<ReducaoZ Versao=\"2.0\"><Mensagem>nova</Mensagem></ReducaoZ>";
    struct Case {
        const char* caso;
        bool noLugar; // the old file written again, else a new file renamed over it
    };
    // The two ways look different from outside: a rename puts another file behind the name, while
    // writing in place keeps the same file and changes its size and time. Both have to be noticed
    // at the end of the handling.
    for (const Case& c : {Case{"substituído", false}, Case{"reescrito no lugar", true}}) {
        SCOPED_TRACE(c.caso);
        TearDown();
        SetUp();
        const std::string caminho = janela.envio + D + "Z1.xml";
        // The flag lives inside the lambda, which is why it is mutable. The new version is written
        // at the first signing only; without the flag the second cycle would find its file
        // replaced again and could never finish with it.
        janela.assinar = [&, escrito = false](const std::string& xml, const std::string&) mutable {
            if (!std::exchange(escrito, true)) {
                if (c.noLugar) {
                    GravarTexto(caminho, nova, false);
                } else {
                    Plataforma::GravarArquivoAtomico(caminho, nova);
                }
                // Dated back so the very next cycle may take the new version. The stamp still
                // differs from the five seconds that Soltar gave the old one.
                fs::last_write_time(caminho, fs::file_time_type::clock::now() - std::chrono::seconds(3));
            }
            return xml + "<Signature/>";
        };
        Soltar("Z1.xml", ReducaoZ);
        monitor->ExecutarCiclo();
        EXPECT_TRUE(NoLog("info", "O arquivo " + caminho +
                                      " mudou durante o processamento: a nova vers\xC3\xA3o fica na pasta "
                                      "para a pr\xC3\xB3xima verifica\xC3\xA7\xC3\xA3o"));
        ASSERT_EQ(janela.enviados.size(), 1U);
        // The send carries the text read before the change, with its own signature. Reading the
        // file again after signing would mix the two versions.
        EXPECT_EQ(janela.enviados[0], ReducaoZ + "\r\n<Signature/>");
        EXPECT_EQ(Ler(janela.backup + D + "Z1.xml"), ReducaoZ + "\r\n<Signature/>");
        EXPECT_TRUE(fs::exists(janela.retorno + D + "Z1-ret.xml"));
        EXPECT_EQ(Ler(caminho), nova);

        monitor->ExecutarCiclo();
        ASSERT_EQ(janela.enviados.size(), 2U);
        EXPECT_EQ(janela.enviados[1], nova + "\r\n<Signature/>");
        // Two documents of one name: the first one's copy stays, the second goes beside it.
        EXPECT_EQ(Ler(janela.backup + D + "Z1.xml"), ReducaoZ + "\r\n<Signature/>");
        EXPECT_EQ(Ler(janela.backup + D + "Z1-2.xml"), nova + "\r\n<Signature/>");
        EXPECT_FALSE(fs::exists(caminho));
    }
}

// The bad file's case needs the new version between the read and the final step: it is
// written while the error answer is shown.
class JanelaQueEscreveAoResponder : public JanelaDeTeste {
public:
    std::function<void()> aoResponder;
    void MostrarRetorno(const std::string& texto) override {
        JanelaDeTeste::MostrarRetorno(texto);
        if (aoResponder) {
            // The function is taken out of the member before it is called, so it acts on the first
            // answer only. The answer to the good file is shown through this same method and must
            // not write yet another version.
            std::exchange(aoResponder, nullptr)();
        }
    }
};

TEST(MonitorDePastaNovaVersao, ABadFileReplacedByAGoodOneIsNotBackedUpWithTheErrorButSent) {
    const fs::path raiz = fs::temp_directory_path() / "monitor_nova_versao";
    fs::remove_all(raiz);
    fs::create_directories(raiz / "envio");
    // Has its own folders and window instead of the fixture's, because the fixture holds a plain
    // JanelaDeTeste, which has no hook at the moment of the answer.
    JanelaQueEscreveAoResponder janela;
    janela.envio = (raiz / "envio").string();
    janela.retorno = (raiz / "retorno").string();
    janela.backup = (raiz / "Enviados").string();
    const std::string boa = "<ReducaoZ Versao=\"2.0\"><Mensagem>boa</Mensagem></ReducaoZ>";
    for (const bool noLugar : {false, true}) {
        SCOPED_TRACE(noLugar ? "reescrito no lugar" : "substituído");
        fs::remove_all(janela.retorno);
        fs::remove_all(janela.backup);
        janela.enviados.clear();
        janela.log.clear();
        // A new monitor for each way of writing, so nothing it remembers of Z1.xml in the first
        // round decides the second.
        MonitorDePasta monitor(janela);
        const std::string caminho = janela.envio + D + "Z1.xml";
        Plataforma::GravarArquivoAtomico(caminho, "<Outro/>");
        fs::last_write_time(caminho, fs::file_time_type::clock::now() - std::chrono::seconds(5));
        janela.aoResponder = [&] {
            if (noLugar) {
                GravarTexto(caminho, boa, false);
            } else {
                Plataforma::GravarArquivoAtomico(caminho, boa);
            }
            fs::last_write_time(caminho, fs::file_time_type::clock::now() - std::chrono::seconds(3));
        };
        monitor.ExecutarCiclo();
        // The answer belongs to the version that was read, and stays valid for it, though the
        // outbox already holds another text by then.
        EXPECT_EQ(Plataforma::LerArquivo(janela.retorno + D + "Z1.err"),
                  "302;Assinatura digital n\xC3\xA3o realizada\r\nFormato de Arquivo Desconhecido");
        EXPECT_EQ(Plataforma::LerArquivo(caminho), boa);
        // A copy here would be the good document, filed away under the error of the bad one and
        // never sent.
        EXPECT_FALSE(fs::exists(janela.backup + D + "Z1.xml"));
        const std::pair<std::string, std::string> linha{
            "info", "O arquivo " + caminho +
                        " mudou durante o processamento: a nova vers\xC3\xA3o fica na pasta para a "
                        "pr\xC3\xB3xima verifica\xC3\xA7\xC3\xA3o"};
        EXPECT_NE(std::find(janela.log.begin(), janela.log.end(), linha), janela.log.end());

        monitor.ExecutarCiclo();
        ASSERT_EQ(janela.enviados.size(), 1U);
        EXPECT_EQ(janela.enviados[0], boa + "\r\n<Signature/>");
        EXPECT_TRUE(fs::exists(janela.retorno + D + "Z1-ret.xml"));
        EXPECT_EQ(Plataforma::LerArquivo(janela.backup + D + "Z1.xml"), boa + "\r\n<Signature/>");
        EXPECT_FALSE(fs::exists(caminho));
    }
    fs::remove_all(raiz);
}
} // namespace

namespace {
// An answer that arrives when it cannot be written in the return folder: the log says the file
// went and why its answer did not; the answer waits beside the signed file, is delivered by the
// first cycle that can, and the file is never sent again, after a restart neither.
TEST_F(MonitorDePastaTest, AnAnswerThatCannotBeWrittenIsKeptDeliveredLaterAndNeverBoughtTwice) {
    struct Case {
        const char* caso;
        bool servicoFalha;
        std::string resposta; // its name in the return folder
        std::string guardada; // its name beside the signed file
        std::string conteudo;
        bool guardaImpossivel; // the signed sub-folder refuses it too: only this run keeps it
    };
    // The kept answer takes the signed file's name with .ret or .err in front, so after a restart
    // the name alone tells which answer it is and which file it belongs to. In the last row a
    // folder occupies that name too, and the answer lives in the monitor's memory.
    const Case casos[] = {
        {"recibo", false, "Z1-ret.xml", ".retZ1.xml", "<Resposta><Recibo>1</Recibo></Resposta>", false},
        {"falha de transmissão", true, "Z1.err", ".errZ1.xml",
         "303;Falha na Trasminss\xC3\xA3o para a SEFAZ.\r\nrecusado", false},
        {"nem a pasta de assinados aceita", false, "Z1-ret.xml", ".retZ1.xml",
         "<Resposta><Recibo>1</Recibo></Resposta>", true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        TearDown();
        SetUp();
        if (c.servicoFalha) {
            janela.transmitir = [](const std::string&) -> std::string {
                throw EDUZeDFeException("recusado");
            };
        }
        // Folders in the places of the answer: no rename replaces them, not even for root.
        fs::create_directories(janela.retorno + D + c.resposta);
        if (c.guardaImpossivel) {
            fs::create_directories(Assinados() + D + c.guardada);
        }
        Soltar("Z1.xml", ReducaoZ);
        EXPECT_TRUE(monitor->ExecutarCiclo());
        const Log log = LogDoArquivo("Z1.xml");
        ASSERT_GE(log.size(), 5U);
        // After the two opening lines come signing, signed and sending, so index 3 is the outcome
        // of the send. It is logged apart from the failed write, which comes last: the log shows
        // that the document went even though its answer is not in place yet.
        EXPECT_EQ(log[3], (std::pair<std::string, std::string>{
                              "info", c.servicoFalha ? "Falha na Trasminss\xC3\xA3o para a SEFAZ. recusado"
                                                     : "Arquivo Transmitido para a SEFAZ."}));
        const std::string naoGravou = "Falha ao gravar o retorno de " + Assinados() + D + "Z1.xml: ";
        EXPECT_TRUE(log.back().first == "erro" && log.back().second.starts_with(naoGravou))
            << log.back().second;
        EXPECT_NE(log.back().second.find(c.resposta), std::string::npos) << log.back().second;
        EXPECT_EQ(janela.enviados.size(), 1U);
        // The signed file stays in its sub-folder, out of the backup, as long as its answer is
        // undelivered. It is what the kept answer is tied to.
        EXPECT_TRUE(fs::exists(Assinados() + D + "Z1.xml"));
        if (!c.guardaImpossivel) {
            EXPECT_EQ(Ler(Assinados() + D + c.guardada), c.conteudo);
        }
        EXPECT_FALSE(fs::exists(janela.backup + D + "Z1.xml"));

        // Later cycles try again quietly and send nothing; each plans the next try soon, since
        // no word of the file system says when the return folder takes writes again.
        janela.log.clear();
        monitor->ExecutarCiclo();
        monitor->ExecutarCiclo();
        ASSERT_TRUE(monitor->ProximaOlhada());
        // Three cycles have run without the clock moving. The plan must lie within EsperaDeEntrega
        // of now, so a wait for some event of the folder is not enough.
        EXPECT_LE(*monitor->ProximaOlhada(), agora + MonitorDePasta::EsperaDeEntrega);
        EXPECT_TRUE(janela.log.empty());
        EXPECT_EQ(janela.enviados.size(), 1U);
        if (!c.guardaImpossivel) {
            // Nor after a restart: the kept answer stands for the receipt.
            Reiniciar();
            monitor->ExecutarCiclo();
            EXPECT_EQ(janela.enviados.size(), 1U);
            // The new monitor does not know that the trouble was already reported, so it says it
            // once more. The one line also shows that neither signing nor sending took place.
            ASSERT_EQ(janela.log.size(), 1U);
            EXPECT_TRUE(janela.log[0].second.starts_with(naoGravou)) << janela.log[0].second;
        }

        // The place is free again: delivered before anything else, once.
        fs::remove(janela.retorno + D + c.resposta);
        Soltar("Z2.xml", ReducaoZ);
        janela.log.clear();
        monitor->ExecutarCiclo();
        ASSERT_FALSE(janela.log.empty());
        // The delivery comes first and is not counted as the cycle's one file: Z2 is read, signed
        // and sent in the same cycle.
        EXPECT_EQ(janela.log[0],
                  (std::pair<std::string, std::string>{
                      "info", "Arquivo retorno gerado em: " + janela.retorno + D + c.resposta}));
        EXPECT_EQ(Ler(janela.retorno + D + c.resposta), c.conteudo);
        EXPECT_EQ(Ler(janela.backup + D + "Z1.xml"), ReducaoZ + "\r\n<Signature/>");
        EXPECT_FALSE(fs::exists(Assinados() + D + "Z1.xml"));
        // In the last row the folder that the test put in the way is still there, so only the
        // other rows can ask for the name to be gone.
        EXPECT_FALSE(fs::exists(Assinados() + D + c.guardada) && !c.guardaImpossivel);
        // This holds in the row with the failing service too, as the window notes a send before
        // the transport throws.
        EXPECT_EQ(janela.enviados.size(), 2U); // Z2 in the same cycle
        janela.log.clear();
        monitor->ExecutarCiclo();
        EXPECT_TRUE(janela.log.empty());
        EXPECT_EQ(janela.enviados.size(), 2U);
    }
}
} // namespace

namespace {
// The program stopped at any moment of a kept answer's delivery, as a kill leaves it: the next
// run puts the answer in the return folder once, and never again once it was there.
TEST_F(MonitorDePastaTest, AKeptAnswerStoppedMidDeliveryIsDeliveredExactlyOnce) {
    const std::string resposta = "<Resposta><Recibo>1</Recibo></Resposta>";
    struct Case {
        const char* caso;
        const char* companheiro; // what is beside the signed file
        bool aEntregar;          // the answer waits, whole, in the return folder
        bool entregue;           // it was put in place (and the point-of-sale software took it)
    };
    // A delivery has three steps: the answer is written under its hidden name in the return
    // folder, its companion beside the signed file goes from .ret to .ent, and the hidden file is
    // renamed to its final name. So .ent with the hidden file still there means the last step is
    // missing, and .ent without it means the answer arrived.
    const Case casos[] = {
        {"before the mark", ".retZ1.xml", true, false},
        {"after the mark", ".entZ1.xml", true, false},
        {"after the rename", ".entZ1.xml", false, true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        TearDown();
        SetUp();
        fs::create_directories(Assinados());
        fs::create_directories(janela.retorno);
        const std::string assinado = ReducaoZ + "\r\n<Signature/>";
        // The state is built by hand, as the stopped run would have left it, and the outbox has no
        // file. Whatever the cycle does comes from these leftovers.
        Plataforma::GravarArquivoAtomico(Assinados() + D + "Z1.xml", assinado);
        Plataforma::GravarArquivoAtomico(Assinados() + D + c.companheiro, resposta);
        const std::string aEntregar = janela.retorno + D + NomeDaRespostaAEntregar("Z1.xml", "-ret.xml");
        if (c.aEntregar) {
            Plataforma::GravarArquivoAtomico(aEntregar, resposta);
        }

        EXPECT_TRUE(monitor->ExecutarCiclo());
        EXPECT_TRUE(janela.enviados.empty());
        // The answer is absent from the return folder because it was already collected. Writing it
        // again from the companion would deliver it twice, so the cycle just finishes the move to
        // backup, without a line in the log.
        if (c.entregue) {
            EXPECT_TRUE(Arquivos(janela.retorno).empty());
            EXPECT_TRUE(janela.log.empty());
        } else {
            EXPECT_EQ(Arquivos(janela.retorno), std::vector<std::string>{"Z1-ret.xml"});
            EXPECT_EQ(Ler(janela.retorno + D + "Z1-ret.xml"), resposta);
            EXPECT_TRUE(NoLog("info", "Arquivo retorno gerado em: " + janela.retorno + D + "Z1-ret.xml"));
        }
        EXPECT_FALSE(fs::exists(aEntregar));
        EXPECT_EQ(Ler(janela.backup + D + "Z1.xml"), assinado);
        // The companion goes together with the signed file. One left behind could be taken for the
        // answer to a later file of the same name.
        EXPECT_EQ(Arquivos(Assinados()), std::vector<std::string>{});

        // Taken by the point-of-sale software: nothing comes again, after a restart neither.
        fs::remove(janela.retorno + D + "Z1-ret.xml");
        Reiniciar();
        janela.log.clear();
        monitor->ExecutarCiclo();
        EXPECT_TRUE(Arquivos(janela.retorno).empty());
        EXPECT_TRUE(janela.log.empty());
    }
}
} // namespace

namespace {
// A small file system of its own for the folders, as root can mount one: full, read-only or
// roomy at the test's word.
class DiscoPequeno {
public:
    explicit DiscoPequeno(fs::path pontoDeMontagem) : ponto(std::move(pontoDeMontagem)) {
        fs::create_directories(ponto);
        // Stays false without root, and also where root is not allowed to mount. The test asks
        // Montado and skips instead of failing.
        montado = ::geteuid() == 0 && ::mount("tmpfs", ponto.c_str(), "tmpfs", 0, "size=256k,mode=0755") == 0;
    }
    ~DiscoPequeno() {
        // The object is local to the test, so this runs before the fixture's TearDown removes the
        // root folder. The lazy form detaches the file system even if something in it is still
        // open.
        if (montado) {
            ::umount2(ponto.c_str(), MNT_DETACH);
        }
    }
    // A copy would detach the same mount point a second time when it is destroyed.
    DiscoPequeno(const DiscoPequeno&) = delete;
    DiscoPequeno& operator=(const DiscoPequeno&) = delete;

    [[nodiscard]] bool Montado() const { return montado; }
    // Takes every free byte.
    void Encher() const {
        const int fd = ::open((ponto / "enchimento").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ASSERT_GE(fd, 0);
        const std::string bloco(4096, 'x');
        // Appends until a write brings in no more bytes, which on a full disk is an error return.
        // At 4096 bytes a block, 256 KiB take at most 64 turns.
        while (::write(fd, bloco.data(), bloco.size()) > 0) {
        }
        ::close(fd);
    }
    // The space is held by that one file, so removing it makes room without touching the outbox or
    // the return folder.
    void Esvaziar() const { fs::remove(ponto / "enchimento"); }
    // A remount changes the flag and keeps the files, so the document waiting in the outbox is the
    // same before and after.
    void SomenteLeitura(bool sim) const {
        ASSERT_EQ(::mount("tmpfs", ponto.c_str(), nullptr, MS_REMOUNT | (sim ? MS_RDONLY : 0), "size=256k"),
                  0)
            << std::strerror(errno);
    }

private:
    fs::path ponto;
    bool montado = false;
};

// A folder that cannot be written is no fault of the file: no error answer, the file waits and
// is tried again after 30 s, then 60 s, ..., and goes through once the place takes it again; the
// folder's trouble is said (and shown) once when it starts and once when it ends.
TEST_F(MonitorDePastaTest, AFolderThatCannotBeWrittenMakesTheFileWaitAndTryAgain) {
    DiscoPequeno disco(raiz / "disco");
    if (!disco.Montado()) {
        GTEST_SKIP() << "needs root and a tmpfs mount";
    }
    // The outbox, with its signed sub-folder, and the return folder lie on the small disk. The
    // backup folder stays on the ordinary one and takes no part in the trouble.
    janela.envio = (raiz / "disco" / "envio").string();
    janela.retorno = (raiz / "disco" / "retorno").string();
    struct Case {
        const char* caso;
        std::function<void()> estragar, consertar;
    };
    const Case casos[] = {
        {"disco cheio", [&] { disco.Encher(); }, [&] { disco.Esvaziar(); }},
        {"sistema de arquivos somente leitura", [&] { disco.SomenteLeitura(true); },
         [&] { disco.SomenteLeitura(false); }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // Cleaned by hand and not by TearDown and SetUp, since the disk is mounted below the root
        // folder and has to last for both rows.
        fs::remove_all(janela.envio);
        fs::remove_all(janela.retorno);
        janela.log.clear();
        janela.notificacoes.clear();
        janela.enviados.clear();
        Reiniciar();
        monitor->ExecutarCiclo(); // the folders
        Soltar("Z1.xml", ReducaoZ);
        // The disk is spoiled after the folders and the file are in place, so the first thing that
        // fails is writing the signed copy.
        c.estragar();
        monitor->ExecutarCiclo();
        const std::string assinado = Assinados() + D + "Z1.xml";
        const std::string falha =
            "Falha no arquivo " + janela.envio + D + "Z1.xml: N\xC3\xA3o foi poss\xC3\xADvel ";
        // The first letter of the row's name chooses the reason: d for the full disk, anything
        // else for the read-only one.
        const std::string motivo = c.caso[0] == 'd' ? "No space left on device" : "Read-only file system";
        EXPECT_EQ(std::count_if(janela.log.begin(), janela.log.end(),
                                [&](const auto& linha) {
                                    return linha.first == "erro" && linha.second.starts_with(falha) &&
                                           linha.second.find(assinado) != std::string::npos &&
                                           linha.second.ends_with(motivo);
                                }),
                  1)
            << ::testing::PrintToString(janela.log);
        ASSERT_EQ(janela.notificacoes.size(), 1U);
        EXPECT_TRUE(janela.notificacoes[0].starts_with("Falha ao gravar na pasta " + Assinados() + ": "));
        // An error answer would tell the sender that the document is bad, when it is the folder
        // that refuses it.
        EXPECT_FALSE(fs::exists(janela.retorno + D + "Z1.err"));
        EXPECT_TRUE(fs::exists(janela.envio + D + "Z1.xml"));

        // 30 s, then 60 s: tried again quietly at each end of a wait, not before.
        janela.log.clear();
        agora += std::chrono::seconds(29);
        monitor->ExecutarCiclo();
        EXPECT_TRUE(janela.log.empty());
        const std::size_t assinaturas = janela.elementosAssinados.size();
        // Now 29 + 1 seconds have passed since the failure. The try happens at exactly 30, so the
        // end of the wait belongs to the try and not to the wait.
        agora += std::chrono::seconds(1);
        monitor->ExecutarCiclo();
        // A try shows as one more signing. The signed text could not be stored the first time, so
        // each try starts again from the file in the outbox.
        EXPECT_EQ(janela.elementosAssinados.size(), assinaturas + 1);
        // The file's own lines, but no second failure line.
        EXPECT_EQ(std::count_if(janela.log.begin(), janela.log.end(),
                                [](const auto& linha) { return linha.first == "erro"; }),
                  0)
            << ::testing::PrintToString(janela.log);
        janela.log.clear();
        // The second wait is counted from the second try and is twice as long: nothing at 59
        // seconds, and the next try at 60, that is 90 seconds after the first failure.
        agora += std::chrono::seconds(59);
        monitor->ExecutarCiclo();
        EXPECT_EQ(janela.elementosAssinados.size(), assinaturas + 1);
        EXPECT_TRUE(janela.log.empty()) << ::testing::PrintToString(janela.log);

        // Room again: the next try (without the file changing, without a restart) goes through.
        c.consertar();
        agora += std::chrono::seconds(1);
        monitor->ExecutarCiclo();
        EXPECT_EQ(janela.enviados.size(), 1U);
        EXPECT_TRUE(fs::exists(janela.retorno + D + "Z1-ret.xml"));
        EXPECT_FALSE(fs::exists(janela.envio + D + "Z1.xml"));
        EXPECT_TRUE(NoLog("info", "Pasta gravável novamente: " + Assinados()));
        // One when the trouble began and one when it ended. The failed try in between was not
        // shown again.
        EXPECT_EQ(janela.notificacoes.size(), 2U);
    }
}
} // namespace

namespace {
using Evento = Plataforma::EventoDePasta;
using TipoDeEvento = Plataforma::EventoDePasta::Tipo;

// The status request has the last name of the three and goes first. TratouArquivo tells after each
// cycle whether a file was handled, and the fourth cycle, which finds the outbox empty, turns it
// back to false.
TEST_F(MonitorDePastaTest, StatusRequestsAreAnsweredBeforeTheFilesAheadOfThemInTheListing) {
    Soltar("A.xml", ReducaoZ);
    Soltar("B.xml", Estoque);
    Soltar("z-status.xml", "");
    std::vector<std::string> ordem;
    for (int i = 0; i < 3; ++i) {
        janela.log.clear();
        monitor->ExecutarCiclo();
        EXPECT_TRUE(monitor->TratouArquivo());
        ordem.push_back(janela.log.at(0).second);
    }
    EXPECT_EQ(ordem,
              (std::vector<std::string>{"Exportando arquivo z-status.xml...", "Exportando arquivo A.xml...",
                                        "Exportando arquivo B.xml..."}));
    janela.log.clear();
    monitor->ExecutarCiclo();
    EXPECT_FALSE(monitor->TratouArquivo());
    EXPECT_TRUE(janela.log.empty());
}

// What the watch tells decides over the time stamps: a writer that holds its file open is never
// overtaken, however long it pauses; a file renamed in came whole.
TEST_F(MonitorDePastaTest, AFileItsWriterHasNotClosedIsNeverTakenHoweverOld) {
    // An open followed by a write, or a creation and an open with no bytes yet, means that a
    // writer holds the file, and only a close after writing frees it. A creation with bytes, a
    // lone change of the stamp or a lone open prove no writer, so the rule of age and size decides
    // as if no event had come.
    struct Caso {
        const char* caso;
        // In the rename row the writer began under Z1.tmp. The two halves of the rename carry the
        // same number, 7, which lets the monitor pass the open state on to Z1.xml. Lost events
        // make it forget what it knew of writers, since a close may have been among them.
        std::vector<Evento> eventos; // told before the looks
        std::string conteudo;        // of Z1.xml, dated 5 s ago
        bool tomadoAntes;            // taken before the writer closes
    } casos[] = {
        {"written, not closed",
         {{TipoDeEvento::Criado, "Z1.xml"},
          {TipoDeEvento::Aberto, "Z1.xml"},
          {TipoDeEvento::Modificado, "Z1.xml"}},
         ReducaoZ,
         false},
        {"created, nothing written yet",
         {{TipoDeEvento::Criado, "Z1.xml"}, {TipoDeEvento::Aberto, "Z1.xml"}},
         "",
         false},
        {"created with bytes: a link made here", {{TipoDeEvento::Criado, "Z1.xml"}}, ReducaoZ, true},
        {"a time stamp set while nobody holds it", {{TipoDeEvento::Modificado, "Z1.xml"}}, ReducaoZ, true},
        {"read by someone, not written", {{TipoDeEvento::Aberto, "Z1.xml"}}, ReducaoZ, true},
        {"renamed within the folder while written",
         {{TipoDeEvento::Aberto, "Z1.tmp"},
          {TipoDeEvento::Modificado, "Z1.tmp"},
          {TipoDeEvento::Saiu, "Z1.tmp", false, 7},
          {TipoDeEvento::MovidoPara, "Z1.xml", false, 7}},
         ReducaoZ,
         false},
        {"events were lost: the time rule decides",
         {{TipoDeEvento::Aberto, "Z1.xml"},
          {TipoDeEvento::Modificado, "Z1.xml"},
          {TipoDeEvento::Perdidos, ""}},
         ReducaoZ,
         true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        fs::remove_all(raiz);
        // A new monitor for each row, so no writer noted in the row before is still counted as
        // holding Z1.xml.
        Reiniciar();
        janela.enviados.clear();
        janela.log.clear();
        Soltar("Z1.xml", c.conteudo);
        // The events are handed over directly and no real watch runs, so the row alone decides
        // what was heard and in which order.
        monitor->NotarEventos(c.eventos);
        for (int i = 0; i < 3; ++i) {
            // Three looks ten minutes apart, with an unchanged file dated five seconds back. By
            // the rule of age and size it would be taken at the first.
            agora += std::chrono::minutes(10);
            monitor->ExecutarCiclo();
        }
        EXPECT_EQ(!janela.log.empty(), c.tomadoAntes) << ::testing::PrintToString(janela.log);
        if (c.tomadoAntes) {
            continue;
        }
        EXPECT_TRUE(fs::exists(janela.envio + D + "Z1.xml"));
        // No time is planned for the file, since a look before the close could do nothing with it.
        EXPECT_FALSE(monitor->ProximaOlhada()) << "the close brings the next look";
        // The writer closes: the file is whole (and old enough).
        GravarTexto(janela.envio + D + "Z1.xml", ReducaoZ, false);
        fs::last_write_time(janela.envio + D + "Z1.xml",
                            fs::file_time_type::clock::now() - std::chrono::seconds(5));
        // The close frees the file from the writer's hold but does not skip the comparison with
        // the previous look, so two cycles follow.
        monitor->NotarEventos({{TipoDeEvento::FechadoAposGravar, "Z1.xml"}});
        // Changed since the previous look: the look after takes it.
        monitor->ExecutarCiclo();
        monitor->ExecutarCiclo();
        EXPECT_EQ(janela.enviados.size(), 1U);
        EXPECT_TRUE(fs::exists(janela.retorno + D + "Z1-ret.xml"));
    }
}

TEST_F(MonitorDePastaTest, AFileRenamedInIsTakenAtOnceAndAFreshOneWhenItIsOldEnough) {
    fs::create_directories(janela.envio);
    // Dated ahead of the clock: too fresh to take, and due again one second on.
    Plataforma::GravarArquivoAtomico(janela.envio + D + "Z1.xml", ReducaoZ);
    fs::last_write_time(janela.envio + D + "Z1.xml",
                        fs::file_time_type::clock::now() + std::chrono::hours(1));
    monitor->ExecutarCiclo();
    EXPECT_FALSE(monitor->TratouArquivo());
    EXPECT_TRUE(janela.log.empty());
    ASSERT_TRUE(monitor->ProximaOlhada());
    // The fixture's clock stands still while the cycle runs, so the planned time can be compared
    // exactly.
    EXPECT_EQ(*monitor->ProximaOlhada(), agora + std::chrono::seconds(1));

    // The same, renamed in: whole as the rename found it.
    Plataforma::GravarArquivoAtomico(janela.envio + D + "Z2.xml", ReducaoZ);
    fs::last_write_time(janela.envio + D + "Z2.xml",
                        fs::file_time_type::clock::now() + std::chrono::hours(1));
    monitor->NotarEventos({{TipoDeEvento::MovidoPara, "Z2.xml"}});
    // Z1 was seen before and has not changed: its turn comes first, by name.
    monitor->ExecutarCiclo();
    monitor->ExecutarCiclo();
    EXPECT_EQ(janela.enviados.size(), 2U);
    EXPECT_TRUE(fs::exists(janela.retorno + D + "Z2-ret.xml"));
}
} // namespace

namespace {
// When the next look comes, on the test's clock, with a real watch on the outbox folder.
TEST_F(MonitorDePastaTest, TheAgendaLooksSoonAfterAFileArrivesDrainsABacklogAndOtherwiseSleeps) {
    fs::create_directories(janela.envio);
    // The flag asks for a watch on the folder. The agenda shares the clock with the monitor, so
    // its waits come out as exact values that the test can compare and then add to agora.
    AgendaDoMonitor agenda(*monitor, janela, true, [this] { return agora; });
    agenda.Iniciar();
    ASSERT_TRUE(agenda.ComAvisos());
    ASSERT_NE(agenda.Vigia(), nullptr);
    EXPECT_EQ(janela.log, (Log{{"info", LinhaDaPastaVigiada(janela.envio)}}));
    // The safety look: long on a local disk, where the watch hears of everything.
    const auto seguranca =
        agenda.Vigia()->OuveTudo() ? AgendaDoMonitor::RedeDeSegurancaLocal : AgendaDoMonitor::RedeDeSeguranca;
    janela.log.clear();
    // The first look is planned a second after the start, watch or not, so files already waiting
    // before the program ran are found.
    EXPECT_EQ(agenda.Espera(), std::chrono::seconds(1));
    agora += std::chrono::seconds(1);
    agenda.ExecutarCiclo();
    EXPECT_EQ(agenda.Espera(), seguranca) << "nothing waits: only the safety look";

    // Two files renamed in: a look a moment later, then one file after the other at once.
    for (const std::string nome : {"Z1.xml", "Z2.xml"}) {
        // Written outside and then renamed in, so the watch hears of a whole file arriving and of
        // no writer that would hold it back.
        const std::string fora = (raiz / ("fora-" + nome)).string();
        Plataforma::GravarArquivoAtomico(fora, ReducaoZ);
        fs::rename(fora, janela.envio + D + nome);
    }
    // This wait is in real time, up to ten seconds for the system to report, while agora stands
    // still. LerEventos then takes in what came and may bring the next look forward.
    ASSERT_TRUE(Plataforma::AguardarEventos(agenda.Vigia(), std::chrono::seconds(10)));
    agenda.LerEventos();
    // The short pause lets the rest of a group arrive, so the first look sees both files and can
    // take them in name order.
    EXPECT_EQ(agenda.Espera(), AgendaDoMonitor::Assentamento);
    agora += AgendaDoMonitor::Assentamento;
    agenda.ExecutarCiclo();
    EXPECT_EQ(janela.enviados.size(), 1U);
    // A cycle that handled a file asks for another at once. That goes on for Z1 and Z2, and the
    // third cycle, which finds nothing, brings back the long wait.
    EXPECT_EQ(agenda.Espera(), std::chrono::milliseconds(0));
    agenda.ExecutarCiclo();
    EXPECT_EQ(janela.enviados.size(), 2U);
    EXPECT_EQ(agenda.Espera(), std::chrono::milliseconds(0));
    agenda.ExecutarCiclo();
    EXPECT_EQ(agenda.Espera(), seguranca);

    // A file written in place and dated ahead of the clock is due again when it may be taken.
    GravarTexto(janela.envio + D + "Z3.xml", ReducaoZ);
    fs::last_write_time(janela.envio + D + "Z3.xml",
                        fs::file_time_type::clock::now() + std::chrono::hours(1));
    agenda.ExecutarCiclo();
    // This second comes from the monitor's own plan for a file too fresh to take, which is earlier
    // than the safety look.
    EXPECT_EQ(agenda.Espera(), std::chrono::seconds(1));
    agora += std::chrono::seconds(1);
    agenda.ExecutarCiclo();
    EXPECT_EQ(janela.enviados.size(), 3U);

    // The folder removed: the watch ends and the cycles look every second until it is back.
    fs::remove_all(janela.envio);
    ASSERT_TRUE(Plataforma::AguardarEventos(agenda.Vigia(), std::chrono::seconds(10)));
    agenda.LerEventos();
    // A watch on a removed folder will hear nothing more, not even after a new folder gets the
    // same name, so it is given up and has to be set again.
    EXPECT_EQ(agenda.Vigia(), nullptr);
    EXPECT_LE(agenda.Espera(), std::chrono::seconds(1));
    agora += std::chrono::seconds(1);
    agenda.ExecutarCiclo(); // makes the folders again
    EXPECT_NE(agenda.Vigia(), nullptr);
}

// An idle program sleeps from one safety look to the next: what its own look does to the folders
// (listing the outbox and its signed sub-folder), and another program listing them, reaches the
// watch but does not bring the next look forward.
TEST_F(MonitorDePastaTest, ListingsOfTheOutboxDoNotBringTheNextLookForward) {
    fs::create_directories(janela.envio);
    AgendaDoMonitor agenda(*monitor, janela, true, [this] { return agora; });
    agenda.Iniciar();
    for (int olhada = 0; olhada < 3; ++olhada) {
        SCOPED_TRACE(olhada);
        // Goes straight to the planned moment, as the program would after sleeping the whole wait.
        agora += agenda.Espera();
        agenda.ExecutarCiclo();
        // Another program lists the folders too.
        static_cast<void>(ListarArquivosXML(janela.envio));
        static_cast<void>(ListarArquivosXML(Assinados()));
        // Reads until 200 ms pass without an event, so all that the listings caused has been taken
        // in before the wait is judged. Stopping earlier could leave events unread and make the
        // comparison pass by luck.
        while (Plataforma::AguardarEventos(agenda.Vigia(), std::chrono::milliseconds(200))) {
            agenda.LerEventos();
        }
        EXPECT_EQ(agenda.Espera(), agenda.Vigia()->OuveTudo() ? AgendaDoMonitor::RedeDeSegurancaLocal
                                                              : AgendaDoMonitor::RedeDeSeguranca);
    }
    EXPECT_EQ(janela.log.size(), 1U) << "only the line that says how the folder is looked at";
    // A file that comes still brings the look forward, listings or not.
    Soltar("Z1.xml", ReducaoZ);
    static_cast<void>(ListarArquivosXML(janela.envio));
    while (Plataforma::AguardarEventos(agenda.Vigia(), std::chrono::milliseconds(200))) {
        agenda.LerEventos();
    }
    EXPECT_EQ(agenda.Espera(), AgendaDoMonitor::Assentamento);
    agora += agenda.Espera();
    agenda.ExecutarCiclo();
    EXPECT_EQ(janela.enviados.size(), 1U);
}

// The outbox does not exist at the start: the first cycle makes it, and a file that another
// process renames in while that cycle is still under way (after its listing) is told of.
TEST_F(MonitorDePastaTest, AFolderMadeByTheFirstCycleIsWatchedBeforeItIsListed) {
    AgendaDoMonitor agenda(*monitor, janela, true, [this] { return agora; });
    agenda.Iniciar();
    ASSERT_TRUE(agenda.ComAvisos());
    // Watching is wanted, as ComAvisos says, but there is no folder to put the watch on yet. The
    // two are asked separately for this case.
    EXPECT_EQ(agenda.Vigia(), nullptr);
    const std::string fora = (raiz / "fora.xml").string();
    Plataforma::GravarArquivoAtomico(fora, ReducaoZ);
    janela.aoListar = [&] {
        janela.aoListar = nullptr;
        fs::rename(fora, janela.envio + D + "Z1.xml");
    };
    agora += std::chrono::seconds(1);
    agenda.ExecutarCiclo();
    ASSERT_NE(agenda.Vigia(), nullptr);
    // The file came after the listing, so this cycle cannot know of it. Since the watch was set
    // before the listing, the rename is waiting among its events; set afterwards, it would have
    // missed the file until the safety look.
    EXPECT_TRUE(janela.enviados.empty());
    // The rename is told of: a look a moment later, not at the safety look.
    ASSERT_TRUE(Plataforma::AguardarEventos(agenda.Vigia(), std::chrono::seconds(10)));
    agenda.LerEventos();
    EXPECT_EQ(agenda.Espera(), AgendaDoMonitor::Assentamento);
    agora += AgendaDoMonitor::Assentamento;
    agenda.ExecutarCiclo();
    EXPECT_EQ(janela.enviados.size(), 1U);
}

// A folder named anew in the settings is watched in place of the old one.
TEST_F(MonitorDePastaTest, TheWatchFollowsTheOutboxNamedInTheSettings) {
    AgendaDoMonitor agenda(*monitor, janela, true, [this] { return agora; });
    agenda.Iniciar();
    agora += std::chrono::seconds(1);
    agenda.ExecutarCiclo();
    ASSERT_NE(agenda.Vigia(), nullptr);
    EXPECT_EQ(agenda.Vigia()->Pasta(), janela.envio);
    // Only the window's value changes and nobody tells the agenda. It has to compare the folder it
    // watches with the one in the settings when the cycle runs.
    janela.envio = (raiz / "outra").string();
    agora += std::chrono::seconds(30);
    agenda.ExecutarCiclo();
    ASSERT_NE(agenda.Vigia(), nullptr);
    EXPECT_EQ(agenda.Vigia()->Pasta(), janela.envio);
    EXPECT_EQ(agenda.Espera(), agenda.Vigia()->OuveTudo() ? AgendaDoMonitor::RedeDeSegurancaLocal
                                                          : AgendaDoMonitor::RedeDeSeguranca);
    Soltar("Z1.xml", ReducaoZ);
    // The event comes from the new folder, which proves that the new watch really listens there
    // and does not just carry the name.
    ASSERT_TRUE(Plataforma::AguardarEventos(agenda.Vigia(), std::chrono::seconds(10)));
    agenda.LerEventos();
    EXPECT_EQ(agenda.Espera(), AgendaDoMonitor::Assentamento);
}

TEST_F(MonitorDePastaTest, WithoutAWatchTheAgendaLooksEverySecond) {
    // With false no watch is asked for, and the line in the log gives that as the reason for
    // looking each second.
    AgendaDoMonitor agenda(*monitor, janela, false, [this] { return agora; });
    agenda.Iniciar();
    EXPECT_FALSE(agenda.ComAvisos());
    EXPECT_EQ(janela.log, (Log{{"info", "Pasta " + janela.envio +
                                            " verificada a cada segundo (sem avisos do sistema de arquivos: "
                                            "desligados)"}}));
    agora += std::chrono::seconds(1);
    agenda.ExecutarCiclo();
    // The folder the cycle made is not watched: the way of looking was chosen at the start.
    EXPECT_EQ(agenda.Vigia(), nullptr);
    EXPECT_EQ(agenda.Espera(), std::chrono::seconds(1));
    // A backlog still drains without waiting for the second.
    Soltar("Z1.xml", ReducaoZ);
    Soltar("Z2.xml", ReducaoZ);
    agora += std::chrono::seconds(1);
    agenda.ExecutarCiclo();
    // The immediate next look depends on a file having been handled and not on the watch, so a
    // pile of files drains just as quickly here.
    EXPECT_EQ(agenda.Espera(), std::chrono::milliseconds(0));
    agenda.ExecutarCiclo();
    EXPECT_EQ(janela.enviados.size(), 2U);
}
} // namespace

namespace {
TEST_F(MonitorDePastaTest, TheAnswersProcessingSituationIsLoggedAndTheAnswerWrittenAsItCame) {
    struct Case {
        const char* caso;
        std::string resposta; // the result text of the send request
        // The situation found in the reply gives one info line with its code and, if there is one,
        // its description after a dash. Code 2 adds an erro line with the message, or "sem
        // mensagem" when there is none. A reply without a code, or one that is no such document at
        // all, adds nothing.
        Log linhas;           // logged between the send and the return file
    };
    const std::string inicio = "<EnviarResult><Resposta Versao=\"1.0\"><Recibo>R1</Recibo>";
    const std::string fim = "</Resposta></EnviarResult>";
    const Case casos[] = {
        {"aguardando",
         inicio +
             "<SituacaoProcessamentoCodigo>0</SituacaoProcessamentoCodigo><SituacaoProcessamentoDescricao>"
             "Aguardando processamento</SituacaoProcessamentoDescricao><Mensagem>Arquivo recebido com "
             "sucesso.</Mensagem>" +
             fim,
         {{"info", "Situa\xC3\xA7\xC3\xA3o do processamento: 0 - Aguardando processamento"}}},
        {"processado",
         inicio +
             "<SituacaoProcessamentoCodigo>1</SituacaoProcessamentoCodigo><SituacaoProcessamentoDescricao>"
             "Processado</SituacaoProcessamentoDescricao>" +
             fim,
         {{"info", "Situa\xC3\xA7\xC3\xA3o do processamento: 1 - Processado"}}},
        {"erro",
         inicio +
             "<SituacaoProcessamentoCodigo>2</SituacaoProcessamentoCodigo><SituacaoProcessamentoDescricao>"
             "Erro</SituacaoProcessamentoDescricao><Mensagem>Assinatura inv\xC3\xA1lida\r\nverifique o "
             "certificado</Mensagem>" +
             fim,
         {{"info", "Situa\xC3\xA7\xC3\xA3o do processamento: 2 - Erro"},
          {"erro",
           "Arquivo rejeitado pela SEFAZ: Assinatura inv\xC3\xA1lida verifique o certificado (Z1.xml)"}}},
        {"erro sem mensagem",
         inicio + "<SituacaoProcessamentoCodigo>2</SituacaoProcessamentoCodigo>" + fim,
         {{"info", "Situa\xC3\xA7\xC3\xA3o do processamento: 2"},
          {"erro", "Arquivo rejeitado pela SEFAZ: sem mensagem (Z1.xml)"}}},
        {"sem situação", inicio + fim, {}},
        {"o que não é resposta", "texto qualquer", {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        TearDown();
        SetUp();
        janela.transmitir = [&](const std::string&) { return c.resposta; };
        Soltar("Z1.xml", ReducaoZ);
        EXPECT_TRUE(monitor->ExecutarCiclo());
        Log esperado{{"info", "Assinando arquivo de Redu\xC3\xA7\xC3\xA3o Z: " + janela.envio + D + "Z1.xml"},
                     {"info", "Arquivo Assinado!"},
                     {"info", "Transmitindo Arquivo para a SEFAZ..."},
                     {"info", "Arquivo Transmitido para a SEFAZ."}};
        esperado.insert(esperado.end(), c.linhas.begin(), c.linhas.end());
        esperado.emplace_back("info", "Arquivo retorno gerado em: " + janela.retorno + D + "Z1-ret.xml");
        EXPECT_EQ(LogDoArquivo("Z1.xml"), esperado);
        // Only the wrapper goes and the line breaks become CRLF; the rest is written as it came.
        // This holds for a rejection too: the service did answer, so the text goes to the -ret.xml
        // file and not to a .err.
        EXPECT_EQ(Ler(janela.retorno + D + "Z1-ret.xml"),
                  NormalizarQuebrasCrLf(
                      RemoverTrecho("</EnviarResult>", RemoverTrecho("<EnviarResult>", c.resposta))));
        EXPECT_EQ(Arquivos(janela.retorno), std::vector<std::string>{"Z1-ret.xml"});
    }
}

TEST_F(MonitorDePastaTest, Error302CarriesItsReasonAfterTheFixedFirstLine) {
    struct Case {
        const char* caso;
        std::string nome;
        std::string conteudo;
        // Null leaves the default signer in place; these rows fail before signing or do not depend
        // on it.
        std::function<std::string(const std::string&, const std::string&)> assinar;
        std::string motivo;                        // the lines after "302;Assinatura digital não realizada"
        std::pair<std::string, std::string> linha; // logged
    };
    // The name has 254 bytes and fits the usual limit of 255. With -ret.xml it would have 258 and
    // could not be created, while with .err it stays at 254, so the refusal itself can still be
    // delivered. It is found out before sending, as nothing may be sent whose answer has no place.
    const std::string longo = std::string(250, 'z') + ".xml"; // its "-ret.xml" name is too long
    // The rows use the root path before the loop has called SetUp again. That works because SetUp
    // computes the same path each time.
    const Case casos[] = {
        {"formato desconhecido",
         "Z1.xml",
         "<Outro/>",
         nullptr,
         "Formato de Arquivo Desconhecido",
         {"erro", "Formato de Arquivo Desconhecido: " + raiz.string() + D + "envio" + D + "Z1.xml"}},
        {"nome longo demais",
         longo,
         ReducaoZ,
         nullptr,
         "Nome longo demais para o arquivo de retorno: " + longo,
         {"erro", "Nome longo demais para o arquivo de retorno: " + raiz.string() + D + "envio" + D + longo}},
        {"erro do assinador",
         "Z1.xml",
         ReducaoZ,
         [](const std::string&, const std::string&) -> std::string {
             throw EDUZeDFeException("Erro ao ler Chave do certificado: 0A1B\r\nPIN incorreto.");
         },
         "Erro ao ler Chave do certificado: 0A1B\r\nPIN incorreto.",
         // The monitor's sentence and the signer's reason stay apart, and so do the reason's lines.
         {"info", "Falha na Assinatura do Arquivo. Erro ao ler Chave do certificado: 0A1B PIN incorreto."}},
        {"assinatura vazia",
         "E1.xml",
         Estoque,
         [](const std::string&, const std::string&) { return std::string(); },
         "O assinador n\xC3\xA3o devolveu o documento assinado",
         {"info", "Arquivo retorno gerado em: " + raiz.string() + D + "retorno" + D + "E1.err"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        TearDown();
        SetUp();
        if (c.assinar) {
            janela.assinar = c.assinar;
        }
        Soltar(c.nome, c.conteudo);
        EXPECT_TRUE(monitor->ExecutarCiclo());
        const std::string erro = NomeDeRetorno(c.nome, ".err");
        EXPECT_EQ(Arquivos(janela.retorno), std::vector<std::string>{erro});
        EXPECT_EQ(Ler(janela.retorno + D + erro),
                  "302;Assinatura digital n\xC3\xA3o realizada\r\n" + c.motivo);
        EXPECT_TRUE(janela.enviados.empty());
        EXPECT_TRUE(NoLog(c.linha.first, c.linha.second));
    }
}

TEST_F(MonitorDePastaTest, AReturnFileDeliveredRemovesTheOlderErrorAnswerOfItsName) {
    const std::string erroZ1 = janela.retorno + D + "Z1.err";
    // A 303 answered earlier; the point-of-sale software copies the file back to send it again.
    janela.transmitir = [](const std::string&) -> std::string { throw EDUZeDFeException("recusado"); };
    Soltar("Z1.xml", ReducaoZ);
    monitor->ExecutarCiclo();
    ASSERT_TRUE(fs::exists(erroZ1));
    // A temporary default window lends its transport, which puts the service back to answering
    // with a receipt.
    janela.transmitir = JanelaDeTeste{}.transmitir;
    janela.log.clear();
    Soltar("Z1.xml", ReducaoZ);
    monitor->ExecutarCiclo();
    EXPECT_EQ(Arquivos(janela.retorno), std::vector<std::string>{"Z1-ret.xml"});
    const Log log = LogDoArquivo("Z1.xml");
    ASSERT_GE(log.size(), 2U);
    // The new answer is in place before the old error is removed. A stop between the two steps
    // leaves both files, never neither.
    EXPECT_EQ(log[log.size() - 2],
              (std::pair<std::string, std::string>{"info", "Arquivo retorno gerado em: " + janela.retorno +
                                                               D + "Z1-ret.xml"}));
    EXPECT_EQ(log.back(),
              (std::pair<std::string, std::string>{"info", "Arquivo de erro anterior removido: " + erroZ1}));

    // A status request answered after a 301.
    GravarTexto(janela.retorno + D + "PDV-status.err", "301;Sem Certificado digital configurado", false);
    Soltar("PDV-status.xml", "");
    monitor->ExecutarCiclo();
    EXPECT_FALSE(fs::exists(janela.retorno + D + "PDV-status.err"));
    EXPECT_TRUE(fs::exists(janela.retorno + D + "PDV-status-ret.xml"));

    // An answer the program left under its hidden name, the file marked delivered, when it stopped.
    Plataforma::GravarArquivoAtomico(Assinados() + D + "Z3.xml", ReducaoZ);
    // The mark is empty here and the answer still arrives: once the mark is set, the text comes
    // from the hidden file in the return folder.
    Plataforma::GravarArquivoAtomico(Assinados() + D + ".entZ3.xml", "");
    Plataforma::GravarArquivoAtomico(janela.retorno + D + NomeDaRespostaAEntregar("Z3.xml", "-ret.xml"),
                                     "<Resposta><Recibo>3</Recibo></Resposta>");
    GravarTexto(janela.retorno + D + "Z3.err", "303;Falha na Trasminss\xC3\xA3o para a SEFAZ.\r\nx", false);
    Reiniciar();
    janela.log.clear();
    monitor->ExecutarCiclo();
    EXPECT_TRUE(NoLog("info", "Arquivo de erro anterior removido: " + janela.retorno + D + "Z3.err"));
    // Arquivos lists hidden names too, so this also shows that the hidden answer was renamed and
    // not copied.
    EXPECT_EQ(Arquivos(janela.retorno),
              (std::vector<std::string>{"PDV-status-ret.xml", "Z1-ret.xml", "Z3-ret.xml"}));

    // An error answer never removes a return file.
    janela.transmitir = [](const std::string&) -> std::string { throw EDUZeDFeException("recusado"); };
    Soltar("Z1.xml", ReducaoZ);
    monitor->ExecutarCiclo();
    // Removal works in one direction. A receipt obtained earlier stays valid when a later send of
    // the same name fails, so both files stand side by side.
    EXPECT_TRUE(fs::exists(janela.retorno + D + "Z1-ret.xml"));
    EXPECT_TRUE(fs::exists(erroZ1));
}
} // namespace

namespace {
// Builds a reply of the service with its wrapper. Without a message the Mensagem element is left
// out altogether, which differs from sending it empty.
std::string RespostaDoEnvio(const std::string& recibo, int situacao, const std::string& descricao,
                            const std::string& mensagem = "") {
    return "<EnviarResult><Resposta Versao=\"1.0\"><Recibo>" + recibo +
           "</Recibo><SituacaoProcessamentoCodigo>" + std::to_string(situacao) +
           "</SituacaoProcessamentoCodigo><SituacaoProcessamentoDescricao>" + descricao +
           "</SituacaoProcessamentoDescricao>" +
           (mensagem.empty() ? "" : "<Mensagem>" + mensagem + "</Mensagem>") + "</Resposta></EnviarResult>";
}

// What a kill does to the cycle: it never gets to catch anything.
struct Morte {};

// Gives the monitor of the base fixture a ledger in the same root folder, so each SetUp starts
// with no rows.
class MonitorComLivroTest : public MonitorDePastaTest {
protected:
    void SetUp() override {
        MonitorDePastaTest::SetUp();
        livro = std::make_unique<LivroDoCaixa>((raiz / "VirodizedOzureZ-livro.sqlite").string());
        // The monitor receives a bare pointer and the fixture keeps the ledger. Each new monitor
        // has to be given it again.
        monitor->UsarLivro(livro.get());
    }
    // Hides the base version, which is not virtual and would leave the new monitor without a
    // ledger. The rows of the earlier run stay, as they would on disk.
    void Reiniciar() {
        MonitorDePastaTest::Reiniciar();
        monitor->UsarLivro(livro.get());
    }
    std::unique_ptr<LivroDoCaixa> livro;
};

} // namespace

// Every send is a row of the ledger with what became of it; the answer file and the backup copy
// are where the row says.
TEST_F(MonitorComLivroTest, CadaEnvioFicaNoLivroComOSeuResultado) {
    struct Caso {
        const char* caso;
        std::function<std::string(const std::string&)> transmitir;
        std::string resultado, recibo;
        std::optional<int> situacao;
        std::string descricao, mensagem, falha, resposta;
    };
    // The result follows from what came back: a receipt with code 0 or 1 is "recebido", one with
    // code 2 "rejeitado", and a reply without a receipt "respondido". An exception gives "falha",
    // except EResultadoIncerto, which gives "incerto", for a send that may or may not have
    // arrived. The last two put the exception's text in falha and are answered with a .err file.
    const Caso casos[] = {
        {"recebido", [](const std::string&) { return RespostaDoEnvio("77", 1, "Processado"); }, "recebido",
         "77", 1, "Processado", "", "", "Z1-ret.xml"},
        {"aguardando processamento",
         [](const std::string&) { return RespostaDoEnvio("78", 0, "Aguardando"); }, "recebido", "78", 0,
         "Aguardando", "", "", "Z1-ret.xml"},
        {"rejeitado",
         [](const std::string&) { return RespostaDoEnvio("79", 2, "Erro", "Assinatura inv\xC3\xA1lida"); },
         "rejeitado", "79", 2, "Erro", "Assinatura inv\xC3\xA1lida", "", "Z1-ret.xml"},
        {"resposta sem recibo",
         [](const std::string&) { return std::string("<EnviarResult>?</EnviarResult>"); }, "respondido", "",
         std::nullopt, "", "", "", "Z1-ret.xml"},
        {"falha",
         [](const std::string&) -> std::string {
             throw EDUZeDFeException("Requisi\xC3\xA7\xC3\xA3o n\xC3\xA3o enviada");
         },
         "falha", "", std::nullopt, "", "", "Requisi\xC3\xA7\xC3\xA3o n\xC3\xA3o enviada", "Z1.err"},
        {"incerto", [](const std::string&) -> std::string { throw EResultadoIncerto("Sem resposta"); },
         "incerto", "", std::nullopt, "", "", "Sem resposta", "Z1.err"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caso);
        TearDown();
        SetUp();
        janela.transmitir = c.transmitir;
        Soltar("Z1.xml", ReducaoZ);
        monitor->ExecutarCiclo();
        const std::string assinado = ReducaoZ + "\r\n<Signature/>";
        const std::vector<RegistroDeEnvio> registros = livro->Listar();
        ASSERT_EQ(registros.size(), 1U);
        const RegistroDeEnvio& r = registros[0];
        EXPECT_EQ(r.nome, "Z1.xml");
        EXPECT_EQ(r.tipo, "ReducaoZ");
        // The digest is taken over the signed text, the same bytes that were sent and copied, not
        // over the file from the outbox.
        EXPECT_EQ(r.resumo, Sha256Hex(assinado));
        EXPECT_EQ(r.resultado, c.resultado);
        EXPECT_FALSE(r.reenvio);
        EXPECT_EQ(r.recibo, c.recibo);
        EXPECT_EQ(r.situacao, c.situacao);
        EXPECT_EQ(r.descricao, c.descricao);
        EXPECT_EQ(r.mensagem, c.mensagem);
        EXPECT_EQ(r.falha, c.falha);
        EXPECT_EQ(r.arquivoResposta, janela.retorno + D + c.resposta);
        EXPECT_TRUE(fs::exists(r.arquivoResposta));
        EXPECT_EQ(r.copia, janela.backup + D + "Z1.xml");
        EXPECT_EQ(Ler(r.copia), assinado);
        EXPECT_GT(r.enviadoEm, 0);
        EXPECT_GT(r.assinadoEm, 0);
        // Equal times are allowed, since the scripted service answers at once.
        EXPECT_GE(r.respondidoEm, r.enviadoEm);
        EXPECT_FALSE(r.enviadoEmLocal.empty());
    }
}

// A kill during the send leaves the signed file and its row "enviando": the next start sends the
// same document again, and the ledger tells the second attempt as a resend of the first.
TEST_F(MonitorComLivroTest, OReenvioDepoisDeUmaMorteNoEnvioFicaDito) {
    // Morte is not derived from std::exception, so handlers for ordinary failures do not stop it
    // and it leaves the cycle, skipping whatever would have come after the send.
    janela.transmitir = [](const std::string&) -> std::string { throw Morte{}; };
    Soltar("Z1.xml", ReducaoZ);
    EXPECT_THROW(monitor->ExecutarCiclo(), Morte);
    ASSERT_TRUE(fs::exists(Assinados() + D + "Z1.xml"));
    ASSERT_EQ(livro->Listar().size(), 1U);
    // The row exists though the send never ended, so it was written before the send began. Written
    // afterwards, a kill would leave no trace of a document that may have reached the service.
    EXPECT_EQ(livro->Listar()[0].resultado, "enviando");

    Reiniciar();
    janela.transmitir = [](const std::string&) { return RespostaDoEnvio("80", 1, "Processado"); };
    monitor->ExecutarCiclo();
    EXPECT_TRUE(NoLog("info", "Retomando o envio do arquivo assinado: " + Assinados() + D + "Z1.xml"));
    const std::vector<RegistroDeEnvio> registros = livro->Listar();
    ASSERT_EQ(registros.size(), 2U);
    // The newest row comes first, so index 0 is the second attempt and index 1 the one that was
    // cut off, now closed as "interrompido".
    EXPECT_EQ(registros[0].resultado, "recebido");
    EXPECT_TRUE(registros[0].reenvio);
    EXPECT_EQ(registros[0].recibo, "80");
    EXPECT_EQ(registros[1].resultado, "interrompido");
    EXPECT_FALSE(registros[1].reenvio);
    // The same digest means the stored signed file was sent again as it was. Signing anew could
    // have given other bytes and thus another document.
    EXPECT_EQ(registros[0].resumo, registros[1].resumo);
    EXPECT_EQ(registros[0].copia, janela.backup + D + "Z1.xml");
    // The copy is noted on the attempt that finished; the first one never got that far.
    EXPECT_TRUE(registros[1].copia.empty());
}

// A name the point-of-sale software uses again: both documents' copies stay in the backup folder
// (the later one under a suffixed name), both receipts in the ledger; the return folder holds the
// current answer. The same document taken up again after a stop takes its own copy's place.
TEST_F(MonitorComLivroTest, UmNomeReusadoNaoApagaORegistroAnterior) {
    int recibo = 100;
    janela.transmitir = [&recibo](const std::string&) {
        // Counted up before use, so the first receipt is 101 and the five sends below end at 105.
        return RespostaDoEnvio(std::to_string(++recibo), 1, "Processado");
    };
    const std::string segundo = "<ReducaoZ Versao=\"2.0\"><Mensagem>segundo</Mensagem></ReducaoZ>";
    const std::string terceiro = "<ReducaoZ Versao=\"2.0\"><Mensagem>terceiro</Mensagem></ReducaoZ>";
    for (const std::string& conteudo : {ReducaoZ, segundo, terceiro}) {
        Soltar("Z1.xml", conteudo);
        monitor->ExecutarCiclo();
    }
    Soltar("B.XML", Estoque);
    monitor->ExecutarCiclo();
    // One more space makes it another document, so it needs its own copy although it reads the
    // same.
    Soltar("B.XML", Estoque + " ");
    monitor->ExecutarCiclo();

    EXPECT_EQ(Ler(janela.backup + D + "Z1.xml"), ReducaoZ + "\r\n<Signature/>");
    EXPECT_EQ(Ler(janela.backup + D + "Z1-2.xml"), segundo + "\r\n<Signature/>");
    EXPECT_EQ(Ler(janela.backup + D + "Z1-3.xml"), terceiro + "\r\n<Signature/>");
    EXPECT_TRUE(fs::exists(janela.backup + D + "B.XML"));
    // The suffix goes before the extension, which keeps its upper case.
    EXPECT_TRUE(fs::exists(janela.backup + D + "B-2.XML"));
    EXPECT_TRUE(
        NoLog("info", "J\xC3\xA1 h\xC3\xA1 outro Z1.xml na pasta de backup: esta c\xC3\xB3pia fica em " +
                          janela.backup + D + "Z1-2.xml"));
    // The return folder has one place for each name, so the third answer replaced the first two.
    // Their receipts, 101 and 102, can be found in the ledger.
    EXPECT_NE(Ler(janela.retorno + D + "Z1-ret.xml").find("<Recibo>103</Recibo>"), std::string::npos);

    const std::vector<RegistroDeEnvio> registros = livro->Listar();
    ASSERT_EQ(registros.size(), 5U);
    std::vector<std::pair<std::string, std::string>> recibos;
    for (const RegistroDeEnvio& r : registros) {
        recibos.emplace_back(r.recibo, r.copia);
    }
    EXPECT_EQ(recibos,
              (std::vector<std::pair<std::string, std::string>>{{"105", janela.backup + D + "B-2.XML"},
                                                                {"104", janela.backup + D + "B.XML"},
                                                                {"103", janela.backup + D + "Z1-3.xml"},
                                                                {"102", janela.backup + D + "Z1-2.xml"},
                                                                {"101", janela.backup + D + "Z1.xml"}}));

    // A signed file whose copy was made before a stop, moved on again: no second copy.
    fs::create_directories(Assinados());
    // This text equals the copy Z1-2.xml and not Z1.xml. The search for an existing copy therefore
    // has to look through the suffixed names as well; comparing with the first name alone would
    // create Z1-4.xml.
    Plataforma::GravarArquivoAtomico(Assinados() + D + "Z1.xml", segundo + "\r\n<Signature/>");
    Plataforma::GravarArquivoAtomico(Assinados() + D + ".entZ1.xml", "");
    Reiniciar();
    monitor->ExecutarCiclo();
    EXPECT_FALSE(fs::exists(Assinados() + D + "Z1.xml"));
    EXPECT_FALSE(fs::exists(janela.backup + D + "Z1-4.xml"));
    // Nothing was sent this time, only a move was finished, so no row is added.
    EXPECT_EQ(livro->Listar().size(), 5U);
}

// A ledger that cannot be opened stops nothing: every file is answered and moved on, the trouble is
// logged once while it lasts, and once when the ledger takes rows again.
TEST_F(MonitorComLivroTest, UmLivroQueNaoPodeSerGravadoNaoParaAPasta) {
    // The folder is not made on purpose: SQLite creates a missing file but not a missing folder,
    // so each attempt to open the ledger fails until the folder appears further down.
    const fs::path pasta = raiz / "sem-pasta";
    livro = std::make_unique<LivroDoCaixa>((pasta / "livro.sqlite").string());
    monitor->UsarLivro(livro.get());
    janela.transmitir = [](const std::string&) { return RespostaDoEnvio("1", 1, "Processado"); };
    for (const char* nome : {"Z1.xml", "Z2.xml"}) {
        Soltar(nome, ReducaoZ);
        monitor->ExecutarCiclo();
    }
    EXPECT_TRUE(fs::exists(janela.retorno + D + "Z1-ret.xml"));
    EXPECT_TRUE(fs::exists(janela.retorno + D + "Z2-ret.xml"));
    EXPECT_TRUE(fs::exists(janela.backup + D + "Z1.xml"));
    EXPECT_TRUE(fs::exists(janela.backup + D + "Z2.xml"));
    const auto erros = std::count_if(janela.log.begin(), janela.log.end(), [](const auto& linha) {
        return linha.first == "erro" && linha.second.starts_with("Falha ao abrir o livro do caixa ");
    });
    // Two files met the same trouble and it was logged once.
    EXPECT_EQ(erros, 1);

    fs::create_directories(pasta);
    Soltar("Z3.xml", ReducaoZ);
    monitor->ExecutarCiclo();
    EXPECT_TRUE(NoLog("info", "Livro do caixa gravado novamente: " + (pasta / "livro.sqlite").string()));
    // Just Z3 has a row. The sends made while the ledger was closed are not added afterwards.
    ASSERT_EQ(livro->Listar().size(), 1U);
    EXPECT_EQ(livro->Listar()[0].nome, "Z3.xml");
}

// The window and blocox use one ledger at once: a reader sees every row a writer committed.
TEST(LivroDoCaixa, DoisUsuariosDeUmLivroEADataDesde) {
    PastaTemporaria pasta;
    const std::string arquivo = (pasta.Caminho() / "livro.sqlite").string();
    std::chrono::system_clock::time_point quando =
        std::chrono::sys_days(std::chrono::year(2026) / 12 / 1) + std::chrono::hours(12);
    LivroDoCaixa escritor(arquivo, false, [&quando] { return quando; });
    // The flag opens the ledger for reading only. Such a user of a missing file gets an empty list
    // and does not create the file, as the next two lines check.
    LivroDoCaixa leitor(arquivo, true);
    EXPECT_TRUE(LivroDoCaixa((pasta.Caminho() / "nenhum.sqlite").string(), true).Listar().empty());
    EXPECT_FALSE(fs::exists(pasta.Caminho() / "nenhum.sqlite"));
    for (int dia = 0; dia < 3; ++dia) {
        // ComecarEnvio opens a row and its result tells AnotarFalha which row to close. With the
        // clock moved on a day each time, the rows are dated the 1st, 2nd and 3rd of December.
        escritor.AnotarFalha(
            escritor.ComecarEnvio("Z" + std::to_string(dia) + ".xml", "ReducaoZ", "AB", 0, false),
            ResultadoDoEnvio::Falha, "x", "");
        quando += std::chrono::days(1);
    }
    EXPECT_EQ(leitor.Listar().size(), 3U);
    // Noon UTC is the same day in every time zone from UTC-11 to UTC+11.
    const auto desde = leitor.Listar("2026-12-02");
    ASSERT_EQ(desde.size(), 2U);
    EXPECT_EQ(desde[0].nome, "Z2.xml");
    EXPECT_EQ(desde[1].nome, "Z1.xml");
    EXPECT_TRUE(leitor.Listar("2026-12-04").empty());
    EXPECT_TRUE(DataValida("2024-02-29"));
    // The first one has the right form but names a day that does not exist, as 2023 is no leap
    // year. The others fail by the month, the short year, the separator, a letter among the
    // digits, and by being empty.
    for (const char* invalida : {"2023-02-29", "2026-13-01", "26-12-01", "2026/12/01", "2026-12-1x", ""}) {
        EXPECT_FALSE(DataValida(invalida)) << invalida;
    }
    // The ledger lies beside the settings file, with its extension replaced, so programs started
    // with the same settings share one ledger.
    EXPECT_EQ(ArquivoDoLivro("/etc/pdv/VirodizedOzureZ.ini"), "/etc/pdv/VirodizedOzureZ-livro.sqlite");
}

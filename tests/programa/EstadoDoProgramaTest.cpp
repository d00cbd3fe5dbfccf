// The status check on real folders whose files carry real modification times (set with utime),
// with the certificate's situation given or read from the test PKI.
#include "EstadoDoPrograma.h"

#include "ApoioTransporte.h"
#include "ArquivoIni.h"
#include "ChaveSenha.h"
#include "DUZeDFeUtil.h"
#include "LivroDoCaixa.h"
#include "PastaTemporaria.h"
#include "Plataforma.h"
#include "RespostaBlocoX.h"
#include "TravaDoMonitor.h"
#include "VigiaDoEstado.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>
#include <utime.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using std::chrono::seconds;

namespace {

// The calendar date given to the check, used for the certificate's days. It is fixed, while file
// ages are measured from the real clock in agora, so the two need not agree.
const DataHora Hoje{2026, 12, 16, 10, 0, 0};

// A certificate that is configured and was read without failure: the flag is true and the failure
// text is empty.
SituacaoDoCertificado CertificadoAte(const DataHora& validade) {
    return SituacaoDoCertificado{true, validade, ""};
}
// Valid for 381 days counted from Hoje, far beyond the default warning limit. The test with a
// supplier's limit of 400 days relies on this distance.
const SituacaoDoCertificado CertificadoBom = CertificadoAte({2028, 1, 1, 23, 59, 59});
// Situation code 1 marks a processed document and code 2 in the next constant a rejected one. The
// check tells them apart by this content, since both arrive in files named the same way.
const std::string RespostaProcessada =
    "<Resposta Versao=\"1.0\"><Recibo>R1</Recibo><SituacaoProcessamentoCodigo>1</SituacaoProcessamentoCodigo>"
    "<SituacaoProcessamentoDescricao>Processado</SituacaoProcessamentoDescricao></Resposta>";
const std::string RespostaRejeitada =
    "<Resposta Versao=\"1.0\"><Recibo>R2</Recibo><SituacaoProcessamentoCodigo>2</SituacaoProcessamentoCodigo>"
    "<SituacaoProcessamentoDescricao>Erro</SituacaoProcessamentoDescricao><Mensagem>Assinatura "
    "inv\xC3\xA1lida</Mensagem></Resposta>";
const std::string UrlSegura = "https://recepcao.exemplo/wsDfeSiv/Recepcao.asmx";

// Public: the table of cases below prepares the folders through it.
class EstadoDoProgramaTest : public ::testing::Test {
public:
    // Builds a healthy installation: settings that name three folders, an https address, the
    // folders themselves and a held outbox. A test then spoils one thing, so that a finding above
    // OK can be put down to that change.
    void SetUp() override {
        envio = Em("envio");
        retorno = Em("retorno");
        backup = Em("Enviados");
        ArquivoIni ini(ini_);
        ini.GravarTexto("Monitor", "PastaEnvio", envio);
        ini.GravarTexto("Monitor", "PastaRetorno", retorno);
        ini.GravarTexto("Monitor", "PastaBackup", backup);
        // Santa Catarina in production, the defaults, has no address unless one is written.
        ini.GravarTexto("URL", "SC-P", UrlSegura);
        // The signed files wait in Assinado, a subfolder of the outbox with no setting of its own,
        // so it moves whenever PastaEnvio does.
        for (const std::string& p : {envio, envio + "/Assinado", retorno, backup}) {
            fs::create_directories(p);
        }
        // A monitor holds the outbox, as the window or blocox monitorar do while they run; the
        // cases without one let it go.
        ASSERT_EQ(monitor.Tomar(envio), std::nullopt);
        // Read once for each test. Arquivo dates the files from this instant and Avaliar measures
        // from it, so a slow run does not make the files older.
        agora = std::chrono::system_clock::now();
    }

    [[nodiscard]] std::string Em(const std::string& nome) const {
        return pasta.Caminho().string() + "/" + nome;
    }

    // A file written idade ago, as its modification time says.
    void Arquivo(const std::string& caminho, seconds idade, const std::string& conteudo = "x") const {
        // The write comes before utime, because writing sets the modification time to the present
        // and would undo the age.
        Plataforma::GravarArquivoAtomico(caminho, conteudo);
        // Whole seconds only: the fraction is dropped, so a file may look up to a second older
        // than asked. This is why ages are compared with a margin of 5 seconds further down.
        const auto quando = std::chrono::system_clock::to_time_t(agora - idade);
        const utimbuf tempos{quando, quando};
        // ASSERT leaves only this helper, not the test that called it; it also requires the
        // function to return void.
        ASSERT_EQ(::utime(caminho.c_str(), &tempos), 0) << caminho;
    }

    // Runs the check with a certificate situation supplied by the caller, so most tests need no
    // PFX. Only the settings file, the folders and the limits then decide the result.
    [[nodiscard]] EstadoDoPrograma Avaliar(const SituacaoDoCertificado& certificado = CertificadoBom,
                                           const LimitesDoEstado& limites = {}) const {
        return AvaliarEstado(ini_, agora, Hoje, limites, certificado);
    }

    // Keeps the order in which the check lists its findings, so an expected list compares the
    // order as well as the causes.
    static std::vector<std::string> CausasDoNivel(const EstadoDoPrograma& e, NivelDoEstado nivel) {
        std::vector<std::string> causas;
        for (const Achado& a : e.achados) {
            if (a.nivel == nivel) {
                causas.push_back(a.causa);
            }
        }
        return causas;
    }

    // Declared before ini_, whose initial value is built from it. Members are destroyed in reverse
    // order, so the monitor's lock is dropped while the folder still exists.
    PastaTemporaria pasta;
    std::string ini_ = pasta.Caminho().string() + "/VirodizedOzureZ.ini";
    std::string envio, retorno, backup;
    std::chrono::system_clock::time_point agora;
    // The name given here is the one the check reports as the holder of the outbox.
    TravaDoMonitor monitor{"VirodizedOzureZ"};
};

} // namespace

namespace {
using T = EstadoDoProgramaTest;
// The preparation receives the fixture after SetUp has run, so it can add files, change the
// settings or let the monitor go. The expected causes are only those at the case's own level;
// findings at a lower level may exist beside them.
struct CasoDeNivel {
    const char* nome;
    std::function<void(EstadoDoProgramaTest&)> preparar;
    SituacaoDoCertificado certificado;
    NivelDoEstado nivel;
    std::vector<std::string> causas; // the findings at that level (none asked for OK)
};
// Makes GoogleTest name the case in its messages instead of printing the bytes of the struct.
void PrintTo(const CasoDeNivel& c, std::ostream* saida) {
    *saida << c.nome;
}

// The entries copy CertificadoBom and the other constants, which therefore have to be defined
// above this table: within one file, globals of this kind are initialised in the order they are
// written. The preparations only run later, one for each test.
const std::vector<CasoDeNivel> CasosDeNivel = {
    {"quieto, com uma transmissão de ontem",
     [](T& t) {
         // Twenty hours is recent enough to count as a transmission, and the content "x" is no
         // answer that could be read as a rejection.
         t.Arquivo(t.retorno + "/Z1-ret.xml", 20h);
         t.Arquivo(t.backup + "/Z1.xml", 20h);
     },
     CertificadoBom,
     NivelDoEstado::Ok,
     {}},
    {"arquivo recém-chegado",
     [](T& t) { t.Arquivo(t.envio + "/Z.xml", 30s); },
     CertificadoBom,
     NivelDoEstado::Ok,
     {}},
    {"arquivo esperando há mais de uma hora",
     [](T& t) { t.Arquivo(t.envio + "/Z.xml", 61min); },
     CertificadoBom,
     NivelDoEstado::Aviso,
     {"espera"}},
    {"assinado esperando há mais de uma hora",
     [](T& t) { t.Arquivo(t.envio + "/Assinado/Z.xml", 2h); },
     CertificadoBom,
     NivelDoEstado::Aviso,
     {"espera"}},
    {"resposta 303 da última hora",
     [](T& t) {
         // The answer has a code, a semicolon and a message on its first line, with details after
         // the line break.
         t.Arquivo(t.retorno + "/Z.err", 40min,
                   "303;Falha na Trasminss\xC3\xA3o para a SEFAZ.\r\nErro HTTP: 500");
     },
     CertificadoBom,
     NivelDoEstado::Aviso,
     {"erros"}},
    {"resposta de erro de três dias atrás",
     [](T& t) { t.Arquivo(t.retorno + "/Z.err", 72h, "302;x"); },
     CertificadoBom,
     NivelDoEstado::Ok,
     {}},
    {"resposta 303 seguida de um retorno do reenvio",
     [](T& t) {
         // The answer and the return share the name Z, and the return is 30 minutes newer. That
         // settles the error, so it no longer counts.
         t.Arquivo(t.retorno + "/Z.err", 40min, "303;Falha na Trasminss\xC3\xA3o para a SEFAZ.\r\nx");
         t.Arquivo(t.retorno + "/Z-ret.xml", 10min, RespostaProcessada);
         t.Arquivo(t.backup + "/Z.xml", 10min);
     },
     CertificadoBom,
     NivelDoEstado::Ok,
     {}},
    {"retorno mais antigo que a resposta de erro",
     [](T& t) {
         // The same pair in the opposite order: the error came 30 minutes after the return, so it
         // is the latest word on Z and still counts.
         t.Arquivo(t.retorno + "/Z-ret.xml", 40min, RespostaProcessada);
         t.Arquivo(t.retorno + "/Z.err", 10min, "302;x");
     },
     CertificadoBom,
     NivelDoEstado::Aviso,
     {"erros"}},
    {"retorno recente com situação de erro",
     [](T& t) {
         // A rejection arrives as an ordinary return with a copy in the backup folder, so only the
         // situation code inside it can raise the finding, under its own cause and not under
         // "erros".
         t.Arquivo(t.retorno + "/Z-ret.xml", 10min, RespostaRejeitada);
         t.Arquivo(t.backup + "/Z.xml", 10min);
     },
     CertificadoBom,
     NivelDoEstado::Aviso,
     {"rejeicao"}},
    {"retorno com situação de erro de três dias atrás",
     [](T& t) { t.Arquivo(t.retorno + "/Z-ret.xml", 72h, RespostaRejeitada); },
     CertificadoBom,
     NivelDoEstado::Ok,
     {}},
    {"arquivo esperando há mais de 24 horas",
     [](T& t) { t.Arquivo(t.envio + "/Z.xml", 25h); },
     CertificadoBom,
     NivelDoEstado::Critico,
     {"espera"}},
    {"certificado vence em 10 dias",
     [](T&) {},
     CertificadoAte({2026, 12, 26, 23, 59, 59}),
     NivelDoEstado::Aviso,
     {"certificado"}},
    {"certificado vencido",
     [](T&) {},
     CertificadoAte({2026, 12, 15, 23, 59, 59}),
     NivelDoEstado::Critico,
     {"certificado"}},
    {"certificado ilegível",
     [](T&) {},
     SituacaoDoCertificado{true, {}, "Certificado Digital n\xC3\xA3o encontrado!"},
     NivelDoEstado::Critico,
     {"certificado"}},
    {"nenhum certificado", [](T&) {}, SituacaoDoCertificado{}, NivelDoEstado::Aviso, {"certificado"}},
    {"nada transmitido há 6 dias com um arquivo esperando",
     [](T& t) {
         // Neither file would be critical alone: the waiting one is only 10 minutes old, and six
         // days without a transmission are fine when nothing waits, as the next case shows.
         // Together they mean that work is there and does not leave.
         t.Arquivo(t.retorno + "/Z1-ret.xml", 6 * 24h);
         t.Arquivo(t.envio + "/Z2.xml", 10min);
     },
     CertificadoBom,
     NivelDoEstado::Critico,
     {"transmissao"}},
    {"nada transmitido há 6 dias, nada esperando",
     [](T& t) { t.Arquivo(t.retorno + "/Z1-ret.xml", 6 * 24h); },
     CertificadoBom,
     NivelDoEstado::Ok,
     {}},
    {"um arquivo de backup recente conta como transmissão",
     [](T& t) {
         t.Arquivo(t.retorno + "/Z1-ret.xml", 6 * 24h);
         // The backup copy is the newest sign of a transmission, so the silence is one hour long
         // and not six days.
         t.Arquivo(t.backup + "/Z5.xml", 1h);
         t.Arquivo(t.envio + "/Z2.xml", 10min);
     },
     CertificadoBom,
     NivelDoEstado::Ok,
     {}},
    {"um arquivo de backup respondido com erro não conta, nem a resposta de status",
     [](T& t) {
         // The last transmission must stay six days old. The backup copy of Z5 is cancelled by the
         // error answer of the same name, and the answer to a status request is about no document.
         // If either counted, the silence would shrink to 3 hours or 1 hour and the critical
         // finding would go.
         t.Arquivo(t.retorno + "/Z1-ret.xml", 6 * 24h);
         t.Arquivo(t.backup + "/Z5.xml", 3h);
         t.Arquivo(t.retorno + "/Z5.err", 3h, "302;x");
         t.Arquivo(t.retorno + "/PDV-status-ret.xml", 1h);
         t.Arquivo(t.envio + "/Z2.xml", 10min);
     },
     CertificadoBom,
     NivelDoEstado::Critico,
     {"transmissao"}},
    {"pasta de retorno ausente, criável",
     [](T& t) { fs::remove(t.retorno); },
     CertificadoBom,
     NivelDoEstado::Aviso,
     {"pasta:retorno"}},
    {"pasta de retorno sem pai: criável com as de cima",
     [](T& t) {
         fs::remove(t.retorno);
         // Three levels are missing here, yet the finding stays a warning, because all of them can
         // still be created.
         ArquivoIni(t.ini_).GravarTexto("Monitor", "PastaRetorno", t.Em("falta/mais/retorno"));
     },
     CertificadoBom,
     NivelDoEstado::Aviso,
     {"pasta:retorno"}},
    // The monitor makes a missing folder with its parents; a regular file in their place stops it.
    {"pasta de retorno sob um arquivo",
     [](T& t) {
         fs::remove(t.retorno);
         // With a regular file as its parent, the folder cannot be created by anyone until that
         // file is moved.
         Plataforma::GravarArquivoAtomico(t.Em("arquivo"), "x");
         ArquivoIni(t.ini_).GravarTexto("Monitor", "PastaRetorno", t.Em("arquivo/retorno"));
     },
     CertificadoBom,
     NivelDoEstado::Critico,
     {"pasta:retorno"}},
    {"pasta de envio sob um arquivo: os assinados também não podem ser criados",
     [](T& t) {
         Plataforma::GravarArquivoAtomico(t.Em("arquivo"), "x");
         // Two findings come out of one setting, since the signed folder lies below the outbox;
         // the outbox is listed first. Nothing waits in either, so the monitor, which still holds
         // the old outbox, adds no finding.
         ArquivoIni(t.ini_).GravarTexto("Monitor", "PastaEnvio", t.Em("arquivo/envio"));
     },
     CertificadoBom,
     NivelDoEstado::Critico,
     {"pasta:envio", "pasta:assinados"}},
    {"endereço https", [](T&) {}, CertificadoBom, NivelDoEstado::Ok, {}},
    {"endereço http",
     [](T& t) { ArquivoIni(t.ini_).GravarTexto("URL", "SC-P", "http://recepcao.exemplo/Recepcao.asmx"); },
     CertificadoBom,
     NivelDoEstado::Aviso,
     {"endereco"}},
    {"endereço sem protocolo, enviado por http",
     [](T& t) { ArquivoIni(t.ini_).GravarTexto("URL", "SC-P", "recepcao.exemplo/Recepcao.asmx"); },
     CertificadoBom,
     NivelDoEstado::Aviso,
     {"endereco"}},
    {"homologação de SC pelo endereço padrão, que é http",
     [](T& t) { ArquivoIni(t.ini_).GravarTexto("CONFIG", "WSAmbiente", "H"); },
     CertificadoBom,
     NivelDoEstado::Aviso,
     {"endereco"}},
    {"endereço vazio",
     [](T& t) { ArquivoIni(t.ini_).GravarTexto("URL", "SC-P", ""); },
     CertificadoBom,
     NivelDoEstado::Critico,
     {"endereco"}},
    {"estado sem endereço",
     [](T& t) { ArquivoIni(t.ini_).GravarTexto("CONFIG", "WSUF", "PR"); },
     CertificadoBom,
     NivelDoEstado::Critico,
     {"endereco"}},
    {"estado fora da tabela",
     [](T& t) { ArquivoIni(t.ini_).GravarTexto("CONFIG", "WSUF", "XX"); },
     CertificadoBom,
     NivelDoEstado::Critico,
     {"endereco"}},
    {"endereço com outro protocolo",
     [](T& t) { ArquivoIni(t.ini_).GravarTexto("URL", "SC-P", "file:///etc/passwd"); },
     CertificadoBom,
     NivelDoEstado::Critico,
     {"endereco"}},
    {"senha gravada com outra chave",
     [](T& t) {
         ArquivoIni ini(t.ini_);
         // The check value stored beside the password was made with this other key, so it does not
         // match under the key in force. That is how the check can tell a wrong key from a merely
         // strange password.
         GravarSenha(ini, "Certificado", "Senha", "1234", "outra chave");
     },
     CertificadoBom,
     NivelDoEstado::Critico,
     {"senha"}},
    // Files that wait with nobody to take them never leave, however young they are.
    {"arquivo recém-chegado e nenhum monitor",
     [](T& t) {
         // At 30 seconds the file is far below the limit for waiting, so the level comes from the
         // missing monitor alone.
         t.monitor.Soltar();
         t.Arquivo(t.envio + "/Z.xml", 30s);
     },
     CertificadoBom,
     NivelDoEstado::Critico,
     {"monitor"}},
    {"assinado esperando e nenhum monitor",
     [](T& t) {
         // A signed file counts just as one in the outbox does: either is enough to need a
         // monitor.
         t.monitor.Soltar();
         t.Arquivo(t.envio + "/Assinado/Z.xml", 30s);
     },
     CertificadoBom,
     NivelDoEstado::Critico,
     {"monitor"}},
    {"nada esperando e nenhum monitor",
     [](T& t) {
         // Without waiting files a missing monitor raises nothing, so a shop that has closed the
         // program for the night stays OK.
         t.monitor.Soltar();
         t.Arquivo(t.retorno + "/Z1-ret.xml", 20h);
     },
     CertificadoBom,
     NivelDoEstado::Ok,
     {}},
    {"pasta de retorno é um arquivo",
     [](T& t) {
         // The empty folder has to be removed first, because the same path then becomes a regular
         // file. It exists, but it is no folder and none can be created there.
         fs::remove(t.retorno);
         t.Arquivo(t.retorno, 1h);
     },
     CertificadoBom,
     NivelDoEstado::Critico,
     {"pasta:retorno"}},
};

// Takes the folders and helpers from the fixture and the case from GoogleTest's parameter
// interface, which gives each case its own test with fresh folders and a fresh lock.
class NiveisDoEstado : public EstadoDoProgramaTest, public ::testing::WithParamInterface<CasoDeNivel> {};
} // namespace

TEST_P(NiveisDoEstado, CadaLimiteDaONivelQueLheCabe) {
    const CasoDeNivel& c = GetParam();
    c.preparar(*this);
    const EstadoDoPrograma e = Avaliar(c.certificado);
    // The whole report is printed on a mismatch, because a wrong level is usually explained by a
    // finding the case did not expect.
    EXPECT_EQ(e.nivel, c.nivel) << TextoDoEstado(e, {});
    // A healthy look still lists findings, all at the OK level, so the causes are compared only
    // for the other levels.
    if (c.nivel != NivelDoEstado::Ok) {
        EXPECT_EQ(CausasDoNivel(e, c.nivel), c.causas);
    }
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix. The word for the level has to agree with the level itself.
    EXPECT_EQ(TextoDoEstado(e, {}).rfind(std::string("BLOCOX ") + NomeDoNivel(c.nivel) + " - ", 0), 0U);
}
INSTANTIATE_TEST_SUITE_P(Casos, NiveisDoEstado, ::testing::ValuesIn(CasosDeNivel));

TEST_F(EstadoDoProgramaTest, PastaSemPermissaoDeGravacaoECritica) {
    // Root may write whatever the mode says, so the folder would pass as writable and the test
    // would fail for no fault of the check.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "a mode does not keep root out (blocox estado's test runs this as another user)";
    }
    // The folder can still be listed and entered; only writing is taken away, so the finding is
    // about permission and not about a missing folder.
    fs::permissions(retorno, fs::perms::owner_read | fs::perms::owner_exec);
    const EstadoDoPrograma e = Avaliar();
    // Given back before the expectations, so that the temporary folder can be cleaned up whatever
    // they find.
    fs::permissions(retorno, fs::perms::owner_all);
    EXPECT_EQ(e.nivel, NivelDoEstado::Critico);
    EXPECT_EQ(CausasDoNivel(e, NivelDoEstado::Critico), std::vector<std::string>{"pasta:retorno"});
}

TEST_F(EstadoDoProgramaTest, SemArquivoDeConfiguracoesEDesconhecido) {
    // Without settings there are no folders to look at, so the result is one UNKNOWN finding and
    // not a series of critical ones.
    fs::remove(ini_);
    const EstadoDoPrograma e = Avaliar();
    EXPECT_EQ(e.nivel, NivelDoEstado::Desconhecido);
    // The literals are cut before "es" because a hex escape takes every hex digit that follows:
    // the e would otherwise become part of \xB5. The same cut appears in other texts of this file.
    // The first line has no performance data here, since nothing was measured.
    EXPECT_EQ(TextoDoEstado(e, {}), "BLOCOX UNKNOWN - arquivo de configura\xC3\xA7\xC3\xB5"
                                    "es n\xC3\xA3o encontrado: " +
                                        ini_ + "\n" +
                                        "[UNKNOWN] arquivo de configura\xC3\xA7\xC3\xB5"
                                        "es n\xC3\xA3o encontrado: " +
                                        ini_ + "\n");
    const auto j = nlohmann::json::parse(JsonDoEstado(e, {}));
    EXPECT_EQ(j["nivel"], "UNKNOWN");
    // The number follows the usual exit codes of monitoring plugins: 0 OK, 1 WARNING, 2 CRITICAL,
    // 3 UNKNOWN.
    EXPECT_EQ(j["status"], 3);
}

// The facts themselves, and the same facts in the plugin's text, its performance data and the JSON.
TEST_F(EstadoDoProgramaTest, OsFatosNoTextoNosDadosDeDesempenhoENoJson) {
    // The files are chosen so that each number below has one source: A and B wait in the outbox, C
    // waits signed, and A with its 2 hours is the oldest. The two files of 30 hours would change
    // both the count and the level if they were taken as waiting.
    Arquivo(envio + "/A.xml", 2h);
    Arquivo(envio + "/B.xml", 10min);
    Arquivo(envio + "/nao-xml.txt", 30h); // not a waiting file
    Arquivo(envio + "/.oculto.xml", 30h); // hidden: not a waiting file
    Arquivo(envio + "/Assinado/C.xml", 50min);
    // One error lies outside the week, one inside the week but outside the last day, and two
    // inside the last day. This gives 3 for the week and 2 recent ones, with Z3 the latest.
    Arquivo(retorno + "/Z0.err", 8 * 24h, "302;velho");
    Arquivo(retorno + "/Z1.err", 5 * 24h, "302;Assinatura digital n\xC3\xA3o realizada");
    Arquivo(retorno + "/Z2.err", 3h, "301;Sem Certificado digital configurado");
    Arquivo(retorno + "/Z3.err", 20min, "303;Falha na Trasminss\xC3\xA3o para a SEFAZ.\r\nErro HTTP: 500");
    Arquivo(retorno + "/Z9-ret.xml", 26h);
    Arquivo(backup + "/Z9.xml", 26h);
    // From 16 to 30 December there are 14 days, within the warning limit and not yet critical.
    const EstadoDoPrograma e = Avaliar(CertificadoAte({2026, 12, 30, 23, 59, 59}));

    EXPECT_EQ(e.nivel, NivelDoEstado::Aviso);
    EXPECT_EQ(e.aguardandoEnvio, 2U);
    EXPECT_EQ(e.aguardandoAssinados, 1U);
    // ASSERT is needed before an optional is read: going on with an empty one would be undefined
    // behaviour, not a failed check.
    ASSERT_TRUE(e.esperaMaisAntiga);
    EXPECT_NEAR(static_cast<double>(e.esperaMaisAntiga->count()), 7200.0, 5.0);
    EXPECT_EQ(e.errosRecentes, 2U);
    EXPECT_EQ(e.errosDaSemana, 3U);
    ASSERT_TRUE(e.ultimoErro);
    EXPECT_EQ(e.ultimoErro->arquivo, "Z3.err");
    EXPECT_EQ(e.ultimoErro->codigo, "303");
    // Only the text before the line break is kept, without the carriage return, so the report
    // stays at one line per finding.
    EXPECT_EQ(e.ultimoErro->primeiraLinha, "303;Falha na Trasminss\xC3\xA3o para a SEFAZ.");
    ASSERT_TRUE(e.ultimaTransmissao);
    // Both sides are cut to whole seconds, since the file's time was set with that precision.
    EXPECT_EQ(std::chrono::system_clock::to_time_t(*e.ultimaTransmissao),
              std::chrono::system_clock::to_time_t(agora - 26h));
    ASSERT_TRUE(e.diasDoCertificado);
    EXPECT_EQ(*e.diasDoCertificado, 14);
    // The errors and the transmission of 26 hours ago do not disturb the order, which is fixed by
    // the check and not by the age of what it found.
    EXPECT_EQ(CausasDoNivel(e, NivelDoEstado::Aviso),
              (std::vector<std::string>{"espera", "erros", "certificado"}));

    const std::string texto = TextoDoEstado(e, {});
    // Monitoring systems read the summary up to the bar and the measurements after it.
    const std::string primeira = texto.substr(0, texto.find('\n'));
    // Each measurement is value;warning;critical;minimum;maximum. A plain limit alerts above it,
    // so 9 means from 10 on; a limit ending in a colon alerts below it, so 31: warns at 30 days or
    // fewer. The number of seconds is taken from the result because it may differ by one from
    // 7200.
    EXPECT_EQ(primeira.substr(primeira.find(" | ")),
              " | envio=2;;;0 assinados=1;;;0 espera=" + std::to_string(e.esperaMaisAntiga->count()) +
                  "s;3600;86400;0 erros_recentes=2;0;;0 erros_7d=3;;;0 rejeicoes=0;0;;0 "
                  "certificado_dias=14;31:;0: "
                  "reducoesz_pendentes=0;9;15;0;20 reducaoz_dias=0;9;15;0;20 estoques_pendentes=0;2;3;0;5");
    // One line per finding after the first.
    EXPECT_EQ(static_cast<std::size_t>(std::count(texto.begin(), texto.end(), '\n')), 1 + e.achados.size());
    // The count covers both folders, 2 + 1, and the path named is that of the oldest file among
    // them, not of the first one listed.
    EXPECT_NE(
        texto.find("[WARNING] 3 arquivos aguardando (envio: 2, assinados: 1), o mais antigo h\xC3\xA1 2 h: " +
                   envio + "/A.xml"),
        std::string::npos)
        << texto;

    const auto j = nlohmann::json::parse(JsonDoEstado(e, {}));
    EXPECT_EQ(j["nivel"], "WARNING");
    EXPECT_EQ(j["status"], 1);
    EXPECT_EQ(j["resumo"], e.resumo);
    EXPECT_EQ(j["aguardando"]["envio"], 2);
    EXPECT_EQ(j["aguardando"]["assinados"], 1);
    // Compared with the result and not with 7200, so that text and JSON are held to the very same
    // measurement.
    EXPECT_EQ(j["aguardando"]["esperaMaisAntigaSegundos"], e.esperaMaisAntiga->count());
    EXPECT_EQ(j["erros"]["recentes"], 2);
    EXPECT_EQ(j["erros"]["ultimos7Dias"], 3);
    EXPECT_EQ(j["erros"]["maisRecente"]["codigo"], "303");
    EXPECT_EQ(j["erros"]["maisRecente"]["primeiraLinha"], e.ultimoErro->primeiraLinha);
    // Only the type is checked, because the value follows the clock of the run.
    EXPECT_TRUE(j["ultimaTransmissao"].is_string());
    EXPECT_EQ(j["certificado"]["validade"], "2026-12-30");
    EXPECT_EQ(j["certificado"]["diasRestantes"], 14);
    // The four are outbox, signed, return and backup: the signed folder is reported although the
    // settings do not name it.
    ASSERT_EQ(j["pastas"].size(), 4U);
    for (const auto& p : j["pastas"]) {
        EXPECT_TRUE(p["existe"].get<bool>());
        EXPECT_TRUE(p["gravavel"].get<bool>());
    }
    EXPECT_EQ(j["achados"].size(), e.achados.size());
}

TEST_F(EstadoDoProgramaTest, RejeicoesSaoNomeadasNoTextoNoJsonENosDadosDeDesempenho) {
    // Three returns are from the last day and two of them are rejections; Z5 is processed and must
    // not be listed. The different ages of Z4 and E2 fix the order of the list.
    Arquivo(retorno + "/Z4-ret.xml", 20min, RespostaRejeitada);
    Arquivo(retorno + "/E2-ret.xml", 5min, RespostaRejeitada);
    Arquivo(retorno + "/Z5-ret.xml", 5min, RespostaProcessada);
    Arquivo(retorno + "/PDV-status-ret.xml", 5min); // not read: a status answer is no document's
    Arquivo(backup + "/Z4.xml", 20min);
    const EstadoDoPrograma e = Avaliar();
    EXPECT_EQ(e.nivel, NivelDoEstado::Aviso);
    ASSERT_EQ(e.rejeicoes.size(), 2U);
    EXPECT_EQ(e.rejeicoes[0].arquivo, "E2-ret.xml"); // newest first
    EXPECT_EQ(e.rejeicoes[1].arquivo, "Z4-ret.xml");
    // The situation joins the code and its description from the answer; the message is kept apart
    // and may be shown after it.
    EXPECT_EQ(e.rejeicoes[1].situacao, "2 - Erro");
    EXPECT_EQ(e.rejeicoes[1].mensagem, "Assinatura inv\xC3\xA1lida");

    // Both rejections go into one finding, so the number of findings does not grow with the number
    // of rejected files.
    const std::string achado =
        "2 arquivos rejeitados pela SEFAZ nas \xC3\xBAltimas 24 h: E2-ret.xml (2 - Erro: "
        "Assinatura inv\xC3\xA1lida); Z4-ret.xml (2 - Erro: Assinatura inv\xC3\xA1lida)";
    EXPECT_EQ(CausasDoNivel(e, NivelDoEstado::Aviso), std::vector<std::string>{"rejeicao"});
    const std::string texto = TextoDoEstado(e, {});
    // With a single finding at the warning level, its text is also the summary, followed directly
    // by the performance data.
    EXPECT_EQ(texto.rfind("BLOCOX WARNING - " + achado + " | ", 0), 0U) << texto;
    EXPECT_NE(texto.find(" rejeicoes=2;0;;0"), std::string::npos) << texto;
    EXPECT_NE(texto.find("\n[WARNING] " + achado + "\n"), std::string::npos) << texto;

    const auto j = nlohmann::json::parse(JsonDoEstado(e, {}));
    ASSERT_EQ(j["rejeicoes"].size(), 2U);
    EXPECT_EQ(j["rejeicoes"][1]["arquivo"], "Z4-ret.xml");
    EXPECT_EQ(j["rejeicoes"][1]["situacao"], "2 - Erro");
    EXPECT_EQ(j["rejeicoes"][1]["mensagem"], "Assinatura inv\xC3\xA1lida");
    EXPECT_TRUE(j["rejeicoes"][1]["hora"].is_string());

    // Sent again and processed: no longer a rejection.
    Arquivo(retorno + "/Z4-ret.xml", 1min, RespostaProcessada);
    // The new answer replaces the old one under the same name, so the rejection disappears from
    // the folder itself and no memory of it has to be cleared.
    Arquivo(retorno + "/E2-ret.xml", 1min, RespostaProcessada);
    EXPECT_EQ(Avaliar().nivel, NivelDoEstado::Ok);
}

// Who holds the outbox, in the finding, the JSON and the summary of a CRITICAL look.
TEST_F(EstadoDoProgramaTest, QuemMonitoraAPastaDeEnvioNoTextoENoJson) {
    // One young file is in place for both halves of the test: harmless while the lock is held,
    // critical once it is dropped.
    Arquivo(envio + "/Z.xml", 30s);
    const std::string pid = std::to_string(::getpid());
    EstadoDoPrograma e = Avaliar();
    EXPECT_EQ(e.nivel, NivelDoEstado::Ok) << TextoDoEstado(e, {});
    // The fixture took the lock in this very process, so the process number reported has to be the
    // test's own.
    EXPECT_EQ(e.monitor, (Plataforma::DonoDaTrava{::getpid(), "VirodizedOzureZ"}));
    const std::string monitorada =
        "Pasta de envio " + envio + " monitorada pelo processo " + pid + " (VirodizedOzureZ)";
    // Findings at the OK level appear without a level in brackets, so the sentence takes up the
    // whole line.
    EXPECT_NE(TextoDoEstado(e, {}).find("\n" + monitorada + "\n"), std::string::npos) << TextoDoEstado(e, {});
    auto j = nlohmann::json::parse(JsonDoEstado(e, {}));
    // The whole object is compared, so a key added to or dropped from it also fails. falha is
    // null, which says that asking for the holder worked.
    EXPECT_EQ(
        j["monitor"],
        (nlohmann::json{
            {"ativo", true}, {"pid", ::getpid()}, {"programa", "VirodizedOzureZ"}, {"falha", nullptr}}));
    const auto achado = std::find_if(j["achados"].begin(), j["achados"].end(),
                                     [](const nlohmann::json& a) { return a["causa"] == "monitor"; });
    // The iterator is read just below, so the test must stop here if the finding is absent.
    ASSERT_NE(achado, j["achados"].end());
    EXPECT_EQ((*achado)["nivel"], "OK");
    EXPECT_EQ((*achado)["texto"], monitorada);

    monitor.Soltar();
    e = Avaliar();
    EXPECT_EQ(e.nivel, NivelDoEstado::Critico);
    // Letting go leaves no owner behind: the check must not report the process that held the
    // outbox before.
    EXPECT_EQ(e.monitor, std::nullopt);
    const std::string semMonitor = "Nenhum monitor na pasta de envio " + envio + " com 1 arquivo aguardando";
    // The file has waited only 30 seconds, so the missing monitor is the one critical cause and
    // gives the whole summary.
    EXPECT_EQ(e.resumo, semMonitor);
    EXPECT_EQ(TextoDoEstado(e, {}).rfind("BLOCOX CRITICAL - " + semMonitor + " | ", 0), 0U);
    EXPECT_NE(TextoDoEstado(e, {}).find("\n[CRITICAL] " + semMonitor + "\n"), std::string::npos);
    j = nlohmann::json::parse(JsonDoEstado(e, {}));
    // The keys stay in place with null values, so a reader of the JSON can rely on their being
    // there.
    EXPECT_EQ(
        j["monitor"],
        (nlohmann::json{{"ativo", false}, {"pid", nullptr}, {"programa", nullptr}, {"falha", nullptr}}));
}

TEST_F(EstadoDoProgramaTest, LimitesDadosPeloFornecedor) {
    // The same file of 20 minutes is judged three times: above the critical limit of 15, then
    // between 10 and 30, then below both limits. Only the limits change between the looks.
    Arquivo(envio + "/Z.xml", 20min);
    LimitesDoEstado limites;
    limites.esperaAviso = 10min;
    limites.esperaCritico = 15min;
    EXPECT_EQ(Avaliar(CertificadoBom, limites).nivel, NivelDoEstado::Critico);
    limites.esperaCritico = 30min;
    EXPECT_EQ(Avaliar(CertificadoBom, limites).nivel, NivelDoEstado::Aviso);
    limites.esperaAviso = 30min;
    // With the wait no longer reported, the 381 days left on the good certificate fall under 400
    // and give the only warning.
    limites.diasDeCertificado = 400;
    const EstadoDoPrograma e = Avaliar(CertificadoBom, limites);
    EXPECT_EQ(CausasDoNivel(e, NivelDoEstado::Aviso), std::vector<std::string>{"certificado"});
}

// The address for the state and environment of the settings, read without writing the file: what
// the finding says and what the JSON holds.
TEST_F(EstadoDoProgramaTest, EnderecoDoServicoNoTextoENoJson) {
    struct Caso {
        // The key is written as section and name, "URL/SC-P", the form the finding shows to the
        // user. The JSON value is kept apart because a missing address is null there, not an empty
        // text.
        const char* caso;
        std::string ambiente, uf, url; // url: nothing written when empty
        std::string chave, achado;
        nlohmann::json urlNoJson;
    };
    const std::string http = "http://recepcao.exemplo/Recepcao.asmx";
    const std::string padraoH = "http://webservices.sathomologa.sef.sc.gov.br/wsDfeSiv/Recepcao.asmx";
    const std::string semTls =
        " - o documento \xC3\xA9 enviado sem criptografia e sem o certificado digital do cliente.";
    // The order matters, since the cases share one settings file. The first relies on the https
    // address written by SetUp and the second overwrites it for good; the others use keys of their
    // own.
    const Caso casos[] = {
        {"https", "P", "SC", "", "URL/SC-P", "Endere\xC3\xA7o do servi\xC3\xA7o (URL/SC-P): " + UrlSegura,
         UrlSegura},
        {"http", "P", "SC", http, "URL/SC-P",
         "[WARNING] Endere\xC3\xA7o sem TLS (URL/SC-P): " + http + semTls, http},
        {"SC-H by default", "H", "SC", "", "URL/SC-H",
         "[WARNING] Endere\xC3\xA7o sem TLS (URL/SC-H): " + padraoH + semTls, padraoH},
        {"none", "P", "SP", "", "URL/SP-P",
         "[CRITICAL] Sem endere\xC3\xA7o do servi\xC3\xA7o para SP em Produ\xC3\xA7\xC3\xA3o: grave "
         "URL/SP-P no "
         "arquivo de configura\xC3\xA7\xC3\xB5"
         "es.",
         nullptr},
        {"file", "H", "SP", "file:///etc/passwd", "URL/SP-H",
         "[CRITICAL] Endere\xC3\xA7o do servi\xC3\xA7o (URL/SP-H) com protocolo \"file\" recusado, "
         "s\xC3\xB3 http "
         "e https s\xC3\xA3o aceitos: file:///etc/passwd",
         "file:///etc/passwd"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caso);
        {
            // The inner block ends the life of this ArquivoIni before the file's bytes are taken
            // for comparison.
            ArquivoIni ini(ini_);
            ini.GravarTexto("CONFIG", "WSAmbiente", c.ambiente);
            ini.GravarTexto("CONFIG", "WSUF", c.uf);
            if (!c.url.empty()) {
                // Dropping the first four characters, "URL/", leaves the key's name within the
                // section: "URL/SC-P" gives "SC-P".
                ini.GravarTexto("URL", c.chave.substr(4), c.url);
            }
        }
        const std::string antes = Plataforma::LerArquivo(ini_);
        const EstadoDoPrograma e = Avaliar();
        // The address for SC in homologation comes from a built-in default; using it must not save
        // it to the file.
        EXPECT_EQ(Plataforma::LerArquivo(ini_), antes) << "a look writes nothing";
        EXPECT_EQ(e.chaveDoEndereco, c.chave);
        const std::string texto = TextoDoEstado(e, {});
        // A good address has no level in brackets and the others carry theirs inside the expected
        // text, so a single search for a whole line serves every case.
        EXPECT_NE(texto.find("\n" + c.achado + "\n"), std::string::npos) << texto;
        const auto j = nlohmann::json::parse(JsonDoEstado(e, {}));
        EXPECT_EQ(j["endereco"]["chave"], c.chave);
        EXPECT_EQ(j["endereco"]["url"], c.urlNoJson);
    }
}

// A password the key in force cannot read is critical, and the rest of the look goes on.
TEST_F(EstadoDoProgramaTest, SenhaGravadaComOutraChaveECriticaEDizPorQue) {
    // The key in force is a setting of the whole process. Setting it here keeps the test
    // independent of what an earlier one may have chosen.
    DefinirChaveDeEmbaralhamentoDeSenha(std::nullopt);
    {
        ArquivoIni ini(ini_);
        GravarSenha(ini, "Proxy", "Senha", "do proxy", "outra chave");
    }
    // A second, milder trouble, to prove that the unreadable password does not cut the look short.
    Arquivo(envio + "/Z.xml", 2h);
    const EstadoDoPrograma e = Avaliar();
    EXPECT_EQ(e.nivel, NivelDoEstado::Critico);
    EXPECT_EQ(CausasDoNivel(e, NivelDoEstado::Critico), std::vector<std::string>{"senha"});
    EXPECT_EQ(CausasDoNivel(e, NivelDoEstado::Aviso), std::vector<std::string>{"espera"});
    // Only the critical finding makes the summary; the waiting file stays in the list. The text
    // names the section and the key, since the file holds two passwords.
    EXPECT_EQ(e.resumo, "A senha [Proxy] Senha do arquivo de configura\xC3\xA7\xC3\xB5"
                        "es foi gravada com outra chave de embaralhamento (BLOCOX_CHAVE_SENHA). Use a mesma "
                        "chave na janela e em todos os comandos, ou grave a senha de novo.");
    // All four folders were looked at in spite of the password.
    EXPECT_EQ(e.pastas.size(), 4U);
}

// The PFX of the settings is read with its password; a wrong one is told, never raised.
TEST_F(EstadoDoProgramaTest, CertificadoDoArquivoPfxLidoDasConfiguracoes) {
    DefinirChaveDeEmbaralhamentoDeSenha(std::nullopt);
    ArquivoIni ini(ini_);
    ini.GravarTexto("CONFIG", "Tipo", "OPENSSL");
    ini.GravarTexto("CONFIG", "Certificado", Pki("vence10.pfx"));
    // Saved with the key in force, the same one the reader uses. The next steps change either the
    // password or the key, one at a time, to keep the two failures apart.
    GravarSenha(ini, "Certificado", "Senha", "senha-teste", ChaveDeEmbaralhamentoDeSenha());
    const SituacaoDoCertificado s = LerSituacaoDoCertificado(ini_);
    EXPECT_TRUE(s.configurado);
    EXPECT_FALSE(s.validade.vazia()) << s.falha;
    EXPECT_EQ(s.falha, "");

    GravarSenha(ini, "Certificado", "Senha", "errada", ChaveDeEmbaralhamentoDeSenha());
    const SituacaoDoCertificado errada = LerSituacaoDoCertificado(ini_);
    // An empty validity together with a failure text is how an unreadable certificate is reported;
    // no exception reaches the caller.
    EXPECT_TRUE(errada.validade.vazia());
    EXPECT_NE(errada.falha.find("Provavelmente a senha est\xC3\xA1 errada"), std::string::npos)
        << errada.falha;

    // The right password under another key: the PFX is not tried with what it would read back as.
    GravarSenha(ini, "Certificado", "Senha", "senha-teste", "outra chave");
    const SituacaoDoCertificado outraChave = LerSituacaoDoCertificado(ini_);
    EXPECT_TRUE(outraChave.validade.vazia());
    // The message about the key must come first. Trying the PFX with the garbled password would
    // blame the password, which is in fact correct.
    EXPECT_EQ(outraChave.falha.rfind("A senha [Certificado] Senha do arquivo de configura\xC3\xA7\xC3\xB5"
                                     "es foi gravada com outra chave",
                                     0),
              0U)
        << outraChave.falha;

    ini.GravarTexto("CONFIG", "Certificado", "");
    // With no certificate named, the password is not looked at either: the one saved under the
    // other key is still in the file and causes no failure.
    EXPECT_FALSE(LerSituacaoDoCertificado(ini_).configurado);
}

TEST_F(EstadoDoProgramaTest, AvisoCriticoUmaVezPorDiaPorCausaECertificadoLidoUmaVezPorHora) {
    // Counts how often the watcher asks for the certificate. The function given below stands in
    // for reading the PFX, which lets the hourly limit be seen from outside.
    int leituras = 0;
    VigiaDoEstado vigia(ini_, {}, [&leituras] {
        ++leituras;
        return CertificadoBom;
    });
    // Past the critical limit of 24 hours at every look of this test, so any silence later comes
    // from the notice having been given already.
    Arquivo(envio + "/Z.xml", 25h);
    const auto r1 = vigia.Conferir(agora, Hoje);
    EXPECT_EQ(r1.nivel, NivelDoEstado::Critico);
    EXPECT_EQ(r1.resumo.rfind("BLOCOX CRITICAL - 1 arquivo aguardando", 0), 0U) << r1.resumo;
    ASSERT_EQ(r1.avisos.size(), 1U);
    EXPECT_EQ(r1.avisos[0].rfind("Situa\xC3\xA7\xC3\xA3o cr\xC3\xADtica: 1 arquivo aguardando", 0), 0U);
    // Being due depends only on the time since the last look. The times are passed in, so the test
    // needs no waiting.
    EXPECT_FALSE(vigia.Devido(agora + 10s));
    EXPECT_TRUE(vigia.Devido(agora + VigiaDoEstado::IntervaloEntreOlhadas));

    // Same day: said already. A new cause the same day is said once.
    EXPECT_TRUE(vigia.Conferir(agora + 1min, Hoje).avisos.empty());
    // The new cause is built in the settings while the watcher lives: the backup folder is now
    // named below a regular file and cannot be created.
    fs::remove(backup);
    Plataforma::GravarArquivoAtomico(Em("arquivo"), "x");
    ArquivoIni(ini_).GravarTexto("Monitor", "PastaBackup", Em("arquivo/Enviados"));
    const auto r2 = vigia.Conferir(agora + 2min, Hoje);
    // One notice, not two: the waiting file is still critical but was announced in the first look,
    // and each cause is remembered on its own.
    ASSERT_EQ(r2.avisos.size(), 1U);
    EXPECT_NE(r2.avisos[0].find("Pasta de backup"), std::string::npos);
    EXPECT_TRUE(vigia.Conferir(agora + 3min, Hoje).avisos.empty());
    // The next day both are said again.
    EXPECT_EQ(vigia.Conferir(agora + 4min, DataHora{2026, 12, 17, 0, 0, 1}).avisos.size(), 2U);
    // Five looks fell within the first hour and shared one reading of the certificate.
    EXPECT_EQ(leituras, 1);

    // The same date as the look before, so both causes count as said; only the certificate's hour
    // has run out, and it is read a second time.
    const DataHora amanha{2026, 12, 17, 1, 0, 0};
    EXPECT_TRUE(vigia.Conferir(agora + 61min, amanha).avisos.empty());
    EXPECT_EQ(leituras, 2);
    // Drops the kept reading, so the next look asks again after a single minute.
    vigia.EsquecerCertificado();
    vigia.Conferir(agora + 62min, amanha);
    EXPECT_EQ(leituras, 3);
}

// A running program looks every 30 s and reads the settings file only when it is not the one read
// before: a file changed in place (same size, another outbox), removed, or written anew is followed
// at the next look.
TEST_F(EstadoDoProgramaTest, AVigiaSegueOArquivoDeConfiguracoesQueMudou) {
    VigiaDoEstado vigia(ini_, {}, [] { return CertificadoBom; });
    EXPECT_EQ(vigia.Conferir(agora, Hoje).nivel, NivelDoEstado::Ok);
    // Nothing changed between these two looks, so the second must give the same answer from what
    // was read before.
    EXPECT_EQ(vigia.Conferir(agora + 30s, Hoje).nivel, NivelDoEstado::Ok);

    // The name has as many letters as "envio", so the settings file keeps its size and a watcher
    // that compared only sizes would miss the change.
    const std::string outra = Em("envia");
    fs::create_directories(outra + "/Assinado");
    Arquivo(outra + "/Z.xml", 25h);
    std::string texto = LerArquivoTeste(ini_);
    const auto onde = texto.find(envio);
    // Without this stop, a path not found in the file would make replace throw instead of failing
    // the check clearly.
    ASSERT_NE(onde, std::string::npos);
    texto.replace(onde, envio.size(), outra);
    {
        // Written over in place, as an editor might: the same size, the same file.
        std::ofstream arquivo(ini_, std::ios::binary | std::ios::in | std::ios::out);
        // Opening for both reading and writing does not truncate the file, so the text goes over
        // the old bytes. The block then closes the stream, which flushes it before the next look.
        arquivo.write(texto.data(), static_cast<std::streamsize>(texto.size()));
    }
    const auto r1 = vigia.Conferir(agora + 60s, Hoje);
    EXPECT_EQ(r1.nivel, NivelDoEstado::Critico);
    // The path proves that the new outbox was searched: the old one is empty.
    EXPECT_NE(r1.resumo.find(outra + "/Z.xml"), std::string::npos) << r1.resumo;

    // Settings that were read before must not hide the missing file; the watcher has to say
    // UNKNOWN and not repeat its last result.
    fs::rename(ini_, ini_ + ".fora");
    EXPECT_EQ(vigia.Conferir(agora + 90s, Hoje).nivel, NivelDoEstado::Desconhecido);
    fs::rename(ini_ + ".fora", ini_);
    // Saving through ArquivoIni is the third way of changing the file, after writing in place and
    // removing it.
    ArquivoIni(ini_).GravarTexto("Monitor", "PastaEnvio", envio);
    EXPECT_EQ(vigia.Conferir(agora + 120s, Hoje).nivel, NivelDoEstado::Ok);
}

// Units are cut and not rounded, so 3599 seconds are 59 minutes. Hours run up to 47 and give way
// to days at 48; a part equal to zero is left out; a negative duration, as from a file dated in
// the future, counts as zero.
TEST(DuracaoLegivel, ComoUmaPessoaLe) {
    struct Caso {
        seconds duracao;
        const char* texto;
    };
    for (const Caso& c : std::vector<Caso>{{0s, "0 s"},
                                           {59s, "59 s"},
                                           {60s, "1 min"},
                                           {3599s, "59 min"},
                                           {3600s, "1 h"},
                                           {3600s + 5min, "1 h 5 min"},
                                           {47h + 59min, "47 h 59 min"},
                                           {48h, "2 dias"},
                                           {-5s, "0 s"}}) {
        EXPECT_EQ(DuracaoLegivel(c.duracao), c.texto) << c.duracao.count();
    }
}

namespace {

// The root element decides the kind of document, not the file's name. The remaining content is
// only filler.
const std::string ReducaoZPendente = "<ReducaoZ Versao=\"2.0\"><Mensagem>z</Mensagem></ReducaoZ>";
const std::string EstoquePendente = "<Estoque Versao=\"2.0\"><Mensagem>e</Mensagem></Estoque>";

// Also finds causes at the OK level, which the limit tests need. A missing cause fails the test by
// itself and returns a level that none of the callers expects.
NivelDoEstado NivelDaCausa(const EstadoDoPrograma& e, const std::string& causa) {
    for (const Achado& a : e.achados) {
        if (a.causa == causa) {
            return a.nivel;
        }
    }
    ADD_FAILURE() << "sem o achado " << causa;
    return NivelDoEstado::Desconhecido;
}

} // namespace

// The authority's limits: 20 pending Reducao Z, 5 pending Estoque, 20 days for a Reducao Z;
// WARNING from half of each, CRITICAL from 80%.
TEST_F(EstadoDoProgramaTest, ReducoesZPendentesContraOLimiteDaAutoridade) {
    struct Caso {
        // The table sits on both sides of each boundary: half of 20 is 10, so 9 is still OK, and
        // 80% is 16. At 20 the text adds that the limit has been reached, with no level above
        // critical.
        std::size_t pendentes;
        NivelDoEstado nivel;
        const char* texto;
    };
    for (const Caso& c : {Caso{9, NivelDoEstado::Ok,
                               "9 Redu\xC3\xA7\xC3\xB5"
                               "es Z pendentes (limite 20)"},
                          Caso{10, NivelDoEstado::Aviso,
                               "10 Redu\xC3\xA7\xC3\xB5"
                               "es Z pendentes (limite 20)"},
                          Caso{16, NivelDoEstado::Critico,
                               "16 Redu\xC3\xA7\xC3\xB5"
                               "es Z pendentes (limite 20)"},
                          Caso{20, NivelDoEstado::Critico,
                               "20 Redu\xC3\xA7\xC3\xB5"
                               "es Z pendentes (limite 20, atingido)"}}) {
        SCOPED_TRACE(c.pendentes);
        // Emptied for each case, so the files of the previous count are not added to this one.
        // Only the named causes are checked afterwards, not the overall level.
        fs::remove_all(envio);
        fs::create_directories(envio + "/Assinado");
        // Some wait in the outbox, some signed; a status request and a file of neither kind are no
        // document.
        for (std::size_t i = 0; i < c.pendentes; ++i) {
            // Even numbers wait in the outbox and odd ones signed: of 9 files, 5 and 4. The names
            // differ, so none is taken for a second copy of another.
            Arquivo((i % 2 == 0 ? envio : envio + "/Assinado") + "/Z" + std::to_string(i) + ".xml", 10s,
                    ReducaoZPendente);
        }
        // The content is that of a true document, so only the name can keep it out of the count.
        Arquivo(envio + "/p-status.xml", 10s, ReducaoZPendente);
        Arquivo(envio + "/lixo.xml", 10s, "<Outro/>");
        const EstadoDoPrograma e = Avaliar();
        EXPECT_EQ(e.pendencias.reducoesZ, c.pendentes);
        EXPECT_EQ(NivelDaCausa(e, "pendentes:reducaoz"), c.nivel);
        EXPECT_EQ(NivelDaCausa(e, "pendentes:estoque"), NivelDoEstado::Ok);
        // At an age of 10 seconds the documents are far from the limit in days, which shows that
        // the number and the age are judged apart.
        EXPECT_EQ(NivelDaCausa(e, "pendentes:prazo"), NivelDoEstado::Ok);
        const std::string texto = TextoDoEstado(e, {});
        EXPECT_NE(texto.find(c.texto), std::string::npos) << texto;
        EXPECT_NE(texto.find(" reducoesz_pendentes=" + std::to_string(c.pendentes) + ";9;15;0;20"),
                  std::string::npos)
            << texto;
        const auto j = nlohmann::json::parse(JsonDoEstado(e, {}));
        EXPECT_EQ(j["pendentes"]["reducoesZ"], c.pendentes);
        EXPECT_EQ(j["pendentes"]["limiteReducoesZ"], 20);
    }
}

TEST_F(EstadoDoProgramaTest, EstoquesPendentesContraOLimiteDaAutoridade) {
    struct Caso {
        // Half of 5 is 2.5, so the warning starts at 3, and 80% is 4. With none pending the
        // finding is still present, at the OK level.
        std::size_t pendentes;
        NivelDoEstado nivel;
    };
    for (const Caso& c :
         {Caso{0, NivelDoEstado::Ok}, Caso{2, NivelDoEstado::Ok}, Caso{3, NivelDoEstado::Aviso},
          Caso{4, NivelDoEstado::Critico}, Caso{5, NivelDoEstado::Critico}}) {
        SCOPED_TRACE(c.pendentes);
        fs::remove_all(envio);
        fs::create_directories(envio + "/Assinado");
        for (std::size_t i = 0; i < c.pendentes; ++i) {
            Arquivo(envio + "/E" + std::to_string(i) + ".xml", 10s, EstoquePendente);
        }
        const EstadoDoPrograma e = Avaliar();
        EXPECT_EQ(e.pendencias.estoques, c.pendentes);
        EXPECT_EQ(e.pendencias.reducoesZ, 0U);
        EXPECT_EQ(NivelDaCausa(e, "pendentes:estoque"), c.nivel);
        // A warning limit of 2 and a critical limit of 3 alert above those numbers, which is the
        // same as from 3 and from 4 on.
        EXPECT_NE(
            TextoDoEstado(e, {}).find(" estoques_pendentes=" + std::to_string(c.pendentes) + ";2;3;0;5"),
            std::string::npos);
    }
}

TEST_F(EstadoDoProgramaTest, ReducaoZPendenteContraOPrazoDaAutoridade) {
    struct Caso {
        // For a limit of 20 days the warning starts at 10 and the critical level at 16. Whole days
        // count: 15 days and 1 hour is still 15, hence a warning.
        int dias;
        NivelDoEstado nivel;
    };
    for (const Caso& c : {Caso{9, NivelDoEstado::Ok}, Caso{10, NivelDoEstado::Aviso},
                          Caso{15, NivelDoEstado::Aviso}, Caso{16, NivelDoEstado::Critico},
                          Caso{19, NivelDoEstado::Critico}, Caso{20, NivelDoEstado::Critico}}) {
        SCOPED_TRACE(c.dias);
        fs::remove_all(envio);
        fs::create_directories(envio + "/Assinado");
        Arquivo(envio + "/Z-novo.xml", 1h, ReducaoZPendente);
        // The extra hour keeps the age safely within the intended day. The older document is in
        // the signed folder and the younger one in the outbox, so the search for the oldest must
        // cover both.
        Arquivo(envio + "/Assinado/Z-velho.xml", std::chrono::days(c.dias) + 1h, ReducaoZPendente);
        const EstadoDoPrograma e = Avaliar();
        EXPECT_EQ(NivelDaCausa(e, "pendentes:prazo"), c.nivel);
        EXPECT_EQ(NivelDaCausa(e, "pendentes:reducaoz"), NivelDoEstado::Ok);
        const std::string texto = TextoDoEstado(e, {});
        EXPECT_NE(texto.find("Redu\xC3\xA7\xC3\xA3o Z pendente mais antiga h\xC3\xA1 " +
                             std::to_string(c.dias) + " dias (prazo 20 dias): " + envio +
                             "/Assinado/Z-velho.xml"),
                  std::string::npos)
            << texto;
        EXPECT_NE(texto.find(" reducaoz_dias=" + std::to_string(c.dias) + ";9;15;0;20"), std::string::npos);
        const auto j = nlohmann::json::parse(JsonDoEstado(e, {}));
        // The JSON gives the full age in seconds, with the extra hour that the text drops.
        EXPECT_NEAR(j["pendentes"]["reducaoZMaisAntigaSegundos"].get<double>(),
                    static_cast<double>(std::chrono::seconds(std::chrono::days(c.dias) + 1h).count()), 5.0);
    }
}

// What the ledger holds counts too: a document whose latest attempt had no receipt is pending, from
// its first attempt without one, until one with a receipt; one answered with a receipt is not.
TEST_F(EstadoDoProgramaTest, PendentesDoLivroDoCaixa) {
    // The ledger takes its time from this variable, held by reference, so the attempts below can
    // be dated in the past by changing it between calls.
    std::chrono::system_clock::time_point quando = agora - std::chrono::days(12);
    LivroDoCaixa livro(ArquivoDoLivro(ini_), false, [&quando] { return quando; });
    RespostaBlocoX recebida;
    recebida.recibo = "R1";
    recebida.situacao = SituacaoProcessamento::Processado;
    RespostaBlocoX rejeitada;
    // A rejection has a receipt as well; what sets it apart from the answer above is the
    // situation.
    rejeitada.recibo = "R2";
    rejeitada.situacao = SituacaoProcessamento::Erro;
    // Opens an attempt and returns what the calls below need to close it. An attempt that is never
    // closed stays on record as being sent.
    const auto enviar = [&](const std::string& nome, const std::string& tipo) {
        return livro.ComecarEnvio(nome, tipo, "AB", 0, false);
    };
    // Z1: failed 12 days ago, unknown 11 days ago: pending since 12 days.
    livro.AnotarFalha(enviar("Z1.xml", "ReducaoZ"), ResultadoDoEnvio::Falha, "rede", "");
    quando += std::chrono::days(1);
    // The second failure, a day later, must not restart the count: the age still runs from the
    // first attempt.
    livro.AnotarFalha(enviar("Z1.xml", "ReducaoZ"), ResultadoDoEnvio::Incerto, "sem resposta", "");
    // Z2: rejected, then received: done.
    livro.AnotarResposta(enviar("Z2.xml", "ReducaoZ"), rejeitada, "");
    // The latest answer decides, so the earlier rejection of Z2 no longer counts.
    livro.AnotarResposta(enviar("Z2.xml", "ReducaoZ"), recebida, "");
    // Z3: received, then its name re-used by a document that was rejected: pending.
    quando = agora - std::chrono::days(2);
    livro.AnotarResposta(enviar("Z3.xml", "ReducaoZ"), recebida, "");
    // The order is the reverse of Z2: the processed answer came first, so the name ends up pending
    // again, for two days.
    livro.AnotarResposta(enviar("Z3.xml", "ReducaoZ"), rejeitada, "");
    // E1: an Estoque left "enviando" by a kill; E2 received.
    enviar("E1.xml", "Estoque");
    livro.AnotarResposta(enviar("E2.xml", "Estoque"), recebida, "");
    // Z1 waits again in the outbox (the point-of-sale software resent it): counted once.
    Arquivo(envio + "/Z1.xml", 1h, ReducaoZPendente);

    // The ledger is still open here, so the check has to read it beside its writer.
    const EstadoDoPrograma e = Avaliar();
    // Z1 and Z3. Z1 is found in both the ledger and the outbox and would make 3 if it were counted
    // twice.
    EXPECT_EQ(e.pendencias.reducoesZ, 2U);
    EXPECT_EQ(e.pendencias.estoques, 1U);
    ASSERT_TRUE(e.pendencias.idadeDaReducaoZ);
    // The file in the outbox is only an hour old, so the 12 days can come only from the ledger.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::days>(*e.pendencias.idadeDaReducaoZ).count(), 12);
    // The age comes from the ledger but the path from the folder, where the user can find the
    // document.
    EXPECT_EQ(e.pendencias.reducaoZMaisAntiga, envio + "/Z1.xml");
    EXPECT_EQ(NivelDaCausa(e, "pendentes:prazo"), NivelDoEstado::Aviso);
    EXPECT_TRUE(e.pendencias.falhaDoLivro.empty()) << e.pendencias.falhaDoLivro;
}

// A ledger that cannot be read is said; the folders still count.
TEST_F(EstadoDoProgramaTest, LivroIlegivelEDito) {
    // Plain text at the ledger's path, so opening it as a database fails although the file exists
    // and can be read.
    Plataforma::GravarArquivoAtomico(ArquivoDoLivro(ini_), "isto n\xC3\xA3o \xC3\xA9 um banco de dados");
    Arquivo(envio + "/Z.xml", 10s, ReducaoZPendente);
    const EstadoDoPrograma e = Avaliar();
    EXPECT_EQ(e.pendencias.reducoesZ, 1U);
    EXPECT_FALSE(e.pendencias.falhaDoLivro.empty());
    // A warning and not a critical finding: the count from the folders is still valid but may be
    // incomplete.
    EXPECT_EQ(NivelDaCausa(e, "livro"), NivelDoEstado::Aviso);
}

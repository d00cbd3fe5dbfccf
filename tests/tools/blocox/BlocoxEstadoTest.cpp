// blocox estado as a monitoring tool runs it: its exit status (0 OK, 1 WARNING, 2 CRITICAL,
// 3 UNKNOWN), its first line and its JSON, on real folders whose files carry real times, with the
// PFX certificate of the test PKI; and blocox modulos.
#include "ArquivoIni.h"
#include "ArquivosDeTeste.h"
#include "ChaveSenhaPadrao.h"
#include "DUZeDFeUtil.h"
#include "Excecoes.h"
#include "Juizes.h"
#include "PastaTemporaria.h"
#include "Processo.h"
#include "TokensDeTeste.h"
#include "TravaDoMonitor.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>
#include <utime.h>

namespace fs = std::filesystem;
using namespace apoio;
using namespace std::chrono_literals;

namespace {

// Public: the table of cases prepares the folders through it.
class BlocoxEstado : public ::testing::Test {
public:
    // Builds the healthy state the tests start from: empty outbox, one old finished file, a usable
    // certificate, an https address and a held monitor lock. It must be able to run again in the
    // same test, because the table of cases calls it once more before each case. Folders that
    // exist are accepted, the keys listed here are overwritten, and taking the lock again through
    // the same object must still give nullopt.
    void SetUp() override {
        raiz = pasta.Em("pdv");
        envio = raiz + "/envio";
        retorno = raiz + "/retorno";
        backup = raiz + "/Enviados";
        // The outbox has two waiting places, the folder itself and its Assinado subfolder. The
        // command counts them apart, as in "envio: 1, assinados: 0".
        for (const std::string& p : {envio, envio + "/Assinado", retorno, backup}) {
            fs::create_directories(p);
        }
        ArquivoIni ini(configuracoes);
        ini.GravarTexto("CONFIG", "Tipo", "OPENSSL");
        ini.GravarTexto("CONFIG", "Certificado", Pki("ecnpj.pfx"));
        // The file holds the hex of the scrambled password, not its text. The default key matches
        // what the child will use, since Estado removes BLOCOX_CHAVE_SENHA from its environment.
        ini.GravarTexto("Certificado", "Senha",
                        BinarioParaHex(EmbaralharComChave(SenhaPki, ChaveSenhaPadrao)));
        ini.GravarTexto("Monitor", "PastaEnvio", envio);
        ini.GravarTexto("Monitor", "PastaRetorno", retorno);
        ini.GravarTexto("Monitor", "PastaBackup", backup);
        // Santa Catarina in production, the defaults, has no address unless one is written.
        ini.GravarTexto("URL", "SC-P", "https://recepcao.exemplo/wsDfeSiv/Recepcao.asmx");
        // The return and its backup are three hours old and share the name Z0, so the baseline
        // shows a completed transmission and no error. The clean-up between cases spares this
        // return by name.
        Arquivo(retorno + "/Z0-ret.xml", 3h);
        Arquivo(backup + "/Z0.xml", 3h);
        // A monitor holds the outbox, as the window or blocox monitorar do while they run.
        ASSERT_EQ(monitor.Tomar(envio), std::nullopt);
    }

    // Creates a file and dates it back by idade, so a test can present a long wait without
    // waiting. It returns void because a failing ASSERT_EQ leaves the function with a plain
    // return.
    static void Arquivo(const std::string& caminho, std::chrono::seconds idade,
                        const std::string& conteudo = "x") {
        GravarArquivoTeste(caminho, conteudo);
        // The age is taken from the current time: 65min gives a time 3900 seconds ago. The command
        // runs a little later and sees a slightly greater age, which still reads "1 h 5 min"
        // unless almost a minute goes by.
        const auto quando = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - idade);
        // The two fields are the access and the modification time. Both get the same past moment.
        const utimbuf tempos{quando, quando};
        ASSERT_EQ(::utime(caminho.c_str(), &tempos), 0) << caminho;
    }

    struct Saida {
        int status = -1;
        std::string texto; // standard output
        std::string erro;  // standard error: nothing is expected there
    };
    // prefixo runs the command as someone else (setpriv) or with a variable added where a test
    // needs it.
    [[nodiscard]] Saida Estado(const std::vector<std::string>& opcoes = {},
                               const std::vector<std::string>& prefixo = {}) const {
        // Removing the variable keeps a key set in the developer's own environment from changing
        // how the stored password is read.
        std::vector<std::string> linha{"env", "-u", "BLOCOX_CHAVE_SENHA"};
        // The prefix has to come right after the options of env, which takes NAME=value pairs
        // first and then a command. Either form therefore fits here: a variable for the child, or
        // a setpriv call that runs the program in its turn.
        linha.insert(linha.end(), prefixo.begin(), prefixo.end());
        linha.insert(linha.end(), {BLOCOX_EXECUTAVEL, "estado", "--config", configuracoes});
        linha.insert(linha.end(), opcoes.begin(), opcoes.end());
        const SaidaDePrograma r = RodarPrograma(linha);
        return {r.status, r.padrao, r.erro};
    }

    // Members are initialized in this order, and configuracoes calls pasta, so pasta must stay
    // above it. Destruction goes the other way: the lock object goes first, while the folder
    // object still exists.
    PastaTemporaria pasta;
    std::string configuracoes = pasta.Em("VirodizedOzureZ.ini");
    std::string raiz, envio, retorno, backup;
    TravaDoMonitor monitor{"blocox monitorar"};
};

// Without a line break find gives npos, and the whole text is returned. An empty text gives an
// empty line.
std::string PrimeiraLinha(const std::string& texto) {
    return texto.substr(0, texto.find('\n'));
}

} // namespace

// Each case starts from the healthy state, changes it through preparar, runs the command once and
// compares the exit status and the start of the first line. Changing as little as possible per
// case matters, since a second problem could raise the level or take over the summary.
TEST_F(BlocoxEstado, CadaSituacaoComSeuStatusDeSaida) {
    struct Caso {
        const char* nome;
        std::function<void(BlocoxEstado&)> preparar;
        int status;
        // Compared as a prefix, so that what varies between runs, such as days left, temporary
        // paths or the figures after the bar, can be left off the end.
        const char* inicio; // of the first line
        // libp11 writes dlopen's complaint about a module it cannot load to standard error.
        bool erroDaBiblioteca = false;
    };
    // The order of the last cases counts. SetUp rewrites only its own keys, so a key added by a
    // case stays in the settings file for the cases after it, until the file itself is removed.
    const std::vector<Caso> casos = {
        {"quieto e saudável", [](BlocoxEstado&) {}, 0, "BLOCOX OK - Nenhum arquivo aguardando; "},
        {"um arquivo esperando há mais de uma hora",
         [](BlocoxEstado& t) { Arquivo(t.envio + "/Z1.xml", 65min); }, 1,
         "BLOCOX WARNING - 1 arquivo aguardando (envio: 1, assinados: 0), o mais antigo há 1 h 5 min: "},
        {"uma resposta 303 da última hora",
         [](BlocoxEstado& t) {
             // The code stands before the semicolon, and the first line ends at the CR LF. The
             // summary is expected to quote only that first line, so "Erro HTTP: 500" does not
             // appear in it.
             Arquivo(t.retorno + "/Z2.err", 10min,
                     "303;Falha na Trasminssão para a SEFAZ.\r\nErro HTTP: 500");
         },
         1,
         "BLOCOX WARNING - 1 resposta de erro nas últimas 24 h (7 dias: 1); a mais recente, Z2.err há 10 "
         "min: "
         "303;Falha na Trasminssão para a SEFAZ. |"},
        {"uma resposta 303 seguida do retorno do reenvio",
         [](BlocoxEstado& t) {
             // Error and return share the name Z2, and the return is newer, 10 minutes against 30.
             // The later success settles the earlier failure, so the state is OK although the .err
             // file is still there.
             Arquivo(t.retorno + "/Z2.err", 30min,
                     "303;Falha na Trasminssão para a SEFAZ.\r\nErro HTTP: 500");
             Arquivo(t.retorno + "/Z2-ret.xml", 10min,
                     "<Resposta Versao=\"1.0\"><Recibo>R</Recibo><SituacaoProcessamentoCodigo>1"
                     "</SituacaoProcessamentoCodigo></Resposta>");
         },
         0, "BLOCOX OK - Nenhum arquivo aguardando; "},
        {"um retorno com situação de erro",
         [](BlocoxEstado& t) {
             // No .err file exists here: the rejection is found inside the return itself, from
             // situation code 2. The summary joins the code, the description and the message as "2
             // - Erro: Assinatura inválida".
             Arquivo(t.retorno + "/Z4-ret.xml", 10min,
                     "<Resposta Versao=\"1.0\"><Recibo>R</Recibo><SituacaoProcessamentoCodigo>2"
                     "</SituacaoProcessamentoCodigo><SituacaoProcessamentoDescricao>Erro"
                     "</SituacaoProcessamentoDescricao><Mensagem>Assinatura inválida</Mensagem></Resposta>");
         },
         1,
         "BLOCOX WARNING - Arquivo rejeitado pela SEFAZ nas últimas 24 h: Z4-ret.xml (2 - Erro: Assinatura "
         "inválida) |"},
        {"um arquivo esperando há mais de 24 horas",
         [](BlocoxEstado& t) { Arquivo(t.envio + "/Z3.xml", 25h); }, 2,
         "BLOCOX CRITICAL - 1 arquivo aguardando"},
        {"certificado vencendo em 10 dias",
         [](BlocoxEstado& t) {
             // The expected text stops before the number of days, which depends on the moment of
             // the run.
             ArquivoIni(t.configuracoes).GravarTexto("CONFIG", "Certificado", Pki("vence10.pfx"));
         },
         1, "BLOCOX WARNING - Certificado digital vence em "},
        {"certificado vencido",
         [](BlocoxEstado& t) {
             ArquivoIni(t.configuracoes).GravarTexto("CONFIG", "Certificado", Pki("expirado.pfx"));
         },
         2, "BLOCOX CRITICAL - Certificado digital vencido em 30/06/2021"},
        // Every file would fail with a certificate that cannot be used.
        {"senha do certificado errada",
         [](BlocoxEstado& t) {
             // The wrong password is scrambled with the right key. It unscrambles properly and
             // fails only on opening the PFX, which keeps this case apart from the one about
             // another key.
             ArquivoIni(t.configuracoes)
                 .GravarTexto("Certificado", "Senha",
                              BinarioParaHex(EmbaralharComChave("errada", ChaveSenhaPadrao)));
         },
         2, "BLOCOX CRITICAL - Certificado digital ilegível: "},
        {"arquivo do certificado ausente",
         [](BlocoxEstado& t) {
             ArquivoIni(t.configuracoes).GravarTexto("CONFIG", "Certificado", t.pasta.Em("nao-existe.pfx"));
         },
         2, "BLOCOX CRITICAL - Certificado digital ilegível: "},
        {"módulo do token inacessível",
         [](BlocoxEstado& t) {
             // CAPICOM sends the search to a PKCS#11 module instead of a file. The module cannot
             // be loaded, so the serial number is never looked up and the expected text speaks of
             // the module.
             ArquivoIni ini(t.configuracoes);
             ini.GravarTexto("CONFIG", "Tipo", "CAPICOM");
             ini.GravarTexto("CONFIG", "Certificado", "0A0B0C");
             ini.GravarTexto("Certificado", "ModuloPKCS11", t.pasta.Em("nao-existe.so"));
         },
         2, "BLOCOX CRITICAL - Certificado digital ilegível: Não foi possível carregar o módulo PKCS#11: ",
         true},
        {"endereço http",
         [](BlocoxEstado& t) {
             ArquivoIni(t.configuracoes).GravarTexto("URL", "SC-P", "http://recepcao.exemplo/Recepcao.asmx");
         },
         1,
         "BLOCOX WARNING - Endereço sem TLS (URL/SC-P): http://recepcao.exemplo/Recepcao.asmx - o "
         "documento é "
         "enviado sem criptografia e sem o certificado digital do cliente. |"},
        {"sem endereço para o estado e o ambiente",
         [](BlocoxEstado& t) { ArquivoIni(t.configuracoes).GravarTexto("URL", "SC-P", ""); }, 2,
         "BLOCOX CRITICAL - Sem endereço do serviço para SC em Produção: grave URL/SC-P no arquivo de "
         "configurações. |"},
        {"senha gravada com outra chave",
         [](BlocoxEstado& t) {
             // The password itself stays as SetUp wrote it; only the check value beside it
             // disagrees. The command must then blame the key, not report an unreadable
             // certificate.
             ArquivoIni(t.configuracoes)
                 .GravarTexto("Certificado", "SenhaConferencia",
                              "1$00000000000000000000000000000000$"
                              "0000000000000000000000000000000000000000000000000000000000000000");
         },
         2,
         "BLOCOX CRITICAL - A senha [Certificado] Senha do arquivo de configurações foi gravada com outra "
         "chave de embaralhamento (BLOCOX_CHAVE_SENHA). Use a mesma chave na janela e em todos os "
         "comandos, ou grave a senha de novo. |"},
        {"sem arquivo de configurações", [](BlocoxEstado& t) { fs::remove(t.configuracoes); }, 3,
         "BLOCOX UNKNOWN - arquivo de configurações não encontrado: "},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The framework has already run this once before the test body. Running it per case
        // restores the settings the previous case changed and renews the ages of the Z0 files.
        SetUp();
        c.preparar(*this);
        const Saida s = Estado();
        EXPECT_EQ(s.status, c.status) << s.texto << s.erro;
        if (!c.erroDaBiblioteca) {
            EXPECT_EQ(s.erro, "");
        }
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // the line begins with the expected text.
        EXPECT_EQ(PrimeiraLinha(s.texto).rfind(c.inicio, 0), 0U) << s.texto;
        // Put back for the next case.
        for (const std::string& p : {envio, retorno}) {
            // Only the top level of the two folders is walked, and the Assinado subfolder is
            // passed over as it is not a regular file. The backup needs no clearing because no
            // case adds to it.
            for (const auto& e : fs::directory_iterator(p)) {
                if (e.is_regular_file() && e.path().filename() != "Z0-ret.xml") {
                    fs::remove(e.path());
                }
            }
        }
    }
}

// As root a folder's mode keeps nobody out, so the check then runs as the user nobody, as a
// monitoring agent's own user would.
TEST_F(BlocoxEstado, PastaDeRetornoSemPermissaoECritica) {
    std::vector<std::string> prefixo;
    if (::geteuid() == 0) {
        // Clearing the supplementary groups matters as much as changing the user: a group kept
        // from root could still open the folder.
        prefixo = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        fs::permissions(configuracoes, fs::perms::others_read, fs::perm_options::add);
        // Reaching a folder takes search permission on every folder above it, so the walk climbs
        // from raiz and stops below the root. The error_code form lets it go on past a folder
        // whose mode cannot be changed.
        for (fs::path p = raiz; p != p.root_path(); p = p.parent_path()) {
            std::error_code erro;
            fs::permissions(p, fs::perms::others_exec, fs::perm_options::add, erro);
        }
        // The other folders are opened fully, so that the return folder is the one the other user
        // cannot write to.
        for (const std::string& p : {envio, envio + "/Assinado", backup}) {
            fs::permissions(p, fs::perms::all);
        }
    }
    // Write permission is missing for the owner and for others alike, which covers both ways of
    // running: as the folder's owner, or as nobody after setpriv.
    fs::permissions(retorno, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                 fs::perms::others_exec);
    const Saida s = Estado({}, prefixo);
    // Given back before the fixture is destroyed, since an ordinary user cannot delete files from
    // a folder without write permission.
    fs::permissions(retorno, fs::perms::owner_all);
    EXPECT_EQ(s.status, 2) << s.texto;
    EXPECT_NE(s.texto.find("Pasta de retorno " + retorno + " não pode ser gravada"), std::string::npos)
        << s.texto;
}

// Runs the text and the JSON forms on the same files and expects the same verdict. The two hour
// wait and the recent 302 each call for a warning, and neither reaches the critical limit.
TEST_F(BlocoxEstado, JsonComOsMesmosFatos) {
    Arquivo(envio + "/A.xml", 2h);
    Arquivo(retorno + "/A0.err", 30min, "302;Assinatura digital não realizada");
    const Saida texto = Estado();
    const Saida s = Estado({"--json"});
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(texto.status, 1);
    nlohmann::json j;
    ASSERT_NO_THROW(j = nlohmann::json::parse(s.texto)) << s.texto;
    EXPECT_EQ(j["nivel"], "WARNING");
    EXPECT_EQ(j["status"], 1);
    // The JSON summary is the first line without its level at the front and without the figures
    // after " | ", so both ends are cut before comparing.
    EXPECT_EQ("BLOCOX WARNING - " + j["resumo"].get<std::string>(),
              PrimeiraLinha(texto.texto).substr(0, PrimeiraLinha(texto.texto).find(" | ")));
    EXPECT_EQ(j["aguardando"]["envio"], 1);
    EXPECT_EQ(j["erros"]["recentes"], 1);
    EXPECT_EQ(j["erros"]["maisRecente"]["codigo"], "302");
    EXPECT_EQ(j["erros"]["maisRecente"]["primeiraLinha"], "302;Assinatura digital não realizada");
    EXPECT_TRUE(j["ultimaTransmissao"].is_string());
    EXPECT_GT(j["certificado"]["diasRestantes"].get<int>(), 30);
    EXPECT_TRUE(j["certificado"]["falha"].is_null());
    // The same check through python's parser, as a monitoring script would read it.
    const std::string arquivo = pasta.Em("estado.json");
    GravarArquivoTeste(arquivo, s.texto);
    EXPECT_EQ(Executar({"python3", "-m", "json.tool", arquivo}).status, 0);
}

// Files that wait with no monitor on the outbox never leave, however young: CRITICAL, and who
// monitors it when one does, in the text and the JSON.
TEST_F(BlocoxEstado, ArquivosEsperandoSemMonitorECritico) {
    // One minute is far below the waiting limits, so a level other than OK can come only from the
    // missing monitor.
    Arquivo(envio + "/A.xml", 1min);
    // The lock is held by the fixture, inside this test process, so this is the pid the child must
    // report.
    const std::string pid = std::to_string(::getpid());
    Saida s = Estado();
    EXPECT_EQ(s.status, 0) << s.texto;
    EXPECT_NE(s.texto.find("\nPasta de envio " + envio + " monitorada pelo processo " + pid +
                           " (blocox monitorar)\n"),
              std::string::npos)
        << s.texto;

    monitor.Soltar();
    s = Estado();
    EXPECT_EQ(s.status, 2) << s.texto;
    EXPECT_EQ(PrimeiraLinha(s.texto).rfind("BLOCOX CRITICAL - Nenhum monitor na pasta de envio " + envio +
                                               " com 1 arquivo aguardando | ",
                                           0),
              0U)
        << s.texto;
    s = Estado({"--json"});
    EXPECT_EQ(s.status, 2);
    const auto j = nlohmann::json::parse(s.texto);
    EXPECT_EQ(j["monitor"]["ativo"], false);
    EXPECT_TRUE(j["monitor"]["pid"].is_null());

    // Nothing waiting: nobody is missed.
    fs::remove(envio + "/A.xml");
    // The lock is still released here. The missing monitor counts only together with a waiting
    // file.
    EXPECT_EQ(Estado().status, 0);

    // The monitor's own lock, looked at from another process.
    ASSERT_EQ(monitor.Tomar(envio), std::nullopt);
    Arquivo(envio + "/Assinado/A.xml", 1min);
    s = Estado({"--json"});
    EXPECT_EQ(s.status, 0) << s.texto;
    const auto comMonitor = nlohmann::json::parse(s.texto);
    EXPECT_EQ(comMonitor["monitor"]["ativo"], true);
    EXPECT_EQ(comMonitor["monitor"]["pid"], ::getpid());
    EXPECT_EQ(comMonitor["monitor"]["programa"], "blocox monitorar");
}

// The file is 20 minutes, or 1200 seconds, old. It is under the default limit, over a warning
// limit of 10m (600 seconds), and over a critical limit of 900, which without a unit means
// seconds.
TEST_F(BlocoxEstado, LimitesPorOpcaoEUsoErradoComoDesconhecido) {
    Arquivo(envio + "/A.xml", 20min);
    EXPECT_EQ(Estado().status, 0);
    EXPECT_EQ(Estado({"--espera-aviso", "10m"}).status, 1);
    EXPECT_EQ(Estado({"--espera-aviso", "10m", "--espera-critico", "900"}).status, 2);
    // The file is again within the default limits, so the warning comes from the certificate,
    // which has fewer than 4000 days left.
    EXPECT_EQ(Estado({"--certificado-dias", "4000"}).status, 1);
    // A misuse must give 3 and not 2, which a monitoring tool would take for CRITICAL. The reason
    // goes to standard output, on the first line, where such a tool reads it.
    const Saida errado = Estado({"--espera-aviso", "dez"});
    EXPECT_EQ(errado.status, 3);
    EXPECT_EQ(
        PrimeiraLinha(errado.texto).rfind("BLOCOX UNKNOWN - valor inválido para --espera-aviso: dez", 0), 0U)
        << errado.texto;
    EXPECT_EQ(Estado({"--desconhecida", "1"}).status, 3);
}

// No PIN is spent: with the certificate on a token, its expiry is read without a login.
TEST_F(BlocoxEstado, CertificadoNoTokenLidoSemLogin) {
    auto& tokens = TokensDeTeste::Instancia();
    ArquivoIni ini(configuracoes);
    ini.GravarTexto("CONFIG", "Tipo", "CAPICOM");
    ini.GravarTexto("CONFIG", "Certificado", SerieDoPem(Pki("ecnpj.pem")));
    // With a PIN stored, a login would be possible to attempt, so the count of zero below shows
    // that the command chose not to.
    ini.GravarTexto("Certificado", "Senha", BinarioParaHex(EmbaralharComChave("0000", ChaveSenhaPadrao)));
    ini.GravarTexto("Certificado", "ModuloPKCS11", TokensDeTeste::ModuloSpy());
    // pkcs11-spy keeps a few buffers after C_Finalize that the leak checker cannot name once it
    // is unloaded: leaks are not checked in this child.
    const Saida s = Estado({"--json"}, {"ASAN_OPTIONS=detect_leaks=0"});
    EXPECT_EQ(s.status, 0) << s.texto;
    EXPECT_GT(nlohmann::json::parse(s.texto)["certificado"]["diasRestantes"].get<int>(), 30);
    // At least one slot listing proves that the command went through the spy module. Without it,
    // zero logins would prove nothing.
    EXPECT_GE(tokens.ChamadasNoSpy("C_GetSlotList"), 1);
    EXPECT_EQ(tokens.ChamadasNoSpy("C_Login"), 0);

    // The same object is still open when the child reads the file, so the test relies on
    // GravarTexto reaching the disk at once. This serial number is on no token: the module loads,
    // but the search finds nothing.
    ini.GravarTexto("CONFIG", "Certificado", "0A0B0C");
    const Saida ausente = Estado({}, {"ASAN_OPTIONS=detect_leaks=0"});
    EXPECT_EQ(ausente.status, 2) << ausente.texto;
    EXPECT_NE(ausente.texto.find("Certificado digital ilegível: Certificado Digital não encontrado!"),
              std::string::npos)
        << ausente.texto;
}

TEST(BlocoxModulos, ListaOProxyEOsModulosDoP11Kit) {
    TokensDeTeste::Instancia();
    const PastaTemporaria pasta;
    const Resultado r = Executar({BLOCOX_EXECUTAVEL, "modulos"});
    ASSERT_EQ(r.status, 0) << r.saida;
    // Each line has three fields separated by tabs: the module, its description and where it was
    // found. The proxy for all registered modules must come first.
    EXPECT_EQ(r.saida.rfind("p11-kit-proxy.so\tTodos os módulos registrados no p11-kit\tp11-kit\n", 0), 0U)
        << r.saida;
    bool softhsm = false;
    std::size_t linha = 0;
    while (linha < r.saida.size()) {
        const std::size_t fim = r.saida.find('\n', linha);
        const std::string caminho = r.saida.substr(linha, r.saida.find('\t', linha) - linha);
        std::error_code erro;
        // Compares the files themselves, not their names, so a link or another spelling of the
        // path still matches. With the error_code form, a name that leads to no file counts as
        // different instead of throwing.
        softhsm = softhsm || fs::equivalent(caminho, TokensDeTeste::ModuloSoftHsm(), erro);
        linha = fim + 1;
    }
    EXPECT_TRUE(softhsm) << r.saida;
    EXPECT_NE(r.saida.find("p11-kit-trust"), std::string::npos) << r.saida;
}

// What a running program keeps from others: blocox monitorar, run as an ordinary user, is not
// dumpable (no core file, no other process of the user reading its memory), which shows in the
// ownership of the files of its /proc entry; the debugging switch leaves it dumpable.
#include "ApoioTransporte.h"
#include "ArquivoIni.h"
#include "DUZeDFeUtil.h"
#include "Processo.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The user the program runs as: "nobody" when the tests run as root (root's own processes are
// root's either way), else the tests' own user.
constexpr uid_t Ninguem = 65534;

std::string MensagemDaLinha(const std::string& linha) {
    const auto fim = linha.find(" - ");
    return fim == std::string::npos ? linha : linha.substr(fim + 3);
}

} // namespace

TEST(BlocoxSegredos, MonitorarNaoPodeSerDespejadoNemLidoPorOutroProcesso) {
    const bool root = geteuid() == 0;
    const uid_t usuario = root ? Ninguem : geteuid();
    struct Case {
        const char* caso;
        std::string ambiente;
        uid_t dono; // of /proc/PID/status while it runs
    };
    const Case casos[] = {
        {"sem permissão de despejo", "BLOCOX_PERMITIR_DUMP=0", 0},
        {"com a chave de depuração", "BLOCOX_PERMITIR_DUMP=1", usuario},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        PastaTemporaria pasta;
        // The program's user must reach its folders and settings.
        fs::permissions(pasta.Caminho(), fs::perms::all);
        const std::string configuracoes = pasta.Em("VirodizedOzureZ.ini");
        {
            ArquivoIni ini(configuracoes);
            ini.GravarTexto("CONFIG", "Tipo", "OPENSSL");
            ini.GravarTexto("CONFIG", "Certificado", Pki("ecnpj.pfx"));
            ini.GravarTexto("Monitor", "PastaEnvio", pasta.Em("envio"));
            ini.GravarTexto("Monitor", "PastaRetorno", pasta.Em("retorno"));
            ini.GravarTexto("Monitor", "PastaBackup", pasta.Em("Enviados"));
        }
        fs::permissions(configuracoes, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
        std::vector<std::string> argumentos;
        if (root) {
            argumentos = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        }
        for (const std::string& a :
             {std::string("/usr/bin/env"), std::string("-u"), std::string("BLOCOX_CHAVE_SENHA"), c.ambiente,
              std::string(BLOCOX_EXECUTAVEL), std::string("monitorar"), std::string("--config"),
              configuracoes}) {
            argumentos.push_back(a);
        }
        Processo monitor(argumentos, pasta.Em("erros.txt"));
        std::string linha;
        while (monitor.LerLinha(linha) && MensagemDaLinha(linha).rfind("Monitoramento da Pasta ", 0) != 0) {
        }
        ASSERT_EQ(MensagemDaLinha(linha).rfind("Monitoramento da Pasta ", 0), 0U)
            << LerArquivoTeste(pasta.Em("erros.txt"));
        struct stat proc {};
        ASSERT_EQ(stat(("/proc/" + std::to_string(monitor.Pid()) + "/status").c_str(), &proc), 0);
        EXPECT_EQ(proc.st_uid, c.dono);
        monitor.Sinalizar(SIGTERM);
        EXPECT_EQ(monitor.Esperar(), 0);
    }
}

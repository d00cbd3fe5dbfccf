// The operating system's lock on a file: one holder at a time, whether the other open is in this
// process or in another, told without being taken, and given up by the kernel when its holder dies.
// The other holder is a child of this test, killed with SIGKILL as a crash would end it.
#include "DUZeDFeException.h"
#include "PastaTemporaria.h"
#include "Plataforma.h"
#include "PlataformaTrava.h"
#include "Processo.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Plataforma::DonoDaTrava;
using Plataforma::TravaDeArquivo;

namespace {

// A child process that takes the lock and holds it until it is killed; the parent goes on once the
// child has it (or has failed to take it).
class FilhoComATrava {
public:
    FilhoComATrava(const std::string& caminho, const std::string& programa) {
        int canal[2] = {-1, -1};
        if (::pipe(canal) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        pid = ::fork();
        if (pid == 0) {
            ::close(canal[0]);
            char resposta = 'n';
            try {
                const auto trava = TravaDeArquivo::Tentar(caminho, programa);
                resposta = trava ? 's' : 'n';
                (void)!::write(canal[1], &resposta, 1);
                for (;;) {
                    ::pause();
                }
            } catch (...) {
                (void)!::write(canal[1], &resposta, 1);
            }
            ::_exit(1);
        }
        ::close(canal[1]);
        char resposta = 'n';
        tomou = ::read(canal[0], &resposta, 1) == 1 && resposta == 's';
        ::close(canal[0]);
    }
    ~FilhoComATrava() { Matar(); }
    FilhoComATrava(const FilhoComATrava&) = delete;
    FilhoComATrava& operator=(const FilhoComATrava&) = delete;

    void Matar() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
            pid = -1;
        }
    }

    pid_t pid = -1;
    bool tomou = false;
};

} // namespace

TEST(TravaDeArquivo, UmaSegundaAberturaNoMesmoProcessoERecusadaEOArquivoDizQuemTem) {
    PastaTemporaria pasta;
    const std::string caminho = pasta.Em(".trava");
    EXPECT_EQ(Plataforma::DonoDaTravaDe(caminho), std::nullopt) << "a missing file is nobody's lock";

    auto trava = TravaDeArquivo::Tentar(caminho, "blocox monitorar");
    ASSERT_NE(trava, nullptr);
    EXPECT_EQ(trava->Caminho(), caminho);
    EXPECT_TRUE(trava->AindaNoLugar());
    // Readable and writable by its owner only.
    EXPECT_EQ(fs::status(caminho).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Plataforma::LerArquivo(caminho), std::to_string(::getpid()) + " blocox monitorar\n");
    // Another open of the file, in the same process, is another holder.
    EXPECT_EQ(TravaDeArquivo::Tentar(caminho, "outro"), nullptr);
    // The look, from the holder's own process, does not take it.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Plataforma::DonoDaTravaDe(caminho), (DonoDaTrava{::getpid(), "blocox monitorar"}));
    }

    // Given up with the file: the next holder starts from nothing.
    trava.reset();
    EXPECT_FALSE(fs::exists(caminho));
    EXPECT_EQ(Plataforma::DonoDaTravaDe(caminho), std::nullopt);
    trava = TravaDeArquivo::Tentar(caminho, "VirodizedOzureZ");
    ASSERT_NE(trava, nullptr);
    EXPECT_EQ(Plataforma::DonoDaTravaDe(caminho), (DonoDaTrava{::getpid(), "VirodizedOzureZ"}));
}

TEST(TravaDeArquivo, RecusadaEnquantoOutroProcessoTemELiberadaQuandoEleMorre) {
    PastaTemporaria pasta;
    const std::string caminho = pasta.Em(".trava");
    FilhoComATrava filho(caminho, "blocox monitorar");
    ASSERT_TRUE(filho.tomou);
    EXPECT_EQ(TravaDeArquivo::Tentar(caminho, "VirodizedOzureZ"), nullptr);
    EXPECT_EQ(Plataforma::DonoDaTravaDe(caminho), (DonoDaTrava{filho.pid, "blocox monitorar"}));

    // Killed as a crash ends it: the file stays, the lock does not.
    filho.Matar();
    EXPECT_TRUE(fs::exists(caminho));
    EXPECT_EQ(Plataforma::DonoDaTravaDe(caminho), std::nullopt);
    const auto trava = TravaDeArquivo::Tentar(caminho, "VirodizedOzureZ");
    ASSERT_NE(trava, nullptr);
    EXPECT_EQ(Plataforma::LerArquivo(caminho), std::to_string(::getpid()) + " VirodizedOzureZ\n");

    // And the other way round: a process that comes now finds it taken.
    FilhoComATrava segundo(caminho, "blocox monitorar");
    EXPECT_FALSE(segundo.tomou);
}

TEST(TravaDeArquivo, UmProgramaIniciadoPeloDonoNaoFicaComATrava) {
    PastaTemporaria pasta;
    const std::string caminho = pasta.Em(".trava");
    auto trava = TravaDeArquivo::Tentar(caminho, "VirodizedOzureZ");
    ASSERT_NE(trava, nullptr);
    // A program the holder starts (a PKCS#11 helper, a browser) may outlive it: it must not get
    // the locked file among its open files.
    Processo filho({"sleep", "600"}, pasta.Em("erros.txt"));
    std::vector<std::string> abertos;
    for (const auto& entrada : fs::directory_iterator("/proc/" + std::to_string(filho.Pid()) + "/fd")) {
        std::error_code erro;
        abertos.push_back(fs::read_symlink(entrada.path(), erro).string());
    }
    EXPECT_FALSE(abertos.empty());
    EXPECT_EQ(std::count(abertos.begin(), abertos.end(), caminho), 0);
    trava.reset();
    EXPECT_NE(TravaDeArquivo::Tentar(caminho, "blocox monitorar"), nullptr);
    filho.Sinalizar(SIGKILL);
    filho.Esperar();
}

TEST(TravaDeArquivo, UmArquivoTrocadoDebaixoDoDonoNaoEMaisDele) {
    PastaTemporaria pasta;
    const std::string caminho = pasta.Em(".trava");
    auto trava = TravaDeArquivo::Tentar(caminho, "VirodizedOzureZ");
    ASSERT_NE(trava, nullptr);
    fs::remove(caminho);
    EXPECT_FALSE(trava->AindaNoLugar());
    // The newcomer locks a new file under the name; the old holder, going, leaves it alone.
    auto novo = TravaDeArquivo::Tentar(caminho, "blocox monitorar");
    ASSERT_NE(novo, nullptr);
    trava.reset();
    EXPECT_EQ(Plataforma::DonoDaTravaDe(caminho), (DonoDaTrava{::getpid(), "blocox monitorar"}));
}

TEST(TravaDeArquivo, UmLinkNoLugarDoArquivoERecusado) {
    PastaTemporaria pasta;
    const std::string alvo = pasta.Em("alvo");
    Plataforma::GravarArquivoAtomico(alvo, "intacto");
    fs::create_symlink(alvo, pasta.Em(".trava"));
    EXPECT_THROW(TravaDeArquivo::Tentar(pasta.Em(".trava"), "VirodizedOzureZ"), EDUZeDFeException);
    EXPECT_EQ(Plataforma::LerArquivo(alvo), "intacto");
}

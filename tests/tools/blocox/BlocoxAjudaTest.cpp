// blocox explaining itself: the help of the program and of each command, the version, and the
// password typed at a terminal, which must never show.
#include "ArquivosDeTeste.h"
#include "Excecoes.h"
#include "Juizes.h"
#include "PastaTemporaria.h"
#include "Processo.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Saida = SaidaDePrograma;

// Standard input an empty file: a command that waited for a password would get none.
Saida BlocoxSemSenha(const std::vector<std::string>& argumentos) {
    std::vector<std::string> linha{"env", "-u", "BLOCOX_SENHA", BLOCOX_EXECUTAVEL};
    linha.insert(linha.end(), argumentos.begin(), argumentos.end());
    return RodarPrograma(linha);
}

constexpr std::array Comandos{"assinar", "verificar", "certificado", "certificados", "enviar",    "consultar",
                              "validar", "monitorar", "estado",      "modulos",      "configurar"};

TEST(BlocoxAjuda, EachCommandDescribesItselfItsOutputAndItsExitStatusWithoutRunning) {
    for (const char* comando : Comandos) {
        SCOPED_TRACE(comando);
        for (const char* opcao : {"--help", "-h"}) {
            // monitorar would run until stopped and certificado would ask for a password: the help
            // must come first and end at once.
            const Saida s = BlocoxSemSenha({comando, opcao});
            EXPECT_EQ(s.status, 0) << s.erro;
            EXPECT_EQ(s.erro, "");
            EXPECT_EQ(s.padrao.rfind(std::string("uso: blocox ") + comando, 0), 0U) << s.padrao;
            EXPECT_NE(s.padrao.find("Status: 0 "), std::string::npos) << s.padrao;
            EXPECT_NE(s.padrao.find("Sa\xC3\xAD"
                                    "da"),
                      std::string::npos)
                << s.padrao;
        }
    }
}

TEST(BlocoxAjuda, TheProgramsHelpNamesEveryCommandAndHowToAskForMore) {
    for (const char* pedido : {"--help", "-h", "ajuda"}) {
        const Saida s = BlocoxSemSenha({pedido});
        EXPECT_EQ(s.status, 0) << pedido;
        for (const char* comando : Comandos) {
            EXPECT_NE(s.padrao.find(std::string("  blocox ") + comando + " "), std::string::npos) << comando;
        }
        EXPECT_NE(s.padrao.find("blocox COMANDO --help"), std::string::npos);
        EXPECT_NE(s.padrao.find("--version"), std::string::npos);
    }
    // Without a command: the same text, on standard error, as a misuse.
    const Saida nada = BlocoxSemSenha({});
    EXPECT_EQ(nada.status, 2);
    EXPECT_EQ(nada.padrao, "");
    EXPECT_NE(nada.erro.find("blocox COMANDO --help"), std::string::npos);
}

TEST(BlocoxAjuda, VersionIsOneLine) {
    const Saida s = BlocoxSemSenha({"--version"});
    EXPECT_EQ(s.status, 0);
    EXPECT_TRUE(std::regex_match(s.padrao, std::regex("blocox [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << s.padrao;
    EXPECT_EQ(s.erro, "");
}

// Reads the terminal's output into the text until it holds the piece or the child is gone
// (EIO on the master side); a generous wait per read, so a stuck child fails instead of hanging.
bool LerAte(int mestre, std::string& texto, const std::string& pedaco) {
    while (pedaco.empty() || texto.find(pedaco) == std::string::npos) {
        pollfd espera{mestre, POLLIN, 0};
        if (::poll(&espera, 1, 60000) <= 0) {
            return false;
        }
        std::array<char, 512> bloco{};
        const ssize_t lidos = ::read(mestre, bloco.data(), bloco.size());
        if (lidos <= 0) {
            return pedaco.empty();
        }
        texto.append(bloco.data(), static_cast<std::size_t>(lidos));
    }
    return true;
}

TEST(BlocoxAjuda, APasswordTypedAtATerminalIsAskedForAndNotEchoed) {
    const std::string pfx = Pki("ecnpj.pfx");
    // Everything the child needs, made before the fork.
    std::vector<std::string> ambiente;
    for (char** v = environ; *v != nullptr; ++v) {
        if (std::string(*v).rfind("BLOCOX_SENHA=", 0) != 0) {
            ambiente.emplace_back(*v);
        }
    }
    std::vector<char*> envp;
    for (std::string& v : ambiente) {
        envp.push_back(v.data());
    }
    envp.push_back(nullptr);
    std::string programa = BLOCOX_EXECUTAVEL;
    std::string c1 = "blocox", c2 = "certificado", c3 = "--pfx", c4 = pfx;
    std::array<char*, 5> argv{c1.data(), c2.data(), c3.data(), c4.data(), nullptr};

    int mestre = -1;
    const pid_t filho = ::forkpty(&mestre, nullptr, nullptr, nullptr);
    ASSERT_GE(filho, 0) << std::strerror(errno);
    if (filho == 0) {
        ::execve(programa.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    std::string tela;
    const bool perguntou = LerAte(mestre, tela, "Senha: ");
    if (perguntou) {
        const std::string digitado = SenhaPki + "\n";
        EXPECT_EQ(::write(mestre, digitado.data(), digitado.size()), static_cast<ssize_t>(digitado.size()));
        LerAte(mestre, tela, "");
    }
    ::close(mestre);
    int status = 0;
    ::waitpid(filho, &status, 0);
    ASSERT_TRUE(perguntou) << tela;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << tela;
    EXPECT_EQ(tela.find(SenhaPki), std::string::npos) << tela;
    EXPECT_NE(tela.find("EMPRESA TESTE LTDA"), std::string::npos) << tela;
}

} // namespace

/*
 * Starts child programs with posix_spawnp and collects their output and exit status. Processo
 * keeps a child running beside the test and reads its standard output through a pipe, while
 * ExecutarPrograma sends both outputs to a file and waits for the end. Both build a list of file
 * actions, pass it to Iniciar and reap the child with AguardarFim. With a pipe, the output has to
 * be drained before waiting, or a child that fills the pipe would never end.
 */
#include "Processo.h"

#include "ArquivosDeTeste.h"
#include "PastaTemporaria.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The pointers refer to the strings' own buffers, so the vector must outlive the result and stay
// unchanged. The closing null marks the end of the list for the spawn call.
std::vector<char*> Argv(std::vector<std::string>& argumentos) {
    std::vector<char*> argv;
    for (auto& a : argumentos) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    return argv;
}

// posix_spawn's file actions, destroyed with the object.
class AcoesDeArquivo {
public:
    AcoesDeArquivo() { posix_spawn_file_actions_init(&acoes); }
    ~AcoesDeArquivo() { posix_spawn_file_actions_destroy(&acoes); }
    AcoesDeArquivo(const AcoesDeArquivo&) = delete;
    AcoesDeArquivo& operator=(const AcoesDeArquivo&) = delete;
    posix_spawn_file_actions_t* operator&() { return &acoes; }

    void Abrir(int fd, const std::string& arquivo, int modo) {
        // The mode 0600 matters just when the flags include O_CREAT.
        posix_spawn_file_actions_addopen(&acoes, fd, arquivo.c_str(), modo, 0600);
    }
    void Duplicar(int de, int para) { posix_spawn_file_actions_adddup2(&acoes, de, para); }

private:
    posix_spawn_file_actions_t acoes{};
};

// Starts the program (looked up in PATH when the name has no slash).
pid_t Iniciar(const std::vector<std::string>& argumentosDados, AcoesDeArquivo& acoes) {
    // argv needs writable char pointers, hence a copy of the const arguments.
    std::vector<std::string> argumentos = argumentosDados;
    auto argv = Argv(argumentos);
    pid_t pid = -1;
    // posix_spawnp returns the error number instead of setting errno.
    const int erro = posix_spawnp(&pid, argv[0], &acoes, nullptr, argv.data(), environ);
    if (erro != 0) {
        throw std::runtime_error("posix_spawnp " + argumentos[0] + ": " + std::strerror(erro));
    }
    return pid;
}

int AguardarFim(pid_t pid) {
    int estado = 0;
    // A signal handled by the test process can interrupt the wait, which then starts over.
    while (waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
    }
    // A child killed by SIGKILL (9) gives 137.
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
}

} // namespace

Processo::Processo(const std::vector<std::string>& argumentos, const std::string& arquivoErros,
                   const std::string& arquivoEntrada) {
    std::array<int, 2> tubo{};
    // Close-on-exec keeps both pipe ends out of the child; the copy made by dup2 on standard
    // output doesn't carry the flag and stays open.
    if (pipe2(tubo.data(), O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2");
    }
    AcoesDeArquivo acoes;
    acoes.Abrir(STDIN_FILENO, arquivoEntrada, O_RDONLY);
    acoes.Duplicar(tubo[1], STDOUT_FILENO);
    acoes.Abrir(STDERR_FILENO, arquivoErros, O_WRONLY | O_CREAT | O_TRUNC);
    // The destructor doesn't run when a constructor throws, so the pipe has to be closed here.
    try {
        pid = Iniciar(argumentos, acoes);
    } catch (...) {
        close(tubo[0]);
        close(tubo[1]);
        throw;
    }
    // The parent must give up its write end, or reading would never reach the end of the output.
    close(tubo[1]);
    saida = tubo[0];
}

Processo::~Processo() {
    // A child nobody waited for is killed and then reaped, so no process or zombie outlives the
    // test.
    if (!terminou && pid > 0) {
        kill(pid, SIGKILL);
        Esperar();
    }
    if (saida >= 0) {
        close(saida);
    }
}

// A read may bring several lines or part of one, so pendente keeps what follows the newline for
// the next call. A last line without a newline gives false and stays in pendente, where LerTudo
// can still fetch it.
bool Processo::LerLinha(std::string& linha) {
    for (;;) {
        const auto fim = pendente.find('\n');
        if (fim != std::string::npos) {
            linha = pendente.substr(0, fim);
            pendente.erase(0, fim + 1);
            return true;
        }
        std::array<char, 512> bloco{};
        const ssize_t n = read(saida, bloco.data(), bloco.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        pendente.append(bloco.data(), static_cast<size_t>(n));
    }
}

std::string Processo::LerTudo() {
    std::string tudo = std::move(pendente);
    // A moved-from string has an unspecified value, so it is emptied explicitly.
    pendente.clear();
    std::array<char, 4096> bloco{};
    for (;;) {
        const ssize_t n = read(saida, bloco.data(), bloco.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return tudo;
        }
        tudo.append(bloco.data(), static_cast<size_t>(n));
    }
}

// Call this before Esperar: once the child is reaped, the system may give its pid to another
// process.
void Processo::Sinalizar(int sinal) {
    kill(pid, sinal);
}

int Processo::Esperar() {
    // A child can be reaped once, so the status is kept for later calls and for the destructor.
    if (!terminou) {
        status = AguardarFim(pid);
        terminou = true;
    }
    return status;
}

SaidaDePrograma RodarPrograma(const std::vector<std::string>& argumentos, const std::string& entrada) {
    const PastaTemporaria pasta;
    // Input from a file needs no feeding while the output is read, so neither side can block the
    // other.
    GravarArquivoTeste(pasta.Em("entrada"), entrada);
    SaidaDePrograma r;
    {
        Processo processo(argumentos, pasta.Em("erro"), pasta.Em("entrada"));
        r.padrao = processo.LerTudo();
        r.status = processo.Esperar();
    }
    r.erro = LerArquivoTeste(pasta.Em("erro"));
    return r;
}

int ExecutarPrograma(const std::vector<std::string>& argumentos, std::string& saida) {
    const PastaTemporaria pasta;
    AcoesDeArquivo acoes;
    acoes.Abrir(STDIN_FILENO, "/dev/null", O_RDONLY);
    acoes.Abrir(STDOUT_FILENO, pasta.Em("saida"), O_WRONLY | O_CREAT | O_TRUNC);
    // The actions run in order, so this comes after standard output is opened. Both descriptors
    // then share one file offset and neither overwrites the other.
    acoes.Duplicar(STDOUT_FILENO, STDERR_FILENO);
    const int status = AguardarFim(Iniciar(argumentos, acoes));
    saida = LerArquivoTeste(pasta.Em("saida"));
    return status;
}

Resultado Executar(const std::vector<std::string>& argumentos) {
    Resultado r;
    r.status = ExecutarPrograma(argumentos, r.saida);
    return r;
}

#include "Processo.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::vector<char*> Argv(std::vector<std::string>& argumentos) {
    std::vector<char*> argv;
    for (auto& a : argumentos) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    return argv;
}

} // namespace

Processo::Processo(const std::vector<std::string>& argumentosDados, const std::string& arquivoErros) {
    std::vector<std::string> argumentos = argumentosDados;
    auto argv = Argv(argumentos);
    std::array<int, 2> tubo{};
    if (pipe2(tubo.data(), O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2");
    }
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, tubo[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&acoes, STDERR_FILENO, arquivoErros.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int erro = posix_spawn(&pid, argv[0], &acoes, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    close(tubo[1]);
    if (erro != 0) {
        close(tubo[0]);
        throw std::runtime_error("posix_spawn " + argumentos[0] + ": " + std::strerror(erro));
    }
    saida = tubo[0];
}

Processo::~Processo() {
    if (!terminou && pid > 0) {
        kill(pid, SIGKILL);
        Esperar();
    }
    if (saida >= 0) {
        close(saida);
    }
}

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

void Processo::Sinalizar(int sinal) {
    kill(pid, sinal);
}

int Processo::Esperar() {
    if (!terminou) {
        int estado = 0;
        while (waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
        }
        terminou = true;
        status = WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
    }
    return status;
}

int ExecutarPrograma(const std::vector<std::string>& argumentosDados, std::string& saida) {
    char modelo[] = "/tmp/saida-programa-XXXXXX";
    const int fd = mkstemp(modelo);
    if (fd < 0) {
        throw std::runtime_error("mkstemp");
    }
    close(fd);
    std::vector<std::string> argumentos = argumentosDados;
    auto argv = Argv(argumentos);
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, STDOUT_FILENO, modelo, O_WRONLY | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&acoes, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int erro = posix_spawnp(&pid, argv[0], &acoes, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    if (erro != 0) {
        unlink(modelo);
        throw std::runtime_error("posix_spawnp " + argumentos[0] + ": " + std::strerror(erro));
    }
    int estado = 0;
    while (waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
    }
    std::ifstream f(modelo, std::ios::binary);
    saida.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    unlink(modelo);
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
}

/*
 * Checks a stored document's signature by running the xmlsec1 program and waiting for it, and maps
 * the names of the two verifiers to and from their enum. The program's output goes to a file that
 * is read back into the result. Failing to run the program throws; a signature that does not hold
 * is an ordinary result.
 */
#include "VerificadorAssinatura.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Pairs init with destroy even when a later step throws; a copy would destroy the same actions
// twice.
struct AcoesSpawn {
    posix_spawn_file_actions_t acoes{};
    AcoesSpawn() {
        if (posix_spawn_file_actions_init(&acoes) != 0) {
            throw std::runtime_error("posix_spawn_file_actions_init falhou");
        }
    }
    ~AcoesSpawn() { posix_spawn_file_actions_destroy(&acoes); }
    AcoesSpawn(const AcoesSpawn&) = delete;
    AcoesSpawn& operator=(const AcoesSpawn&) = delete;
    AcoesSpawn(AcoesSpawn&&) = delete;
    AcoesSpawn& operator=(AcoesSpawn&&) = delete;
};

std::string LerTudo(const std::string& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

} // namespace

Verificacao VerificarAssinatura(const std::string& xmlsec1, const std::string& documento,
                                const std::string& arquivoCA, const std::string& arquivoSaida) {
    // No shell: the arguments go to the program exactly as they are.
    std::vector<std::string> argumentos{xmlsec1, "--verify", "--trusted-pem", arquivoCA, "--enabled-key-data",
                                        "x509",  documento};
    std::vector<char*> argv;
    argv.reserve(argumentos.size() + 1);
    // These pointers lead into the strings of argumentos, which must stay unchanged until the
    // spawn.
    for (auto& a : argumentos) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    AcoesSpawn acoes;
    // The child carries these out in order: standard output must be the file before standard error
    // is made a copy of it.
    if (posix_spawn_file_actions_addopen(&acoes.acoes, STDOUT_FILENO, arquivoSaida.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600) != 0 ||
        posix_spawn_file_actions_adddup2(&acoes.acoes, STDOUT_FILENO, STDERR_FILENO) != 0 ||
        posix_spawn_file_actions_addopen(&acoes.acoes, STDIN_FILENO, "/dev/null", O_RDONLY, 0) != 0) {
        throw std::runtime_error("não foi possível preparar a execução do xmlsec1");
    }
    pid_t pid = 0;
    // A name without a slash is looked up in PATH. The error is the return value, not errno.
    const int erro = posix_spawnp(&pid, xmlsec1.c_str(), &acoes.acoes, nullptr, argv.data(), environ);
    if (erro != 0) {
        throw std::runtime_error("não foi possível executar " + xmlsec1 + ": " + std::strerror(erro));
    }
    int estado = 0;
    // A signal can interrupt the wait while the child still runs, so EINTR just waits again.
    while (waitpid(pid, &estado, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("waitpid do xmlsec1 falhou: " + std::string(std::strerror(errno)));
        }
    }
    Verificacao v;
    // Read only after the child has ended, when its output is complete; a file that cannot be
    // opened gives an empty text.
    v.saida = LerTudo(arquivoSaida);
    // xmlsec1 ends with status 0 only when every reference and the signature value check out.
    v.valida = WIFEXITED(estado) && WEXITSTATUS(estado) == 0;
    return v;
}

std::optional<Verificador> LerVerificador(std::string_view nome) {
    if (nome == "xmlsec1") {
        return Verificador::Xmlsec1;
    }
    if (nome == "biblioteca") {
        return Verificador::Biblioteca;
    }
    return std::nullopt;
}

const char* NomeDoVerificador(Verificador verificador) {
    return verificador == Verificador::Biblioteca ? "biblioteca" : "xmlsec1";
}

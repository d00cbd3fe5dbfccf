/*
 * Sets up probes that a test places before a client runs and questions afterwards: an inotify
 * watch on a file and a listening socket on the loopback interface. Both descriptors are
 * non-blocking, so a question is answered at once. Asking also uses up what it finds, whether
 * queued events or one waiting connection.
 */
#include "Sentinelas.h"

#include "ArquivosDeTeste.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

VigiaDeArquivo::VigiaDeArquivo(const std::string& caminho) : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd < 0 || inotify_add_watch(fd, caminho.c_str(), IN_OPEN | IN_ACCESS) < 0) {
        throw std::runtime_error("inotify: " + caminho);
    }
}

VigiaDeArquivo::~VigiaDeArquivo() {
    if (fd >= 0) {
        close(fd);
    }
}

bool VigiaDeArquivo::FoiAberto() const {
    // The buffer is aligned for inotify_event because the kernel writes whole records into it.
    // With nothing queued, read returns -1 and the answer is false.
    alignas(inotify_event) std::array<char, 4096> eventos{};
    const ssize_t lidos = read(fd, eventos.data(), eventos.size());
    return lidos > 0;
}

OuvinteTcp::OuvinteTcp() : fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
    // The zeroed port asks the kernel for a free one; getsockname then writes the chosen number
    // back here.
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof endereco;
    // NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast): the sockets API takes sockaddr*
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0 ||
        listen(fd, 16) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0) {
        throw std::runtime_error("socket de escuta");
    }
    // NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)
    porta = ntohs(endereco.sin_port);
}

OuvinteTcp::~OuvinteTcp() {
    if (fd >= 0) {
        close(fd);
    }
}

bool OuvinteTcp::AlguemConectou() const {
    const int conexao = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (conexao >= 0) {
        close(conexao);
        return true;
    }
    return false;
}

ArmadilhasDeProtocolo::ArmadilhasDeProtocolo() : arquivo(pasta.Em("segredo.txt")) {
    GravarArquivoTeste(arquivo, "conteúdo que não pode sair daqui");
}

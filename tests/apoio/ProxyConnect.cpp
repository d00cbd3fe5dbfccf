/*
 * Listens on a loopback port and tunnels CONNECT requests to IPv4 servers, with optional Basic
 * credentials and an optional rate limit. One thread accepts clients and starts a thread for each,
 * which reads the request head, answers it and then passes bytes until a side closes. The mutex
 * guards the request list, the client sockets and the stop flag, which these threads share with
 * the test. Client sockets stay open until the destructor has joined the threads, so a descriptor
 * number can't be reused while a thread still holds it.
 */
#include "ProxyConnect.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

bool EnviarTudo(int fd, const char* dados, size_t n) {
    while (n > 0) {
        // send may take part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into an
        // error return instead of a SIGPIPE that would end the test process.
        const ssize_t e = send(fd, dados, n, MSG_NOSIGNAL);
        if (e <= 0) {
            return false;
        }
        dados += e;
        n -= static_cast<size_t>(e);
    }
    return true;
}

// Passes bytes both ways until one side closes. With a limit, what comes from a is read a little
// at a time and passed on no faster than the limit: a's own sending then slows to that rate, as
// over a slow link.
void Encaminhar(int a, int b, size_t limite) {
    std::array<pollfd, 2> fds{{{a, POLLIN, 0}, {b, POLLIN, 0}}};
    std::array<char, 16384> bloco{};
    const auto inicio = std::chrono::steady_clock::now();
    size_t passados = 0;
    for (;;) {
        if (poll(fds.data(), fds.size(), -1) <= 0) {
            return;
        }
        for (size_t i = 0; i < 2; ++i) {
            // Hang-ups and errors also lead to recv, which returns what is left or reports the
            // end.
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                // With a limit, a read takes about a sixteenth of a second's worth: 16000 bytes
                // per second gives at most 1001 bytes. The added 1 keeps tiny limits from asking
                // for zero bytes, which would look like a closed connection.
                const size_t maximo =
                    i == 0 && limite > 0 ? std::min(bloco.size(), limite / 16 + 1) : bloco.size();
                const ssize_t n = recv(fds[i].fd, bloco.data(), maximo, 0);
                if (n <= 0) {
                    return;
                }
                if (i == 0 && limite > 0) {
                    passados += static_cast<size_t>(n);
                    // The deadline counts from the tunnel's start, so small delays don't add up:
                    // at 16000 bytes per second, 8000 bytes are due at 500000 microseconds.
                    // Replies from b wait during this sleep too, as one thread serves both
                    // directions.
                    std::this_thread::sleep_until(inicio +
                                                  std::chrono::microseconds(passados * 1000000 / limite));
                }
                if (!EnviarTudo(fds[1 - i].fd, bloco.data(), static_cast<size_t>(n))) {
                    return;
                }
            }
        }
    }
}

} // namespace

ProxyConnect::ProxyConnect(std::string credencialBasicaExigida)
    : credencial(std::move(credencialBasicaExigida)) {
    escuta = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof endereco;
    if (escuta < 0 || bind(escuta, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0 ||
        listen(escuta, 16) != 0 ||
        getsockname(escuta, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0) {
        throw std::runtime_error("proxy de teste: não foi possível escutar");
    }
    porta = ntohs(endereco.sin_port);
    // The thread starts last, when the socket and port it relies on are ready.
    aceitador = std::thread([this] { Aceitar(); });
}

ProxyConnect::~ProxyConnect() {
    {
        // The lock is released before the join, because the accepting thread needs it to finish.
        // Shutting the sockets down, rather than closing them, wakes threads blocked in recv or
        // poll.
        std::lock_guard lock(trava);
        parando = true;
        for (int s : sockets) {
            shutdown(s, SHUT_RDWR);
        }
    }
    shutdown(escuta, SHUT_RDWR);
    aceitador.join();
    close(escuta);
    // With the accepting thread gone, no one adds to conexoes or sockets, so they can be walked
    // without the lock.
    for (auto& t : conexoes) {
        t.join();
    }
    for (int s : sockets) {
        close(s);
    }
}

void ProxyConnect::LimitarEnvio(std::size_t bytesPorSegundo) {
    limiteDeEnvio = bytesPorSegundo;
    // A small receive window, as the sender sees over a slow link: otherwise the tunnel's socket
    // would take the whole body at once and only pass it on slowly, and the sender could not tell.
    const int janela = 32 * 1024;
    // Accepted sockets inherit the buffer size from the listening one, so clients already
    // connected keep their old window.
    if (setsockopt(escuta, SOL_SOCKET, SO_RCVBUF, &janela, sizeof janela) != 0) {
        throw std::runtime_error("proxy de teste: não foi possível limitar a janela");
    }
}

std::vector<std::string> ProxyConnect::Pedidos() const {
    std::lock_guard lock(trava);
    return pedidos;
}

void ProxyConnect::Aceitar() {
    for (;;) {
        const int cliente = accept4(escuta, nullptr, nullptr, SOCK_CLOEXEC);
        if (cliente < 0) {
            return;
        }
        std::lock_guard lock(trava);
        // Checking the flag and registering the socket under one lock leaves no gap: either the
        // destructor finds the socket in the list, or it is closed here.
        if (parando) {
            close(cliente);
            return;
        }
        sockets.push_back(cliente);
        conexoes.emplace_back([this, cliente] { Atender(cliente); });
    }
}

void ProxyConnect::Atender(int cliente) {
    std::string cabeca;
    std::array<char, 1> c{};
    // The head is read byte by byte so that nothing after the blank line is consumed; those bytes
    // belong to the tunnel.
    while (cabeca.find("\r\n\r\n") == std::string::npos) {
        if (recv(cliente, c.data(), 1, 0) != 1) {
            return;
        }
        cabeca += c[0];
    }
    {
        std::lock_guard lock(trava);
        // Recorded before the checks below, so refused requests show up in Pedidos as well.
        pedidos.push_back(cabeca);
    }
    // In "CONNECT localhost:443 HTTP/1.1" the spaces are at 7 and 21, so the target is the 13
    // characters from 8; its colon at 9 splits host and port.
    const auto espaco = cabeca.find(' ');
    const auto fimAlvo = cabeca.find(' ', espaco + 1);
    if (cabeca.compare(0, espaco, "CONNECT") != 0) {
        const char resposta[] = "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n";
        EnviarTudo(cliente, resposta, sizeof resposta - 1);
        return;
    }
    if (!credencial.empty() &&
        cabeca.find("\r\nProxy-Authorization: Basic " + credencial + "\r\n") == std::string::npos) {
        const char resposta[] = "HTTP/1.1 407 Proxy Authentication Required\r\n"
                                "Proxy-Authenticate: Basic realm=\"teste\"\r\nContent-Length: 0\r\n\r\n";
        EnviarTudo(cliente, resposta, sizeof resposta - 1);
        return;
    }
    const std::string alvo = cabeca.substr(espaco + 1, fimAlvo - espaco - 1);
    const auto doisPontos = alvo.rfind(':');
    sockaddr_in destino{};
    destino.sin_family = AF_INET;
    destino.sin_port = htons(static_cast<uint16_t>(std::stoi(alvo.substr(doisPontos + 1))));
    std::string host = alvo.substr(0, doisPontos);
    // inet_pton takes numeric addresses and looks up no names, so localhost is translated here and
    // other names get the 502.
    if (host == "localhost") {
        host = "127.0.0.1";
    }
    const int servidor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (inet_pton(AF_INET, host.c_str(), &destino.sin_addr) != 1 ||
        connect(servidor, reinterpret_cast<sockaddr*>(&destino), sizeof destino) != 0) {
        const char resposta[] = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
        EnviarTudo(cliente, resposta, sizeof resposta - 1);
        close(servidor);
        return;
    }
    const char pronto[] = "HTTP/1.1 200 Connection established\r\n\r\n";
    if (EnviarTudo(cliente, pronto, sizeof pronto - 1)) {
        // The limit is read once as the tunnel opens, so a later change leaves this tunnel's rate
        // alone.
        Encaminhar(cliente, servidor, limiteDeEnvio.load());
    }
    // The client sees the connection end now, while the descriptor itself is closed in the
    // destructor.
    shutdown(cliente, SHUT_RDWR);
    close(servidor);
}

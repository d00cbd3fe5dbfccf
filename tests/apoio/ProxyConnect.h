#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A tiny HTTP proxy that only does CONNECT, on loopback, for tests of the tunnel. When a user
// is required, a CONNECT without the matching Basic credentials gets 407. It can stand for a slow
// link: what the client sends through a tunnel then goes on at a limited rate.
class ProxyConnect {
public:
    explicit ProxyConnect(std::string credencialBasicaExigida = "");
    ~ProxyConnect();
    ProxyConnect(const ProxyConnect&) = delete;
    ProxyConnect& operator=(const ProxyConnect&) = delete;

    [[nodiscard]] int Porta() const { return porta; }
    // The request heads received (request line and headers), one per CONNECT.
    [[nodiscard]] std::vector<std::string> Pedidos() const;
    // From the next tunnel on, the client's bytes go on to the server at most at this rate
    // (0: as fast as they come).
    void LimitarEnvio(std::size_t bytesPorSegundo);

private:
    void Aceitar();
    void Atender(int cliente);

    std::string credencial; // base64 of "user:password", empty = none required
    int escuta = -1;
    int porta = 0;
    std::thread aceitador;
    mutable std::mutex trava;
    std::vector<std::thread> conexoes;
    std::vector<int> sockets;
    std::vector<std::string> pedidos;
    bool parando = false;
    std::atomic<std::size_t> limiteDeEnvio{0};
};

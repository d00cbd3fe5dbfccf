#pragma once

#include <atomic>
#include <mutex>
#include <openssl/ssl.h>
#include <set>
#include <string>

// The server's TLS connections: how many handshakes there were (each ClientHello, which shows
// whether a client kept its connection alive) and which sockets are open, so that stopping the
// service can close the idle kept-alive ones instead of waiting for their time-out.
class ConexoesTls {
public:
    [[nodiscard]] int Handshakes() const { return handshakes.load(); }
    // Shuts down every open connection's socket (both directions).
    void Derrubar();

    // Used by the TLS context's callbacks.
    void Registrar(SSL* ssl);
    void Esquecer(int fd);

private:
    std::atomic<int> handshakes{0};
    std::mutex trava;
    std::set<int> sockets;
};

// Sets up the server's TLS context: its certificate and key, a client certificate required and
// verified against the CA file, and the connection bookkeeping. False with the reason when
// something is missing.
bool ConfigurarContextoTls(SSL_CTX& ctx, const std::string& certificado, const std::string& chave,
                           const std::string& caClientes, ConexoesTls& conexoes, std::string& erro);

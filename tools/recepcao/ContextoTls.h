#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <string>

// Sets up the server's TLS context: its certificate and key, a client certificate required and
// verified against the CA file, and a counter of handshakes (each ClientHello), which shows
// whether a client kept its connection alive. False with the reason when something is missing.
bool ConfigurarContextoTls(SSL_CTX& ctx, const std::string& certificado, const std::string& chave,
                           const std::string& caClientes, std::atomic<int>& handshakes, std::string& erro);

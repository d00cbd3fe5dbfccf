#include "ContextoTls.h"

#include <array>
#include <openssl/err.h>
#include <string_view>
#include <sys/socket.h>

namespace {

// Attached to each SSL object; OpenSSL frees it with the SSL object, which the HTTP server does
// just before closing the socket, so a registered socket is never one already closed and reused.
struct ConexaoRegistrada {
    ConexoesTls* conexoes;
    int fd;
};

void LiberarConexao(void* /*ssl*/, void* dados, CRYPTO_EX_DATA* /*ex*/, int /*indice*/, long /*argl*/,
                    void* /*argp*/) {
    auto* c = static_cast<ConexaoRegistrada*>(dados);
    if (c != nullptr) {
        c->conexoes->Esquecer(c->fd);
        delete c;
    }
}

int IndiceConexao() {
    static const int indice =
        CRYPTO_get_ex_new_index(CRYPTO_EX_INDEX_SSL, 0, nullptr, nullptr, nullptr, LiberarConexao);
    return indice;
}

int NovoClientHello(SSL* ssl, int* /*alerta*/, void* conexoes) {
    static_cast<ConexoesTls*>(conexoes)->Registrar(ssl);
    return SSL_CLIENT_HELLO_SUCCESS;
}

std::string UltimoErroOpenSSL() {
    std::array<char, 256> texto{};
    const unsigned long codigo = ERR_get_error();
    ERR_error_string_n(codigo, texto.data(), texto.size());
    ERR_clear_error();
    return texto.data();
}

} // namespace

void ConexoesTls::Registrar(SSL* ssl) {
    ++handshakes;
    if (SSL_get_ex_data(ssl, IndiceConexao()) != nullptr) {
        return; // a second ClientHello after a HelloRetryRequest
    }
    const int fd = SSL_get_fd(ssl);
    if (fd < 0) {
        return;
    }
    {
        std::lock_guard lock(trava);
        sockets.insert(fd);
    }
    SSL_set_ex_data(ssl, IndiceConexao(), new ConexaoRegistrada{this, fd});
}

void ConexoesTls::Esquecer(int fd) {
    std::lock_guard lock(trava);
    sockets.erase(fd);
}

void ConexoesTls::Derrubar() {
    std::lock_guard lock(trava);
    for (int fd : sockets) {
        ::shutdown(fd, SHUT_RDWR);
    }
}

bool ConfigurarContextoTls(SSL_CTX& ctx, const std::string& certificado, const std::string& chave,
                           const std::string& caClientes, ConexoesTls& conexoes, std::string& erro) {
    SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION);
    if (SSL_CTX_use_certificate_chain_file(&ctx, certificado.c_str()) != 1) {
        erro = "certificado do servidor " + certificado + ": " + UltimoErroOpenSSL();
        return false;
    }
    if (SSL_CTX_use_PrivateKey_file(&ctx, chave.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(&ctx) != 1) {
        erro = "chave do servidor " + chave + ": " + UltimoErroOpenSSL();
        return false;
    }
    if (SSL_CTX_load_verify_locations(&ctx, caClientes.c_str(), nullptr) != 1) {
        erro = "AC dos clientes " + caClientes + ": " + UltimoErroOpenSSL();
        return false;
    }
    STACK_OF(X509_NAME)* nomes = SSL_load_client_CA_file(caClientes.c_str());
    if (nomes == nullptr) {
        erro = "AC dos clientes " + caClientes + ": " + UltimoErroOpenSSL();
        return false;
    }
    SSL_CTX_set_client_CA_list(&ctx, nomes); // the context owns the list from here
    SSL_CTX_set_verify(&ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    // Without a session id context OpenSSL refuses to resume sessions of verified clients.
    static constexpr std::string_view idSessao = "recepcao-local";
    SSL_CTX_set_session_id_context(&ctx, reinterpret_cast<const unsigned char*>(idSessao.data()),
                                   static_cast<unsigned int>(idSessao.size()));
    SSL_CTX_set_client_hello_cb(&ctx, NovoClientHello, &conexoes);
    return true;
}

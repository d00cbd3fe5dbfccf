/*
 * Turns a PKCS#12 test file into a shared TLS identity, loading the OpenSSL providers before
 * decoding so that older ciphers can be read.
 */
#include "ApoioIdentidade.h"

#include "ApoioTransporte.h"
#include "ProvedoresOpenSSL.h"

#include <openssl/pkcs12.h>
#include <stdexcept>

std::shared_ptr<const IdentidadeTls> IdentidadeDoPfx(const std::string& nomePfx) {
    GarantirProvedoresOpenSSL();
    const std::string bytes = LerArquivoTeste(Pki(nomePfx));
    // The BIO reads this buffer in place, so bytes must outlive it.
    Bio bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    Pkcs12 p12(d2i_PKCS12_bio(bio.get(), nullptr));
    EVP_PKEY* chave = nullptr;
    X509* cert = nullptr;
    if (!p12 || PKCS12_parse(p12.get(), "senha-teste", &chave, &cert, nullptr) != 1) {
        throw std::runtime_error("não leu " + nomePfx);
    }
    return std::make_shared<const IdentidadeTls>(X509Cert(cert), EvpKey(chave), true, "arquivo:" + nomePfx);
}

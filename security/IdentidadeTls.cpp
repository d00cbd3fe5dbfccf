/*
 * Holds a certificate with its private key, or with a function that fetches the key on first use,
 * and derives from them a text that tells identities apart and a check that the two belong
 * together.
 */
#include "IdentidadeTls.h"

#include "CurlComum.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace {

std::string Sha256DoDer(const unsigned char* dados, int tamanho) {
    if (dados == nullptr || tamanho <= 0) {
        return "";
    }
    return Sha256Hex(std::string(reinterpret_cast<const char*>(dados), static_cast<size_t>(tamanho)));
}

} // namespace

IdentidadeTls::IdentidadeTls(X509Cert certificadoDado, EvpKey chaveDada, bool pss, std::string origem)
    : certificado(std::move(certificadoDado)), chave(std::move(chaveDada)), assinaPss(pss),
      origemDaChave(std::move(origem)) {}

IdentidadeTls::IdentidadeTls(X509Cert certificadoDado, std::function<EvpKey()> obter, bool pss,
                             std::string origem)
    : certificado(std::move(certificadoDado)), obterChave(std::move(obter)), assinaPss(pss),
      origemDaChave(std::move(origem)) {}

EVP_PKEY* IdentidadeTls::Chave() const {
    // The key got is kept, so later calls return the same one; a null result is not kept and is
    // asked for again.
    if (!chave && obterChave) {
        chave = obterChave();
    }
    return chave.get();
}

std::string IdentidadeTls::Impressao() const {
    std::string texto;
    if (certificado) {
        unsigned char* der = nullptr;
        const int n = i2d_X509(certificado.get(), &der);
        const BufferOpenSsl donoDoDer(der);
        texto += "cert:" + Sha256DoDer(der, n);
    }
    // A key that comes through the function is left out, so the text is the same before and after
    // Chave() fetches it.
    if (chave && !obterChave) {
        unsigned char* der = nullptr;
        const int n = i2d_PUBKEY(chave.get(), &der);
        const BufferOpenSsl donoDoDer(der);
        texto += ";chave:" + Sha256DoDer(der, n);
    }
    ERR_clear_error();
    return texto + ";origem:" + origemDaChave;
}

bool IdentidadeTls::ChaveConfere() const {
    // Fetching the key here could touch the token, so only the certificate's presence is checked.
    if (!chave && obterChave) {
        return static_cast<bool>(certificado);
    }
    const bool confere = certificado && chave && X509_check_private_key(certificado.get(), chave.get()) == 1;
    ERR_clear_error();
    return confere;
}

#include "IdentidadeTls.h"

#include <array>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace {

std::string Sha256DoDer(const unsigned char* dados, int tamanho) {
    if (dados == nullptr || tamanho <= 0) {
        return "";
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> resumo{};
    unsigned int n = 0;
    if (EVP_Digest(dados, static_cast<size_t>(tamanho), resumo.data(), &n, EVP_sha256(), nullptr) != 1) {
        ERR_clear_error();
        return "";
    }
    static const char* const hex = "0123456789ABCDEF";
    std::string texto;
    for (unsigned int i = 0; i < n; ++i) {
        texto += hex[resumo.at(i) >> 4U];
        texto += hex[resumo.at(i) & 0x0FU];
    }
    return texto;
}

} // namespace

IdentidadeTls::IdentidadeTls(X509Cert certificadoDado, EvpKey chaveDada, bool pss, std::string origem)
    : certificado(std::move(certificadoDado)), chave(std::move(chaveDada)), assinaPss(pss),
      origemDaChave(std::move(origem)) {}

std::string IdentidadeTls::Impressao() const {
    std::string texto;
    if (certificado) {
        unsigned char* der = nullptr;
        const int n = i2d_X509(certificado.get(), &der);
        texto += "cert:" + Sha256DoDer(der, n);
        OPENSSL_free(der);
    }
    if (chave) {
        unsigned char* der = nullptr;
        const int n = i2d_PUBKEY(chave.get(), &der);
        texto += ";chave:" + Sha256DoDer(der, n);
        OPENSSL_free(der);
    }
    ERR_clear_error();
    return texto + ";origem:" + origemDaChave;
}

bool IdentidadeTls::ChaveConfere() const {
    const bool confere = certificado && chave && X509_check_private_key(certificado.get(), chave.get()) == 1;
    ERR_clear_error();
    return confere;
}

#pragma once

#include "Owners.h"

#include <string>

// A client identity for mutual TLS: a certificate and the private key that signs for it. The key
// may be one whose private operations run on a token (a PKCS#11 key handed to OpenSSL), so it is
// only ever passed to OpenSSL, never read.
class IdentidadeTls {
public:
    IdentidadeTls(X509Cert certificado, EvpKey chave, bool assinaPss, std::string origemDaChave);
    ~IdentidadeTls() = default;
    IdentidadeTls(const IdentidadeTls&) = delete;
    IdentidadeTls& operator=(const IdentidadeTls&) = delete;
    IdentidadeTls(IdentidadeTls&&) = delete;
    IdentidadeTls& operator=(IdentidadeTls&&) = delete;

    [[nodiscard]] X509* Certificado() const { return certificado.get(); }
    [[nodiscard]] EVP_PKEY* Chave() const { return chave.get(); }
    // False when the key cannot make the RSA-PSS signatures a TLS 1.3 handshake asks of a client.
    [[nodiscard]] bool AssinaPss() const { return assinaPss; }
    // Says which key this is and where it lives (a token's serial and the key's id, or a file),
    // so that two objects standing for the same key compare equal.
    [[nodiscard]] const std::string& OrigemDaChave() const { return origemDaChave; }
    // The certificate's and the key's public part, with the key's origin: equal for the same
    // identity, different as soon as the certificate or the key is another.
    [[nodiscard]] std::string Impressao() const;
    // True when the key is the certificate's.
    [[nodiscard]] bool ChaveConfere() const;

private:
    X509Cert certificado;
    EvpKey chave;
    bool assinaPss;
    std::string origemDaChave;
};

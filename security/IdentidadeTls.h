#pragma once

#include "Owners.h"

#include <functional>
#include <string>

// A client identity for mutual TLS: a certificate and the private key that signs for it. The key
// may be one whose private operations run on a token (a PKCS#11 key handed to OpenSSL), so it is
// only ever passed to OpenSSL, never read. A token's key may be given as the way to get it: it is
// then asked for only when a TLS handshake needs it, so a request over a kept-alive connection
// does not touch the token.
class IdentidadeTls {
public:
    IdentidadeTls(X509Cert certificado, EvpKey chave, bool assinaPss, std::string origemDaChave);
    IdentidadeTls(X509Cert certificado, std::function<EvpKey()> obterChave, bool assinaPss,
                  std::string origemDaChave);
    ~IdentidadeTls() = default;
    IdentidadeTls(const IdentidadeTls&) = delete;
    IdentidadeTls& operator=(const IdentidadeTls&) = delete;
    IdentidadeTls(IdentidadeTls&&) = delete;
    IdentidadeTls& operator=(IdentidadeTls&&) = delete;

    [[nodiscard]] X509* Certificado() const { return certificado.get(); }
    // The key, got now if it was given as the way to get it; what that raises passes on.
    [[nodiscard]] EVP_PKEY* Chave() const;
    // False when the key cannot make the RSA-PSS signatures a TLS 1.3 handshake asks of a client.
    [[nodiscard]] bool AssinaPss() const { return assinaPss; }
    // Says which key this is and where it lives (a token's serial and the key's id, or a file),
    // so that two objects standing for the same key compare equal.
    [[nodiscard]] const std::string& OrigemDaChave() const { return origemDaChave; }
    // The certificate, the key's origin and (for a key given as such) the key's public part:
    // equal for the same identity, different as soon as the certificate or the key is another.
    [[nodiscard]] std::string Impressao() const;
    // False when a key at hand is not the certificate's; a key not yet got is checked when the
    // TLS handshake gets it.
    [[nodiscard]] bool ChaveConfere() const;

private:
    X509Cert certificado;
    mutable EvpKey chave;
    std::function<EvpKey()> obterChave;
    bool assinaPss;
    std::string origemDaChave;
};

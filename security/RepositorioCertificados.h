#pragma once

#include "ModuloPKCS11.h"

#include <optional>
#include <string>
#include <vector>

// The user's personal certificate store: the certificates that have a private key.
class RepositorioPessoal {
public:
    RepositorioPessoal() = default;
    virtual ~RepositorioPessoal() = default;
    RepositorioPessoal(const RepositorioPessoal&) = delete;
    RepositorioPessoal& operator=(const RepositorioPessoal&) = delete;
    RepositorioPessoal(RepositorioPessoal&&) = delete;
    RepositorioPessoal& operator=(RepositorioPessoal&&) = delete;

    // Read afresh at every call: tokens come and go.
    virtual std::vector<CertificadoDoRepositorio> Listar() = 0;
    // Every certificate whose serial number is that number (see MesmaSerie): serials are unique
    // only per issuer, so another CA's certificate (a rogue token) may share it, and the caller
    // decides among them. When it is on no token present and relerSeAusente, the readers are read
    // again (a token plugged in later) and the store looked at once more.
    std::vector<CertificadoDoRepositorio> ComASerie(const std::string& serie, bool relerSeAusente = true);
    // Reads the list of readers again; false when nothing was read anew.
    virtual bool RelerLeitores() { return false; }
};

// The personal store on the tokens of one PKCS#11 module.
class RepositorioPKCS11 final : public RepositorioPessoal {
public:
    explicit RepositorioPKCS11(std::string modulo) : FModulo(std::move(modulo)) {}
    std::vector<CertificadoDoRepositorio> Listar() override;
    bool RelerLeitores() override { return Modulo().Reler(); }
    [[nodiscard]] ModuloPKCS11& Modulo() const { return ModuloPKCS11::Obter(FModulo); }

private:
    std::string FModulo;
};

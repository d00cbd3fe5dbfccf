#pragma once

#include "DUZeDFeSSL.h"

// The certificate-store back-end. Until the store work lands it answers every operation with
// the contract's own behaviour, under its own class name.
class TDFeCapicom : public TDFeSSLClass {
public:
    explicit TDFeCapicom(TDFeSSL& dfeSSL);

    [[nodiscard]] std::string NomeDaClasse() const override { return "TDFeCapicom"; }
};

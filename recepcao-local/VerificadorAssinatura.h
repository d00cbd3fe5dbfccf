#pragma once

#include <string>

// Verifies the enveloped signature of a stored document with the xmlsec1 command-line tool: the
// key is the document's X509Certificate, trusted when it chains to the given CA file.
struct Verificacao {
    bool valida = false;
    std::string saida; // what xmlsec1 printed (also left in arquivoSaida)
};

Verificacao VerificarAssinatura(const std::string& xmlsec1, const std::string& documento,
                                const std::string& arquivoCA, const std::string& arquivoSaida);

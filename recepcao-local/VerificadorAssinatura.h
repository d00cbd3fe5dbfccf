#pragma once

#include <optional>
#include <string>
#include <string_view>

// Verifies the enveloped signature of a stored document with the xmlsec1 command-line tool: the
// key is the document's X509Certificate, trusted when it chains to the given CA file.
struct Verificacao {
    bool valida = false;
    std::string saida; // what xmlsec1 printed (also left in arquivoSaida)
};

Verificacao VerificarAssinatura(const std::string& xmlsec1, const std::string& documento,
                                const std::string& arquivoCA, const std::string& arquivoSaida);

// Which of the two checks the service runs on a received document: the xmlsec1 program, one
// process per document (the judge the tests trust), or the same check with the xmlsec library in
// the service's own process (VerificadorBiblioteca.h), for speed.
enum class Verificador { Xmlsec1, Biblioteca };

// "xmlsec1" or "biblioteca"; nothing for any other text.
std::optional<Verificador> LerVerificador(std::string_view nome);
const char* NomeDoVerificador(Verificador verificador);

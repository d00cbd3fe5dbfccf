#pragma once

#include "DataHora.h"

#include <string>

// What the store back-end tells about a certificate, read once from its DER bytes with OpenSSL.
struct FatosDoCertificado {
    std::string Serie;   // upper-case hexadecimal, big-endian, two digits per byte
    std::string Subject; // "CN=..., OU=..., O=..., C=BR", most specific name first
    std::string Emissor; // the issuer's name, in the subject's form
    // SHA-256 of the DER bytes, upper-case hexadecimal: serials are unique only per issuer, so
    // this is what tells one certificate from another that shares its serial.
    std::string Impressao;
    DataHora Validade;       // not-after, as written in the certificate
    std::string Cnpj;        // digits of the otherName 2.16.76.1.3.3, "" without one
    bool Autoridade = false; // a CA certificate (basic constraints CA:TRUE)
};

// Reads the facts of a DER certificate; raises EDUZeDFeException when the bytes are no
// certificate.
FatosDoCertificado LerFatosDoCertificado(const std::string& der);

// The CNPJ carried by the subject alternative name's otherName 2.16.76.1.3.3: its value is
// decoded as the DER it is, and only the digits of its content are kept.
std::string CnpjDoOtherName(const std::string& der);

// Whether two serial numbers name the same number: spaces and colons, letter case and leading
// zeros do not count. An empty serial matches nothing.
bool MesmaSerie(const std::string& a, const std::string& b);

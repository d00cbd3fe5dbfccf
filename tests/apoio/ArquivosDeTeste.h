#pragma once

#include "Plataforma.h"

#include <cstddef>
#include <string>

// The platform's folder delimiter as text, for the paths a test expects.
inline const std::string D(1, Plataforma::DelimitadorDePasta);

// The password of every PKCS#12 file of the test PKI.
inline const std::string SenhaPki = "senha-teste";

// A file of the test PKI (made at build time).
std::string Pki(const std::string& nome);
// A fixture file under tests/data.
std::string DadoDeTeste(const std::string& nome);

// The whole file, byte for byte; throws when it cannot be read.
std::string LerArquivoTeste(const std::string& caminho);
// The same, or "" when the file was never written (for failure messages).
std::string LerSeHouver(const std::string& caminho);
// Writes the file anew; throws when it cannot be written.
void GravarArquivoTeste(const std::string& caminho, const std::string& conteudo);

// An Estoque of at least `bytes` bytes on one line: the sample's products repeated.
std::string EstoqueGrande(std::size_t bytes);

// The base64 body of a PEM file: its lines but the "-----" ones, joined without line breaks (as
// X509Certificate holds the certificate).
std::string CorpoDoPem(const std::string& pem);

// How many times the piece occurs in the text (overlapping occurrences counted).
int Contar(const std::string& trecho, const std::string& texto);

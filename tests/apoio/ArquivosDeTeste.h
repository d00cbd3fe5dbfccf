#pragma once

#include <cstddef>
#include <string>

// The password of every PKCS#12 file of the test PKI.
inline const std::string SenhaPki = "senha-teste";

// A file of the test PKI (made at build time).
std::string Pki(const std::string& nome);
// A fixture file under tests/data.
std::string DadoDeTeste(const std::string& nome);

// The whole file, byte for byte; throws when it cannot be read.
std::string LerArquivoTeste(const std::string& caminho);
// Writes the file anew; throws when it cannot be written.
void GravarArquivoTeste(const std::string& caminho, const std::string& conteudo);

// An Estoque of at least `bytes` bytes on one line: the sample's products repeated.
std::string EstoqueGrande(std::size_t bytes);

/*
 * Locates test files through build-time folder macros, reads and writes them as raw bytes, and
 * builds or measures texts from them. Reading and writing throw on failure, so a test stops at the
 * broken file instead of comparing an empty text.
 */
#include "ArquivosDeTeste.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

std::string Pki(const std::string& nome) {
    return std::string(BLOCOX_PKI_DIR) + "/" + nome;
}

std::string DadoDeTeste(const std::string& nome) {
    return std::string(BLOCOX_TEST_DATA) + "/" + nome;
}

std::string LerArquivoTeste(const std::string& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    if (!f) {
        throw std::runtime_error("não abriu " + caminho);
    }
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The error_code overload keeps the existence check itself from throwing; a file that exists but
// can't be opened still throws from LerArquivoTeste.
std::string LerSeHouver(const std::string& caminho) {
    std::error_code erro;
    return std::filesystem::exists(caminho, erro) ? LerArquivoTeste(caminho) : "";
}

void GravarArquivoTeste(const std::string& caminho, const std::string& conteudo) {
    std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
    f << conteudo;
    // Flushing here brings a failed write to light, since the stream's destructor would swallow
    // it. A failed open is caught too, because the stream is then already in its failed state.
    if (!f.flush()) {
        throw std::runtime_error("não gravou " + caminho);
    }
}

std::string EstoqueGrande(std::size_t bytes) {
    const std::string texto = LerArquivoTeste(DadoDeTeste("estoque-linha-unica.xml"));
    const std::size_t inicio = texto.find("<Produto>");
    const std::size_t fim = texto.rfind("</Produtos>");
    const std::string produtos = texto.substr(inicio, fim - inicio);
    std::string repetidos;
    while (repetidos.size() + texto.size() < bytes) {
        repetidos += produtos;
    }
    return texto.substr(0, inicio) + repetidos + texto.substr(fim);
}

// A line joins the body at its newline, and carriage returns are dropped, so CRLF files give the
// same result: lines "-----BEGIN X-----", "AB", "CD", "-----END X-----" give "ABCD".
std::string CorpoDoPem(const std::string& pem) {
    std::string corpo;
    std::string atual;
    for (const char c : pem) {
        if (c == '\n') {
            if (atual.rfind("-----", 0) != 0) {
                corpo += atual;
            }
            atual.clear();
        } else if (c != '\r') {
            atual += c;
        }
    }
    return corpo;
}

int Contar(const std::string& trecho, const std::string& texto) {
    int n = 0;
    // Stepping one character past each hit counts overlaps: "aa" occurs twice in "aaa".
    for (std::size_t p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1)) {
        ++n;
    }
    return n;
}

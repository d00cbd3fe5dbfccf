/*
 * Builds file names from an arrival number and a suffix, and writes content to them in one go.
 */
#include "Arquivamento.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

Arquivamento::Arquivamento(std::string pastaDada) : pasta(std::move(pastaDada)) {
    std::filesystem::create_directories(pasta);
}

std::string Arquivamento::Caminho(int numero, const std::string& sufixo) const {
    std::array<char, 16> prefixo{};
    // Zero padding makes names sort in arrival order: 42 with "biblioteca.txt" gives
    // 000042-biblioteca.txt.
    std::snprintf(prefixo.data(), prefixo.size(), "%06d-", numero);
    return (std::filesystem::path(pasta) / (prefixo.data() + sufixo)).string();
}

std::string Arquivamento::Gravar(int numero, const std::string& sufixo, const std::string& conteudo) const {
    std::string caminho = Caminho(numero, sufixo);
    std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
    f.write(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
    f.close();
    // Tested after the close, which flushes, so a failed open, write or flush ends here.
    if (!f) {
        throw std::runtime_error("não foi possível gravar " + caminho);
    }
    return caminho;
}

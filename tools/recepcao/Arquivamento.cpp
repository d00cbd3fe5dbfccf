/*
 * Writes numbered files into one folder, created by the constructor along with missing parents;
 * Gravar replaces a file of the same name.
 */
#include "Arquivamento.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

Arquivamento::Arquivamento(std::string pastaDada) : pasta(std::move(pastaDada)) {
    std::filesystem::create_directories(pasta);
}

std::string Arquivamento::Caminho(int numero, const std::string& sufixo) const {
    char prefixo[16];
    // Zero padding keeps names in numeric order: 42 gives "000042-".
    std::snprintf(prefixo, sizeof prefixo, "%06d-", numero);
    return (std::filesystem::path(pasta) / (prefixo + sufixo)).string();
}

std::string Arquivamento::Gravar(int numero, const std::string& sufixo, const std::string& conteudo) const {
    const std::string caminho = Caminho(numero, sufixo);
    std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
    f.write(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
    f.close();
    // Checked after close, so failures to open, write or flush all raise the error.
    if (!f) {
        throw std::runtime_error("não foi possível gravar " + caminho);
    }
    return caminho;
}

#pragma once

#include "Plataforma.h"

#include <cstddef>
#include <string>

// The sample Estoque on one line with its product repeated until the document passes the size.
inline std::string EstoqueDe(std::size_t tamanho) {
    const std::string base =
        Plataforma::LerArquivo(std::string(BLOCOX_TEST_DATA) + "/estoque-linha-unica.xml");
    const std::size_t inicio = base.find("<Produto>");
    const std::size_t fim = base.find("</Produto>") + std::string("</Produto>").size();
    const std::string produto = base.substr(inicio, fim - inicio);
    std::string produtos;
    produtos.reserve(tamanho + produto.size());
    while (produtos.size() < tamanho) {
        produtos += produto;
    }
    return base.substr(0, inicio) + produtos + base.substr(fim);
}

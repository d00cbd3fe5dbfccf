#pragma once

#include "ApoioTransporte.h"

#include <cstddef>
#include <string>

// An Estoque of at least `bytes` bytes on one line: the sample's products repeated.
inline std::string EstoqueGrande(std::size_t bytes) {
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

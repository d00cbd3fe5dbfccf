#pragma once

#include <array>
#include <cstddef>
#include <istream>

// Reads the whole stream from its start and hands each block read to usar(dados, tamanho). A read
// of nothing ends it, whatever size the stream claimed.
template <class Usar> void LerEmBlocos(std::istream& dados, Usar&& usar) {
    dados.clear();
    dados.seekg(0, std::ios::beg);
    std::array<char, 32768> bloco{};
    for (;;) {
        dados.read(bloco.data(), static_cast<std::streamsize>(bloco.size()));
        const auto lidos = static_cast<std::size_t>(dados.gcount());
        if (lidos == 0) {
            return;
        }
        usar(bloco.data(), lidos);
    }
}

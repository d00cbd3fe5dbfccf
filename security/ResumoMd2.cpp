#include "ResumoMd2.h"

#include <array>
#include <cstdint>
#include <nettle/md2.h>

std::string ResumoMd2(std::istream& dados) {
    md2_ctx contexto{};
    md2_init(&contexto);
    dados.clear();
    dados.seekg(0, std::ios::beg);
    std::array<char, 32768> bloco{};
    // A read of nothing ends the loop, whatever size the stream claimed.
    for (;;) {
        dados.read(bloco.data(), static_cast<std::streamsize>(bloco.size()));
        const auto lidos = static_cast<std::size_t>(dados.gcount());
        if (lidos == 0) {
            break;
        }
        md2_update(&contexto, lidos, reinterpret_cast<const std::uint8_t*>(bloco.data()));
    }
    std::array<std::uint8_t, MD2_DIGEST_SIZE> resumo{};
    md2_digest(&contexto, resumo.size(), resumo.data());
    return {resumo.begin(), resumo.end()};
}

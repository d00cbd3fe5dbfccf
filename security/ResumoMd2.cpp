/*
 * Hashes a stream by feeding its blocks in turn to one nettle MD2 context.
 */
#include "ResumoMd2.h"

#include "LeituraEmBlocos.h"

#include <array>
#include <cstdint>
#include <nettle/md2.h>

std::string ResumoMd2(std::istream& dados) {
    md2_ctx contexto{};
    md2_init(&contexto);
    LerEmBlocos(dados, [&contexto](const char* bloco, std::size_t tamanho) {
        md2_update(&contexto, tamanho, reinterpret_cast<const std::uint8_t*>(bloco));
    });
    std::array<std::uint8_t, MD2_DIGEST_SIZE> resumo{};
    md2_digest(&contexto, resumo.size(), resumo.data());
    // The string holds the raw digest bytes, not hex text, so it may contain zeros.
    return {resumo.begin(), resumo.end()};
}

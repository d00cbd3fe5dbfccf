/*
 * Rewrites a "|" separated filter into Qt's form by cutting it into parts and joining them again
 * in pairs.
 */
#include "Dialogos.h"

#include "DUZeDFeUtil.h"

#include <vector>

namespace {
// Empty parts are kept, so descriptions stay at even positions and patterns at odd ones.
std::vector<std::string> partes(const std::string& texto, char separador) {
    std::vector<std::string> resultado;
    std::string atual;
    for (const char c : texto) {
        if (c == separador) {
            resultado.push_back(atual);
            atual.clear();
        } else {
            atual += c;
        }
    }
    resultado.push_back(atual);
    return resultado;
}
} // namespace

std::string FiltroNoFormatoQt(const std::string& filtro) {
    // Without this, the single empty part would come out as " (*)".
    if (filtro.empty()) {
        return "";
    }
    const std::vector<std::string> pedacos = partes(filtro, '|');
    std::string resultado;
    for (std::size_t i = 0; i < pedacos.size(); i += 2) {
        // A description without patterns stands for all files.
        const std::string padroes =
            i + 1 < pedacos.size() ? SubstituirTodos(Aparar(pedacos[i + 1]), ";", " ") : "*";
        if (!resultado.empty()) {
            resultado += ";;";
        }
        resultado += pedacos[i] + " (" + padroes + ")";
    }
    return resultado;
}

#include "DocumentoBlocoX.h"

#include "DUZeDFeUtil.h"
#include "Plataforma.h"

namespace {

bool SoQuebrasCrLf(const std::string& texto) {
    for (std::size_t i = texto.find_first_of("\r\n"); i != std::string::npos;
         i = texto.find_first_of("\r\n", i + 2)) {
        if (texto[i] != '\r' || i + 1 == texto.size() || texto[i + 1] != '\n') {
            return false;
        }
    }
    return true;
}

} // namespace

std::string LerLinhasComCrLf(const std::string& caminho) {
    return LinhasComCrLf(Plataforma::LerArquivo(caminho, FolgaParaAssinatura));
}

std::string LinhasComCrLf(std::string texto) {
    // Without this the inserted ID DTD would land after the mark and the file would not parse.
    if (texto.starts_with("\xEF\xBB\xBF")) {
        texto.erase(0, 3);
    }
    // Most files break their lines with CR LF already, or not at all: those are kept as they
    // came instead of copied, which for a large file is worth its room and time.
    if (!SoQuebrasCrLf(texto)) {
        texto = NormalizarQuebrasCrLf(texto);
    }
    if (!texto.empty() && !texto.ends_with("\r\n")) {
        if (texto.capacity() < texto.size() + 2) {
            // A text with exactly the room needed: growing this one would double its room.
            std::string maior;
            maior.reserve(texto.size() + 2);
            maior += texto;
            texto.swap(maior);
        }
        texto += "\r\n";
    }
    return texto;
}

std::string ElementoDocumentoBlocoX(const std::string& texto) {
    if (ContemEmQualquerCaixa(texto, "</reducaoz>")) {
        return "ReducaoZ";
    }
    if (ContemEmQualquerCaixa(texto, "</estoque>")) {
        return "Estoque";
    }
    return "";
}

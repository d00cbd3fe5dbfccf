#include "DocumentoBlocoX.h"

#include "DUZeDFeUtil.h"
#include "Plataforma.h"

std::string LerLinhasComCrLf(const std::string& caminho) {
    return LinhasComCrLf(Plataforma::LerArquivo(caminho, FolgaParaAssinatura));
}

std::string LinhasComCrLf(std::string texto) {
    // Without this the inserted ID DTD would land after the mark and the file would not parse.
    if (texto.starts_with("\xEF\xBB\xBF")) {
        texto.erase(0, 3);
    }
    texto = NormalizarQuebrasCrLf(std::move(texto));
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

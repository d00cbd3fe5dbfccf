/*
 * Walks a parsed tree depth first and strips CR and LF from its text and CDATA nodes, changing the
 * tree in place.
 */
#include "QuebrasDeLinha.h"

#include <algorithm>
#include <cstring>
#include <libxml/xmlstring.h>
#include <string>

namespace {

void RemoverDoNo(xmlNode& no) {
    const char* conteudo = reinterpret_cast<const char*>(no.content);
    if (conteudo == nullptr || std::strpbrk(conteudo, "\r\n") == nullptr) {
        return;
    }
    std::string texto(conteudo);
    std::erase_if(texto, [](char c) { return c == '\r' || c == '\n'; });
    // libxml2 stores content set on text and CDATA nodes as it is, so an "&" here needs no
    // escaping; "a\r\nb" becomes "ab".
    xmlNodeSetContentLen(&no, reinterpret_cast<const xmlChar*>(texto.data()), static_cast<int>(texto.size()));
}

void RemoverDaArvore(xmlNode* primeiro) {
    for (xmlNode* no = primeiro; no != nullptr; no = no->next) {
        if (no->type == XML_TEXT_NODE || no->type == XML_CDATA_SECTION_NODE) {
            RemoverDoNo(*no);
        } else if (no->type == XML_ELEMENT_NODE) {
            RemoverDaArvore(no->children);
        }
    }
}

} // namespace

void RemoverQuebrasDeLinhaDosTextos(xmlDoc& doc) {
    RemoverDaArvore(doc.children);
}

/*
 * Parses received bytes into a libxml2 tree with a root and no DTD, and gives callers small
 * readers to walk it by type, namespace and text. The parse comes first; the readers keep no state
 * and only borrow nodes, so the XmlDoc must outlive them. The parser writes motivo only when it
 * returns an empty owner.
 */
#include "XmlSeguro.h"

#include <cstring>

namespace {

// An empty string counts as blank; only XML's four white space characters do, so a no-break space
// does not.
bool EmBranco(const char* texto) {
    for (; *texto != '\0'; ++texto) {
        if (*texto != ' ' && *texto != '\t' && *texto != '\r' && *texto != '\n') {
            return false;
        }
    }
    return true;
}

} // namespace

XmlDoc LerXmlSeguro(const std::string& texto, std::string& motivo) {
    XmlParserCtxt ctxt(xmlNewParserCtxt());
    if (!ctxt) {
        motivo = "sem memória para o leitor de XML";
        return nullptr;
    }
    // These flags silence printing only; the context still records the error read below.
    const int opcoes = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    XmlDoc doc(xmlCtxtReadMemory(ctxt.get(), texto.data(), static_cast<int>(texto.size()), "recebido.xml",
                                 nullptr, opcoes));
    if (!doc) {
        const xmlError* erro = xmlCtxtGetLastError(ctxt.get());
        motivo = "XML mal formado";
        if (erro != nullptr && erro->message != nullptr) {
            motivo += ": ";
            motivo += erro->message;
            while (!motivo.empty() && (motivo.back() == '\n' || motivo.back() == '\r')) {
                motivo.pop_back();
            }
        }
        return nullptr;
    }
    // Even an empty DOCTYPE leaves an internal subset in the tree, so it is caught here, after
    // parsing.
    if (doc->intSubset != nullptr || doc->extSubset != nullptr) {
        motivo = "DTD não é aceito";
        return nullptr;
    }
    if (xmlDocGetRootElement(doc.get()) == nullptr) {
        motivo = "XML sem elemento raiz";
        return nullptr;
    }
    return doc;
}

std::string TextoDoElemento(const xmlNode* no) {
    std::string texto;
    for (const xmlNode* f = no->children; f != nullptr; f = f->next) {
        // Direct children only: x, a child element holding y, then z gives "xz".
        if ((f->type == XML_TEXT_NODE || f->type == XML_CDATA_SECTION_NODE) && f->content != nullptr) {
            texto += reinterpret_cast<const char*>(f->content);
        }
    }
    return texto;
}

bool EhElemento(const xmlNode* no, const char* nome, const char* espaco) {
    // The prefix plays no part, and an element without a namespace never matches.
    return no != nullptr && no->type == XML_ELEMENT_NODE &&
           std::strcmp(reinterpret_cast<const char*>(no->name), nome) == 0 && no->ns != nullptr &&
           no->ns->href != nullptr && std::strcmp(reinterpret_cast<const char*>(no->ns->href), espaco) == 0;
}

bool FilhosElemento(const xmlNode* no, std::vector<const xmlNode*>& filhos) {
    filhos.clear();
    for (const xmlNode* f = no->children; f != nullptr; f = f->next) {
        if (f->type == XML_ELEMENT_NODE) {
            filhos.push_back(f);
        } else if (f->type == XML_TEXT_NODE || f->type == XML_CDATA_SECTION_NODE) {
            if (f->content != nullptr && !EmBranco(reinterpret_cast<const char*>(f->content))) {
                // filhos keeps the elements found before the stray text, so it is partial on
                // false.
                return false;
            }
        }
    }
    return true;
}

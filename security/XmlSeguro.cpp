#include "XmlSeguro.h"

#include <climits>

namespace {

xmlParserInputPtr RecusarEntidadeExterna(const char* /*url*/, const char* /*id*/, xmlParserCtxtPtr /*ctxt*/) {
    return nullptr;
}

// Swaps the process-wide entity loader for one that refuses everything, for one parse.
class LoaderRecusaTudo {
public:
    LoaderRecusaTudo() : anterior(xmlGetExternalEntityLoader()) {
        xmlSetExternalEntityLoader(RecusarEntidadeExterna);
    }
    ~LoaderRecusaTudo() { xmlSetExternalEntityLoader(anterior); }
    LoaderRecusaTudo(const LoaderRecusaTudo&) = delete;
    LoaderRecusaTudo& operator=(const LoaderRecusaTudo&) = delete;

private:
    xmlExternalEntityLoader anterior;
};

} // namespace

XmlDoc LerXmlSeguro(const std::string& texto) {
    if (texto.size() > static_cast<std::size_t>(INT_MAX)) {
        return nullptr;
    }
    const LoaderRecusaTudo recusa;
    // No XML_PARSE_HUGE: its limits are what stop an entity expansion bomb.
    constexpr int opcoes = XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    XmlDoc doc(xmlReadMemory(texto.data(), static_cast<int>(texto.size()), nullptr, nullptr, opcoes));
    if (doc && xmlDocGetRootElement(doc.get()) == nullptr) {
        return nullptr;
    }
    return doc;
}

#include "XmlSeguro.h"

#include <array>
#include <climits>

#ifdef XMLSEC_CRYPTO_OPENSSL
#include <xmlsec/crypto.h>
#include <xmlsec/transforms.h>
#endif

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
    LoaderRecusaTudo(LoaderRecusaTudo&&) = delete;
    LoaderRecusaTudo& operator=(LoaderRecusaTudo&&) = delete;

private:
    xmlExternalEntityLoader anterior;
};

} // namespace

XmlDoc LerXmlSeguro(const std::string& texto, int opcoesDeArmazenamento) {
    if (texto.size() > static_cast<std::size_t>(INT_MAX)) {
        return nullptr;
    }
    const LoaderRecusaTudo recusa;
    // No XML_PARSE_HUGE: its limits are what stop an entity expansion bomb.
    constexpr int opcoes = XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    XmlDoc doc(xmlReadMemory(texto.data(), static_cast<int>(texto.size()), nullptr, nullptr,
                             opcoes | (opcoesDeArmazenamento & XML_PARSE_COMPACT)));
    if (doc && xmlDocGetRootElement(doc.get()) == nullptr) {
        return nullptr;
    }
    return doc;
}

#ifdef XMLSEC_CRYPTO_OPENSSL
bool RestringirContexto(xmlSecDSigCtx& ctx) {
    ctx.enabledReferenceUris =
        static_cast<xmlSecTransformUriType>(xmlSecTransformUriTypeEmpty | xmlSecTransformUriTypeSameDocument);

    const std::array canonicalizacoes{
        xmlSecTransformInclC14NId,   xmlSecTransformInclC14NWithCommentsId,
        xmlSecTransformInclC14N11Id, xmlSecTransformInclC14N11WithCommentsId,
        xmlSecTransformExclC14NId,   xmlSecTransformExclC14NWithCommentsId,
    };
    const std::array resumos{xmlSecTransformSha1Id, xmlSecTransformSha256Id, xmlSecTransformSha512Id};
    const std::array assinaturas{xmlSecTransformRsaSha1Id, xmlSecTransformRsaSha256Id,
                                 xmlSecTransformRsaSha512Id};
    bool ok = xmlSecDSigCtxEnableReferenceTransform(&ctx, xmlSecTransformEnvelopedId) >= 0;
    for (const xmlSecTransformId id : canonicalizacoes) {
        ok = ok && xmlSecDSigCtxEnableReferenceTransform(&ctx, id) >= 0;
        ok = ok && xmlSecDSigCtxEnableSignatureTransform(&ctx, id) >= 0;
    }
    for (const xmlSecTransformId id : resumos) {
        ok = ok && xmlSecDSigCtxEnableReferenceTransform(&ctx, id) >= 0;
    }
    for (const xmlSecTransformId id : assinaturas) {
        ok = ok && xmlSecDSigCtxEnableSignatureTransform(&ctx, id) >= 0;
    }
    return ok;
}
#endif

#include "XmlSeguro.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

#ifdef XMLSEC_CRYPTO_OPENSSL
#include <xmlsec/crypto.h>
#include <xmlsec/transforms.h>
#endif

namespace {

using ContextoDoLeitor = std::unique_ptr<xmlParserCtxt, FreeWith<xmlFreeParserCtxt>>;

// The first entity of the document in hand whose text could not be read; the loader is
// process-wide and has no room for a caller's data, so it finds the note through this.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): set only around one parse
thread_local std::string* entidadeNaoLida = nullptr;

void AnotarEntidade(const std::string& qual) {
    if (entidadeNaoLida != nullptr && entidadeNaoLida->empty()) {
        *entidadeNaoLida = qual;
    }
}

xmlParserInputPtr RecusarEntidadeExterna(const char* url, const char* /*id*/, xmlParserCtxtPtr /*ctxt*/) {
    AnotarEntidade(std::string("externa: ") + (url != nullptr ? url : ""));
    return nullptr;
}

// A reference to an entity nobody declared is only a warning where the document names an
// external DTD that is not read, and the reference is then left out of the text.
void NotarEntidadeNaoDeclarada(void* /*contexto*/, xmlErrorPtr erro) {
    if (erro != nullptr &&
        (erro->code == XML_WAR_UNDECLARED_ENTITY || erro->code == XML_ERR_UNDECLARED_ENTITY)) {
        AnotarEntidade(std::string("não declarada: ") + (erro->str1 != nullptr ? erro->str1 : ""));
    }
}

// Hands the parser the pieces in order, as much as it asks for at a time.
struct LeitorDePartes {
    std::span<const std::string_view> partes;
    std::size_t parte = 0;
    std::size_t posicao = 0;
};

int LerPartes(void* contexto, char* destino, int tamanho) {
    auto& leitor = *static_cast<LeitorDePartes*>(contexto);
    const auto pedido = static_cast<std::size_t>(std::max(tamanho, 0));
    std::size_t entregue = 0;
    while (entregue < pedido && leitor.parte < leitor.partes.size()) {
        const std::string_view atual = leitor.partes[leitor.parte];
        const std::size_t n = std::min(pedido - entregue, atual.size() - leitor.posicao);
        std::memcpy(destino + entregue, atual.data() + leitor.posicao, n);
        entregue += n;
        leitor.posicao += n;
        if (leitor.posicao == atual.size()) {
            ++leitor.parte;
            leitor.posicao = 0;
        }
    }
    return static_cast<int>(entregue);
}

} // namespace

XmlDoc LerXmlSeguro(const std::string& texto, int opcoesDeArmazenamento, std::string* entidadeIlegivel) {
    const std::array partes{std::string_view(texto)};
    return LerXmlSeguro(partes, opcoesDeArmazenamento, entidadeIlegivel);
}

XmlDoc LerXmlSeguro(std::span<const std::string_view> partes, int opcoesDeArmazenamento,
                    std::string* entidadeIlegivel) {
    std::string naoLida;
    const TrocaDoCarregadorDeEntidades recusa(RecusarEntidadeExterna);
    const ContextoDoLeitor contexto(xmlNewParserCtxt());
    if (!contexto) {
        return nullptr;
    }
    // The parser's own report channels stay silent (options below); this one sees every
    // complaint, warnings included.
    contexto->sax->serror = NotarEntidadeNaoDeclarada;
    // No XML_PARSE_HUGE: its limits are what stop an entity expansion bomb.
    constexpr int opcoes = XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    // Read through callbacks rather than from one memory block, which libxml2 would first copy
    // whole into a buffer of its own: a large document then costs its tree and nothing more.
    LeitorDePartes leitor{partes};
    entidadeNaoLida = &naoLida;
    XmlDoc doc(xmlCtxtReadIO(contexto.get(), LerPartes, nullptr, &leitor, nullptr, nullptr,
                             opcoes | (opcoesDeArmazenamento & XML_PARSE_COMPACT)));
    entidadeNaoLida = nullptr;
    if (!naoLida.empty()) {
        if (entidadeIlegivel != nullptr) {
            *entidadeIlegivel = naoLida;
        }
        return nullptr;
    }
    if (doc && xmlDocGetRootElement(doc.get()) == nullptr) {
        return nullptr;
    }
    return doc;
}

std::string MensagemDeEntidadeIlegivel(const std::string& entidade) {
    return "Erro: O documento usa uma entidade cujo texto não pode ser lido (" + entidade + ")";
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

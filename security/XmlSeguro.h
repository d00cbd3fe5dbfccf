#pragma once

#include "Owners.h"

#include <libxml/parser.h>
#include <span>
#include <string>
#include <string_view>

// Parses a document from memory without ever reaching outside it: no network, no external
// entity, no external DTD. The internal subset still counts, so an ATTLIST there declares ID
// attributes. Internal entities are substituted. Returns null when the text is not
// well-formed or an external resource would be needed. A caller may add parser options that
// change only how the tree is stored (XML_PARSE_COMPACT), never what it may reach.
// A document that refers to an entity whose text cannot be read (an external one, or one that
// is not declared) is refused too rather than read with the reference dropped: the tree would
// no longer be the text that was written. entidadeIlegivel, when given, then tells which one.
XmlDoc LerXmlSeguro(const std::string& texto, int opcoesDeArmazenamento = 0,
                    std::string* entidadeIlegivel = nullptr);

// The signers' message for a document refused for such an entity.
std::string MensagemDeEntidadeIlegivel(const std::string& entidade);

// Swaps libxml2's process-wide external entity loader for another while it lives.
class TrocaDoCarregadorDeEntidades {
public:
    explicit TrocaDoCarregadorDeEntidades(xmlExternalEntityLoader carregador)
        : anterior(xmlGetExternalEntityLoader()) {
        xmlSetExternalEntityLoader(carregador);
    }
    ~TrocaDoCarregadorDeEntidades() { xmlSetExternalEntityLoader(anterior); }
    TrocaDoCarregadorDeEntidades(const TrocaDoCarregadorDeEntidades&) = delete;
    TrocaDoCarregadorDeEntidades& operator=(const TrocaDoCarregadorDeEntidades&) = delete;
    TrocaDoCarregadorDeEntidades(TrocaDoCarregadorDeEntidades&&) = delete;
    TrocaDoCarregadorDeEntidades& operator=(TrocaDoCarregadorDeEntidades&&) = delete;

private:
    xmlExternalEntityLoader anterior;
};
// The same for a document given as consecutive pieces read as one text: the signing pipeline
// hands over the document and its signature template without joining them into a copy. The
// parser reads the pieces a little at a time and keeps no copy of them either.
XmlDoc LerXmlSeguro(std::span<const std::string_view> partes, int opcoesDeArmazenamento = 0,
                    std::string* entidadeIlegivel = nullptr);

#ifdef XMLSEC_CRYPTO_OPENSSL
// Narrows a signature context, for signing and for verifying, to what an enveloped XMLDSig
// needs: references inside the document only (an empty URI or "#id"), and only the
// canonicalisation, enveloped-signature, digest and RSA transforms. A document that brings
// its own signature can neither fetch anything nor run XSLT.
// Returns false when the context refuses the narrowing.
bool RestringirContexto(xmlSecDSigCtx& ctx);
#endif

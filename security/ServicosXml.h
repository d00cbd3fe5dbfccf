#pragma once

#include "Owners.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The XML services of the store back-end, on libxml2 and xmlsec: parsing with the parser's
// error, XPath with namespace bindings, XSD validation, enveloped signing with a key that may
// live on a token, and verification with the certificate of the signature's own X509Data.

// A parser's or validator's complaint: its code, where it was found, and why.
struct ErroXml {
    int Codigo = 0;
    int Linha = 0;
    int Coluna = 0;
    std::string Motivo;
};

// The document, or the parser's error when the text is not well-formed. Nothing outside the
// text is ever read.
XmlDoc LerXml(const std::string& texto, ErroXml& erro);

// The first node the XPath selects, with the prefixes bound by declarations of the form
// xmlns:p="uri" (separated by spaces); null when nothing matches or the path is invalid.
xmlNodePtr SelecionarNo(xmlDoc& doc, xmlNodePtr contexto, const std::string& xpath,
                        const std::string& namespaces);

// Validates against the XSD file; the first complaint, or nothing when valid. Raises
// EDUZeDFeException when the schema file cannot be read as a schema.
std::optional<ErroXml> ValidarComXsd(xmlDoc& doc, const std::string& arquivoSchema);

// The whole document as libxml2 writes it, except that a document that declared no encoding
// keeps its UTF-8 characters as they came instead of turning them into character references.
// It is written once, straight into a text with room for the document and its signature: the
// room of the text given, when it has enough (the signed document's own text, no longer
// needed), else a new one of just that size. A failure raises EDUZeDFeException with the message.
std::string SerializarDocumento(xmlDoc& doc, std::size_t tamanhoPrevisto, std::string texto,
                                const std::string& mensagemDeErro);

// Signs the template that the XPath selects in the text, with the private key (asked for once
// the template is found, so a bad document asks for no PIN) and the holder's certificate (DER), which goes
// alone into KeyInfo's X509Data. The text comes as consecutive pieces read as one (the document and its
// template, never joined into a copy). Line breaks leave the text nodes of the parsed tree before signing.
// The signature value is checked with the certificate over the signed information before the text is
// returned, so a key that did not sign what it was given never delivers a signature. Returns the whole
// document serialised, into the room of textoCedido when given (the pieces are not read once parsed, so they
// may point into it); raises EDUZeDFeException with the store back-end's messages.
std::string AssinarXmlComChave(std::span<const std::string_view> partes, std::string* textoCedido,
                               const std::string& noAssinatura, const std::string& namespaces,
                               const std::function<EvpKey()>& obterChave, const std::string& certificadoDer);

// Verifies the signature the XPath selects with the key of the X509Data inside it. False with
// the reason in MensagemErro when it does not verify; an empty reason when the signature is
// simply wrong.
bool VerificarAssinaturaXml(const std::string& xml, const std::string& noAssinatura,
                            const std::string& namespaces, std::string& MensagemErro);

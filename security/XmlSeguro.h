#pragma once

#include "Owners.h"

#include <string>

// Parses a document from memory without ever reaching outside it: no network, no external
// entity, no external DTD. The internal subset still counts, so an ATTLIST there declares ID
// attributes. Internal entities are substituted. Returns null when the text is not
// well-formed or an external resource would be needed. A caller may add parser options that
// change only how the tree is stored (XML_PARSE_COMPACT), never what it may reach.
XmlDoc LerXmlSeguro(const std::string& texto, int opcoesDeArmazenamento = 0);

#ifdef XMLSEC_CRYPTO_OPENSSL
// Narrows a signature context, for signing and for verifying, to what an enveloped XMLDSig
// needs: references inside the document only (an empty URI or "#id"), and only the
// canonicalisation, enveloped-signature, digest and RSA transforms. A document that brings
// its own signature can neither fetch anything nor run XSLT.
// Returns false when the context refuses the narrowing.
bool RestringirContexto(xmlSecDSigCtx& ctx);
#endif

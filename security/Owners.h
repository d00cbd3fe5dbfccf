#pragma once

// One owner per C resource of the XML, signature, crypto and HTTP libraries, so nothing is
// freed by hand and nothing leaks on the way out of an error.

#include <curl/curl.h>
#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

template <auto Free> struct FreeWith {
    template <class T> void operator()(T* p) const noexcept {
        if (p) {
            Free(p);
        }
    }
};

// OpenSSL's stacks are freed through macros; this gives the call a fixed address to name.
inline void LiberarPilhaX509(STACK_OF(X509) * p) noexcept {
    sk_X509_pop_free(p, X509_free);
}

// Buffers OpenSSL allocates for the caller (DER encodings) are released through a macro; this
// gives the call an address.
inline void LiberarBufferOpenSsl(unsigned char* p) noexcept {
    OPENSSL_free(p);
}

using EvpKey = std::unique_ptr<EVP_PKEY, FreeWith<EVP_PKEY_free>>;
using EvpMd = std::unique_ptr<EVP_MD, FreeWith<EVP_MD_free>>;
using EvpMdCtx = std::unique_ptr<EVP_MD_CTX, FreeWith<EVP_MD_CTX_free>>;
using X509Cert = std::unique_ptr<X509, FreeWith<X509_free>>;
using X509Pilha = std::unique_ptr<STACK_OF(X509), FreeWith<LiberarPilhaX509>>;
using Bio = std::unique_ptr<BIO, FreeWith<BIO_free_all>>;
using Pkcs12 = std::unique_ptr<PKCS12, FreeWith<PKCS12_free>>;
using BufferOpenSsl = std::unique_ptr<unsigned char, FreeWith<LiberarBufferOpenSsl>>;

using CurlEasy = std::unique_ptr<CURL, FreeWith<curl_easy_cleanup>>;
using CurlLista = std::unique_ptr<curl_slist, FreeWith<curl_slist_free_all>>;

// libxml2 and xmlsec owners only where their headers are on the path: xmlsec's types change
// size with its build flags (XMLSEC_NO_SIZE_T), so only code compiled with those flags may see them.
#if __has_include(<libxml/tree.h>)
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

// libxml2 releases its strings through a function pointer variable, not a function.
inline void LiberarXmlChar(xmlChar* p) noexcept {
    xmlFree(p);
}

using XmlDoc = std::unique_ptr<xmlDoc, FreeWith<xmlFreeDoc>>;
using XmlTexto = std::unique_ptr<xmlChar, FreeWith<LiberarXmlChar>>;
using XmlSchemaParserCtx = std::unique_ptr<xmlSchemaParserCtxt, FreeWith<xmlSchemaFreeParserCtxt>>;
using XmlSchema = std::unique_ptr<xmlSchema, FreeWith<xmlSchemaFree>>;
using XmlSchemaValidCtx = std::unique_ptr<xmlSchemaValidCtxt, FreeWith<xmlSchemaFreeValidCtxt>>;
#endif

#ifdef XMLSEC_CRYPTO_OPENSSL
#include <xmlsec/keys.h>
#include <xmlsec/keysdata.h>
#include <xmlsec/keysmngr.h>
#include <xmlsec/xmldsig.h>

using DSigContext = std::unique_ptr<xmlSecDSigCtx, FreeWith<xmlSecDSigCtxDestroy>>;
using KeysMngr = std::unique_ptr<xmlSecKeysMngr, FreeWith<xmlSecKeysMngrDestroy>>;
using XmlSecKey = std::unique_ptr<xmlSecKey, FreeWith<xmlSecKeyDestroy>>;
using XmlSecKeyData = std::unique_ptr<xmlSecKeyData, FreeWith<xmlSecKeyDataDestroy>>;
#endif

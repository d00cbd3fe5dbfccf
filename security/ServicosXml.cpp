// OpenSSL's RSA object is reached directly to mark a token key as private for xmlsec.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "ServicosXml.h"

#include "DUZeDFeException.h"
#include "QuebrasDeLinha.h"
#include "XmlSecBiblioteca.h"
#include "XmlSeguro.h"

#include <climits>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <openssl/err.h>
#include <openssl/rsa.h>
#include <regex>
#include <xmlsec/crypto.h>
#include <xmlsec/membuf.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/openssl/x509.h>
#include <xmlsec/templates.h>
#include <xmlsec/xmltree.h>

namespace {

using XPathCtx = std::unique_ptr<xmlXPathContext, FreeWith<xmlXPathFreeContext>>;
using XPathObj = std::unique_ptr<xmlXPathObject, FreeWith<xmlXPathFreeObject>>;
using ParserCtx = std::unique_ptr<xmlParserCtxt, FreeWith<xmlFreeParserCtxt>>;
using SchemaParserCtx = std::unique_ptr<xmlSchemaParserCtxt, FreeWith<xmlSchemaFreeParserCtxt>>;

const char* const NsDSig = "http://www.w3.org/2000/09/xmldsig#";

ErroXml ErroDe(const xmlError* e) {
    ErroXml erro;
    if (e == nullptr) {
        return erro;
    }
    erro.Codigo = e->code;
    erro.Linha = e->line;
    erro.Coluna = e->int2;
    erro.Motivo = e->message != nullptr ? e->message : "";
    while (!erro.Motivo.empty() && (erro.Motivo.back() == '\n' || erro.Motivo.back() == '\r')) {
        erro.Motivo.pop_back();
    }
    return erro;
}

// The first complaint of a validation; the later ones follow from it.
void GuardarPrimeiroErro(void* destino, xmlErrorPtr e) {
    auto& erro = *static_cast<std::optional<ErroXml>*>(destino);
    if (!erro && e != nullptr && e->level >= XML_ERR_ERROR) {
        erro = ErroDe(e);
    }
}
void Silenciar(void* /*ctx*/, xmlErrorPtr /*erro*/) {}

// References by "#id" find their element through the Id attributes, declared here as IDs.
void RegistrarIds(xmlDoc& doc, xmlNodePtr no) {
    for (; no != nullptr; no = no->next) {
        if (no->type != XML_ELEMENT_NODE) {
            continue;
        }
        for (xmlAttrPtr a = no->properties; a != nullptr; a = a->next) {
            if (xmlStrEqual(a->name, BAD_CAST "Id") != 0 && xmlIsID(&doc, no, a) == 0) {
                const XmlTexto valor(xmlNodeListGetString(&doc, a->children, 1));
                if (valor && xmlGetID(&doc, valor.get()) == nullptr) {
                    xmlAddID(nullptr, &doc, valor.get(), a);
                }
            }
        }
        RegistrarIds(doc, no->children);
    }
}

// xmlsec takes an RSA key without a private exponent for a public key and will not sign with
// it. A key on a token never shows its exponent; a placeholder makes xmlsec accept it, while the
// key's own method (libp11's) still does every private operation on the token. Whatever signed,
// the signature is checked with the certificate afterwards.
void MarcarComoPrivada(EVP_PKEY& chave) {
    RSA* rsa = EVP_PKEY_get1_RSA(&chave);
    if (rsa == nullptr) {
        ERR_clear_error();
        return;
    }
    const std::unique_ptr<RSA, FreeWith<RSA_free>> dono(rsa);
    const BIGNUM* d = nullptr;
    RSA_get0_key(rsa, nullptr, nullptr, &d);
    if (d == nullptr) {
        BIGNUM* marcador = BN_new();
        if (marcador == nullptr || BN_one(marcador) != 1 ||
            RSA_set0_key(rsa, nullptr, nullptr, marcador) != 1) {
            BN_free(marcador);
        }
    }
    ERR_clear_error();
}

XmlSecKey ChaveDeAssinatura(EVP_PKEY& chave, const std::string& certificadoDer) {
    MarcarComoPrivada(chave);
    if (EVP_PKEY_up_ref(&chave) != 1) {
        return nullptr;
    }
    EvpKey referencia(&chave);
    XmlSecKeyData valor(xmlSecOpenSSLEvpKeyAdopt(referencia.get()));
    if (!valor) {
        return nullptr;
    }
    static_cast<void>(referencia.release());
    XmlSecKey k(xmlSecKeyCreate());
    if (!k || xmlSecKeySetValue(k.get(), valor.get()) < 0) {
        return nullptr;
    }
    static_cast<void>(valor.release());

    const auto* p = reinterpret_cast<const unsigned char*>(certificadoDer.data());
    X509Cert titular(d2i_X509(nullptr, &p, static_cast<long>(certificadoDer.size())));
    X509Cert copia(titular ? X509_dup(titular.get()) : nullptr);
    XmlSecKeyData dados(xmlSecKeyDataCreate(xmlSecOpenSSLKeyDataX509Id));
    if (!titular || !copia || !dados ||
        xmlSecOpenSSLKeyDataX509AdoptKeyCert(dados.get(), titular.get()) < 0) {
        return nullptr;
    }
    static_cast<void>(titular.release());
    if (xmlSecOpenSSLKeyDataX509AdoptCert(dados.get(), copia.get()) < 0) {
        return nullptr;
    }
    static_cast<void>(copia.release());
    if (xmlSecKeyAdoptData(k.get(), dados.get()) < 0) {
        return nullptr;
    }
    static_cast<void>(dados.release());
    return k;
}

// KeyInfo gets one X509Data with one certificate slot, filled by xmlsec.
bool PrepararKeyInfo(xmlNodePtr assinatura) {
    xmlNodePtr keyInfo = xmlSecTmplSignatureEnsureKeyInfo(assinatura, nullptr);
    if (keyInfo == nullptr) {
        return false;
    }
    if (xmlSecFindChild(keyInfo, static_cast<const xmlChar*>(xmlSecNodeX509Data),
                        static_cast<const xmlChar*>(xmlSecDSigNs)) != nullptr) {
        return true;
    }
    xmlNodePtr x509 = xmlSecTmplKeyInfoAddX509Data(keyInfo);
    return x509 != nullptr && xmlSecTmplX509DataAddCertificate(x509) != nullptr;
}

bool Verifica(xmlNodePtr assinatura, const std::string& certificadoDer, std::string* motivo) {
    const DSigContext ctx(xmlSecDSigCtxCreate(nullptr));
    if (!ctx || !RestringirContexto(*ctx)) {
        if (motivo != nullptr) {
            *motivo = "Erro ao verificar assinatura do arquivo: contexto de verificação";
        }
        return false;
    }
    ctx->signKey = xmlSecCryptoAppKeyLoadMemory(reinterpret_cast<const xmlSecByte*>(certificadoDer.data()),
                                                static_cast<xmlSecSize>(certificadoDer.size()),
                                                xmlSecKeyDataFormatCertDer, nullptr, nullptr, nullptr);
    if (ctx->signKey == nullptr) {
        if (motivo != nullptr) {
            *motivo = "Erro criar a Chave de KeyInfo.";
        }
        return false;
    }
    if (xmlSecDSigCtxVerify(ctx.get(), assinatura) < 0) {
        if (motivo != nullptr) {
            *motivo = "Erro ao verificar assinatura do arquivo: a assinatura não pôde ser processada";
        }
        return false;
    }
    return ctx->status == xmlSecDSigStatusSucceeded;
}

std::string TextoDoNo(xmlNodePtr no) {
    const XmlTexto t(xmlNodeGetContent(no));
    return t ? std::string(reinterpret_cast<const char*>(t.get())) : std::string();
}

std::string DecodificarBase64(const std::string& texto) {
    std::string limpo;
    for (const char c : texto) {
        if (c != ' ' && c != '\r' && c != '\n' && c != '\t') {
            limpo += c;
        }
    }
    if (limpo.empty() || limpo.size() > static_cast<std::size_t>(INT_MAX)) {
        return {};
    }
    std::string saida(limpo.size() / 4 * 3 + 4, '\0');
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(saida.data()),
                        reinterpret_cast<const unsigned char*>(limpo.data()), static_cast<int>(limpo.size()));
    if (n < 0) {
        return {};
    }
    auto tamanho = static_cast<std::size_t>(n);
    // EVP_DecodeBlock counts the padding as zero bytes.
    for (std::size_t i = limpo.size(); i > 0 && limpo[i - 1] == '=' && tamanho > 0; --i) {
        --tamanho;
    }
    saida.resize(tamanho);
    return saida;
}

// The signature value xmlsec just made, checked with the certificate's public key over the
// canonical signed information it signed (RSA-SHA1, the template's only method). The references'
// digests are xmlsec's own work over the tree in hand; what a token could get wrong is the
// signature, made with a key that is not the certificate's.
bool AssinaturaConfere(xmlSecDSigCtx& ctx, const std::string& certificadoDer) {
    xmlSecBufferPtr assinado = ctx.preSignMemBufMethod != nullptr
                                   ? xmlSecTransformMemBufGetBuffer(ctx.preSignMemBufMethod)
                                   : nullptr;
    if (assinado == nullptr || ctx.result == nullptr) {
        return false;
    }
    // The signing chain ends in base64, as the value is written into the document.
    const std::string valor = DecodificarBase64(std::string(
        reinterpret_cast<const char*>(xmlSecBufferGetData(ctx.result)), xmlSecBufferGetSize(ctx.result)));
    const auto* p = reinterpret_cast<const unsigned char*>(certificadoDer.data());
    const X509Cert cert(d2i_X509(nullptr, &p, static_cast<long>(certificadoDer.size())));
    EVP_PKEY* publica = cert ? X509_get0_pubkey(cert.get()) : nullptr;
    const EvpMdCtx verificacao(EVP_MD_CTX_new());
    return publica != nullptr && verificacao &&
           EVP_DigestVerifyInit(verificacao.get(), nullptr, EVP_sha1(), nullptr, publica) == 1 &&
           EVP_DigestVerify(verificacao.get(), reinterpret_cast<const unsigned char*>(valor.data()),
                            valor.size(), xmlSecBufferGetData(assinado), xmlSecBufferGetSize(assinado)) == 1;
}

int AcrescentarAoTexto(void* texto, const char* dados, int tamanho) {
    try {
        static_cast<std::string*>(texto)->append(dados, static_cast<std::size_t>(tamanho));
        return tamanho;
    } catch (...) { // NOLINT(bugprone-empty-catch): the failure is libxml2's return code, checked below
        return -1;
    }
}

} // namespace

std::string SerializarDocumento(xmlDoc& doc, std::size_t tamanhoPrevisto, std::string texto,
                                const std::string& mensagemDeErro) {
    const char* codificacao = doc.encoding != nullptr ? reinterpret_cast<const char*>(doc.encoding) : "UTF-8";
    const std::size_t espaco = tamanhoPrevisto + 8192;
    if (texto.capacity() < espaco) {
        // Reserving on a text with room of its own could double that room instead.
        std::string().swap(texto);
        texto.reserve(espaco);
    }
    texto = "<?xml version=\"1.0\"";
    if (doc.encoding != nullptr) {
        texto += " encoding=\"" + std::string(codificacao) + "\"";
    }
    texto += "?>";
    xmlSaveCtxtPtr salvar = xmlSaveToIO(AcrescentarAoTexto, nullptr, &texto, codificacao, XML_SAVE_NO_DECL);
    if (salvar == nullptr) {
        throw EDUZeDFeException(mensagemDeErro);
    }
    const long escrito = xmlSaveDoc(salvar, &doc);
    if (xmlSaveClose(salvar) < 0 || escrito < 0) {
        throw EDUZeDFeException(mensagemDeErro);
    }
    return texto;
}

XmlDoc LerXml(const std::string& texto, ErroXml& erro) {
    erro = {};
    XmlDoc doc = LerXmlSeguro(texto);
    if (doc) {
        return doc;
    }
    // Parsed again only for the complaint: without entity substitution nothing outside the
    // text is read.
    const ParserCtx ctx(xmlNewParserCtxt());
    if (!ctx || texto.size() > static_cast<std::size_t>(INT_MAX)) {
        erro.Motivo = "documento vazio ou grande demais";
        return nullptr;
    }
    // The first complaint names the fault; the parser's last one is often only "premature end".
    std::optional<ErroXml> primeiro;
    xmlSetStructuredErrorFunc(&primeiro, GuardarPrimeiroErro);
    const XmlDoc segundo(xmlCtxtReadMemory(ctx.get(), texto.data(), static_cast<int>(texto.size()), nullptr,
                                           nullptr, XML_PARSE_NONET | XML_PARSE_NOWARNING));
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    erro = primeiro ? *primeiro : ErroDe(xmlCtxtGetLastError(ctx.get()));
    if (erro.Codigo == 0) {
        erro.Codigo = XML_ERR_DOCUMENT_EMPTY;
        erro.Motivo = "Documento vazio";
    }
    return nullptr;
}

xmlNodePtr SelecionarNo(xmlDoc& doc, xmlNodePtr contexto, const std::string& xpath,
                        const std::string& namespaces) {
    const XPathCtx ctx(xmlXPathNewContext(&doc));
    if (!ctx) {
        return nullptr;
    }
    static const std::regex declaracao(R"re(xmlns:([A-Za-z_][A-Za-z0-9_.\-]*)\s*=\s*(["'])(.*?)\2)re");
    for (std::sregex_iterator i(namespaces.begin(), namespaces.end(), declaracao), fim; i != fim; ++i) {
        xmlXPathRegisterNs(ctx.get(), BAD_CAST(*i)[1].str().c_str(), BAD_CAST(*i)[3].str().c_str());
    }
    ctx->node = contexto != nullptr ? contexto : xmlDocGetRootElement(&doc);
    xmlSetStructuredErrorFunc(nullptr, Silenciar);
    const XPathObj resultado(xmlXPathEvalExpression(BAD_CAST xpath.c_str(), ctx.get()));
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    if (!resultado || resultado->type != XPATH_NODESET || resultado->nodesetval == nullptr ||
        resultado->nodesetval->nodeNr == 0) {
        return nullptr;
    }
    return resultado->nodesetval->nodeTab[0];
}

std::optional<ErroXml> ValidarComXsd(xmlDoc& doc, const std::string& arquivoSchema) {
    // The schema is the program's own file, read with its includes from disk, never the network.
    const XmlDoc docSchema(xmlReadFile(arquivoSchema.c_str(), nullptr,
                                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!docSchema) {
        throw EDUZeDFeException("Schema não pode ser carregado: " + arquivoSchema);
    }
    const SchemaParserCtx parser(xmlSchemaNewDocParserCtxt(docSchema.get()));
    if (!parser) {
        throw EDUZeDFeException("Schema não pode ser carregado: " + arquivoSchema);
    }
    xmlSchemaSetParserStructuredErrors(parser.get(), Silenciar, nullptr);
    const XmlSchema schema(xmlSchemaParse(parser.get()));
    if (!schema) {
        throw EDUZeDFeException("Schema não pode ser carregado: " + arquivoSchema);
    }
    const XmlSchemaValidCtx validacao(xmlSchemaNewValidCtxt(schema.get()));
    if (!validacao) {
        throw EDUZeDFeException("Schema não pode ser carregado: " + arquivoSchema);
    }
    std::optional<ErroXml> erro;
    xmlSchemaSetValidStructuredErrors(validacao.get(), GuardarPrimeiroErro, &erro);
    const int r = xmlSchemaValidateDoc(validacao.get(), &doc);
    if (r != 0 && !erro) {
        erro = ErroXml{r, 0, 0, "Documento inválido"};
    }
    return erro;
}

std::string AssinarXmlComChave(std::span<const std::string_view> partes, std::string* textoCedido,
                               const std::string& noAssinatura, const std::string& namespaces,
                               const std::function<EvpKey()>& obterChave, const std::string& certificadoDer) {
    IniciarXmlSec();
    // Short texts are kept inside their nodes: a large document's tree takes less room.
    std::string entidadeIlegivel;
    const XmlDoc doc = LerXmlSeguro(partes, XML_PARSE_COMPACT, &entidadeIlegivel);
    if (!doc && !entidadeIlegivel.empty()) {
        throw EDUZeDFeException(MensagemDeEntidadeIlegivel(entidadeIlegivel));
    }
    std::size_t tamanho = 0;
    for (const std::string_view parte : partes) {
        tamanho += parte.size();
    }
    if (!doc) {
        std::string xml;
        xml.reserve(tamanho);
        for (const std::string_view parte : partes) {
            xml += parte;
        }
        throw EDUZeDFeException("Não foi possível carregar XML\r\n" + xml);
    }
    // The pieces are not read again: a text handed over lends its room to the signed text.
    std::string sala;
    if (textoCedido != nullptr) {
        sala = std::move(*textoCedido);
        sala.clear();
    }
    RemoverQuebrasDeLinhaDosTextos(*doc);
    RegistrarIds(*doc, doc->children);
    xmlNodePtr assinatura = SelecionarNo(*doc, nullptr, noAssinatura, namespaces);
    if (assinatura == nullptr || assinatura->type != XML_ELEMENT_NODE) {
        throw EDUZeDFeException("É preciso carregar o template antes de assinar.");
    }
    const EvpKey chave = obterChave();
    XmlSecKey k = chave ? ChaveDeAssinatura(*chave, certificadoDer) : nullptr;
    if (!k) {
        ERR_clear_error();
        throw EDUZeDFeException("Erro ao criar a chave do CSP.");
    }
    const DSigContext ctx(xmlSecDSigCtxCreate(nullptr));
    if (!ctx || !RestringirContexto(*ctx) || !PrepararKeyInfo(assinatura)) {
        throw EDUZeDFeException("Assinatura Falhou.");
    }
    ctx->signKey = k.release();
    // The canonical signed information is kept, so the signature value can be checked against
    // it without digesting the document again.
    ctx->flags |= XMLSEC_DSIG_FLAGS_STORE_SIGNATURE;
    if (xmlSecDSigCtxSign(ctx.get(), assinatura) < 0 || !AssinaturaConfere(*ctx, certificadoDer)) {
        ERR_clear_error();
        throw EDUZeDFeException("Assinatura Falhou.");
    }
    return SerializarDocumento(*doc, tamanho, std::move(sala), "Assinatura Falhou.");
}

bool VerificarAssinaturaXml(const std::string& xml, const std::string& noAssinatura,
                            const std::string& namespaces, std::string& MensagemErro) {
    MensagemErro.clear();
    IniciarXmlSec();
    const XmlDoc doc = LerXmlSeguro(xml);
    if (!doc) {
        MensagemErro = "Não foi possível carregar o arquivo.";
        return false;
    }
    RegistrarIds(*doc, doc->children);
    xmlNodePtr assinatura = SelecionarNo(*doc, nullptr, noAssinatura, namespaces);
    if (assinatura == nullptr || assinatura->type != XML_ELEMENT_NODE) {
        MensagemErro = "Não foi possível carregar ou ler a assinatura (" + noAssinatura + ")";
        return false;
    }
    // The certificate of the signature being checked, not the first one of the document.
    xmlNodePtr certificado =
        SelecionarNo(*doc, assinatura, "ds:KeyInfo/ds:X509Data", std::string("xmlns:ds=\"") + NsDSig + "\"");
    if (certificado == nullptr) {
        MensagemErro = "Erro ao ler KeyInfo.";
        return false;
    }
    xmlNodePtr x509 = xmlSecFindChild(certificado, static_cast<const xmlChar*>(xmlSecNodeX509Certificate),
                                      static_cast<const xmlChar*>(xmlSecDSigNs));
    const std::string der = x509 != nullptr ? DecodificarBase64(TextoDoNo(x509)) : std::string();
    if (der.empty()) {
        MensagemErro = "Erro criar a Chave de KeyInfo.";
        return false;
    }
    const bool ok = Verifica(assinatura, der, &MensagemErro);
    ERR_clear_error();
    return ok;
}

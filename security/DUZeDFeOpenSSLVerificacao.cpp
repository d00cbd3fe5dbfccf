// The PFX back-end's checks: schema validation with libxml2, signature verification with
// xmlsec, and digests (optionally signed) with OpenSSL. Verification and validation report a
// bad document through MensagemErro and never raise for it.
#include "DUZeDFeException.h"
#include "DUZeDFeOpenSSL.h"
#include "DUZeDFeUtil.h"
#include "ProvedoresOpenSSL.h"
#include "ResumoMd2.h"
#include "XmlSecBiblioteca.h"
#include "XmlSeguro.h"

#include <array>
#include <climits>
#include <libxml/xmlerror.h>
#include <openssl/err.h>
#include <vector>
#include <xmlsec/crypto.h>
#include <xmlsec/xmltree.h>

// Checks documents and computes digests for the PFX back-end. Validation parses the text and then
// the schema, and reports the outcome as a bool plus a message. Signature verification first works
// on the raw text: it takes out the embedded certificate and inserts a small DTD that declares Id
// as an ID attribute, so that the parsed tree can resolve the signature's "#..." reference.
// Digests read a stream from its beginning and, when signed, use the private key held by the
// object, loading it on first need. Library handles sit in owning wrappers, so the early returns
// release them.
std::string MontarDTD(const std::string& infElement) {
    std::string dtd = "<!DOCTYPE test [<!ATTLIST &infElement& Id ID #IMPLIED>]>";
    const std::string marca = "&infElement&";
    // The marker occurs once in the literal above, so find cannot miss. With infElement "infNFe"
    // the declaration reads ATTLIST infNFe Id ID #IMPLIED, which covers the Id attribute of that
    // element name and no other.
    dtd.replace(dtd.find(marca), marca.size(), infElement);
    return dtd;
}

// XML wants the DOCTYPE after the declaration and before the root element. With a 21-character
// declaration the DTD goes in at index 21; without a declaration the length is 0 and the DTD opens
// the text.
std::string InserirDTD(const std::string& Xml, const std::string& DTD) {
    const std::size_t fimDeclaracao = TamanhoDaDeclaracaoXml(Xml);
    return Xml.substr(0, fimDeclaracao) + DTD + Xml.substr(fimDeclaracao);
}

namespace {

// Schema diagnostics travel through MensagemErro; libxml2's own printing would repeat them.
void Silenciar(void* /*ctx*/, xmlErrorPtr /*erro*/) {}

// Returns the decoded bytes, or an empty string for empty, oversized or malformed input. The
// caller therefore has a single failure value to test. The upper bound exists because
// EVP_DecodeUpdate takes its length as an int.
std::string DecodificarBase64(const std::string& texto) {
    if (texto.empty() || texto.size() > static_cast<std::size_t>(INT_MAX)) {
        return {};
    }
    // Four characters give three bytes, and the extra 4 makes up for the rounding of the integer
    // division: 10 characters get 10 / 4 * 3 + 4 = 10 bytes of room.
    std::vector<unsigned char> saida(texto.size() / 4 * 3 + 4);
    const std::unique_ptr<EVP_ENCODE_CTX, FreeWith<EVP_ENCODE_CTX_free>> ctx(EVP_ENCODE_CTX_new());
    if (!ctx) {
        return {};
    }
    EVP_DecodeInit(ctx.get());
    int parcial = 0;
    // The decoder skips line breaks, so wrapped Base64 is accepted. Only a negative result is an
    // error: 0 means the end of the data was seen and 1 that more could follow.
    if (EVP_DecodeUpdate(ctx.get(), saida.data(), &parcial,
                         reinterpret_cast<const unsigned char*>(texto.data()),
                         static_cast<int>(texto.size())) < 0) {
        return {};
    }
    int final = 0;
    // Fails when the text stopped in the middle of a group of four characters, which is how a
    // truncated certificate is caught.
    if (EVP_DecodeFinal(ctx.get(), saida.data() + parcial, &final) < 0) {
        return {};
    }
    // The buffer is larger than the data, so the result is cut to the bytes both calls reported.
    return {reinterpret_cast<const char*>(saida.data()), static_cast<std::size_t>(parcial + final)};
}

// Takes the first certificate in the text and returns its DER bytes. The tags are matched
// literally, so a prefixed tag or one with attributes counts as absent and gives an empty result.
std::string CertificadoDoXml(const std::string& Xml) {
    const std::string abre = "<X509Certificate>";
    const std::size_t inicio = Xml.find(abre);
    const std::size_t fim = Xml.find("</X509Certificate>");
    // The last test keeps the length below from wrapping around when a closing tag comes before
    // the opening one. An empty element passes it and becomes empty in the decoder.
    if (inicio == std::string::npos || fim == std::string::npos || fim < inicio + abre.size()) {
        return {};
    }
    return DecodificarBase64(Xml.substr(inicio + abre.size(), fim - inicio - abre.size()));
}

// Passes over text, comments and other non-element nodes. The node given must not be null; the
// result is null when it has no child element.
xmlNodePtr PrimeiroFilhoElemento(xmlNodePtr no) {
    for (xmlNodePtr filho = no->children; filho != nullptr; filho = filho->next) {
        if (filho->type == XML_ELEMENT_NODE) {
            return filho;
        }
    }
    return nullptr;
}

// Gives the names under which CalcHash fetches algorithms from OpenSSL. A value outside the
// enumeration falls through to the empty name, for which the fetch finds nothing.
const char* NomeDigest(TSSLDgst digest) {
    switch (digest) {
    case TSSLDgst::dgstMD2:
        return "md2";
    case TSSLDgst::dgstMD4:
        return "md4";
    case TSSLDgst::dgstMD5:
        return "md5";
    case TSSLDgst::dgstRMD160:
        return "rmd160";
    case TSSLDgst::dgstSHA:
        return "sha";
    case TSSLDgst::dgstSHA1:
        return "sha1";
    case TSSLDgst::dgstSHA256:
        return "sha256";
    case TSSLDgst::dgstSHA512:
        return "sha512";
    }
    return "";
}

} // namespace

// True leaves MensagemErro empty. Each failing step before the validation itself sets its own text
// and returns at once.
bool TDFeOpenSSL::Validar(const std::string& Xml, const std::string& ArquivoSchema,
                          std::string& MensagemErro) {
    MensagemErro.clear();
    IniciarXmlSec();

    const XmlDoc doc = LerXmlSeguro(Xml);
    if (!doc) {
        MensagemErro = "Erro: unable to parse";
        return false;
    }
    // The schema is the program's own file: read from disk with its includes, never from
    // the network.
    const XmlDoc docSchema(
        xmlReadFile(ArquivoSchema.c_str(), nullptr,
                    XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!docSchema) {
        MensagemErro = "Erro: Schema não pode ser carregado ou está corrompido";
        return false;
    }
    // Its xs:include and xs:import come from disk too: the loader refuses every network URL
    // while the schema is parsed.
    const TrocaDoCarregadorDeEntidades semRede(xmlNoNetExternalEntityLoader);
    // Declaration order matters from here on: locals are destroyed in reverse, so the validation
    // context goes before its schema, and the schema before the tree it was built from.
    const XmlSchemaParserCtx contextoParser(xmlSchemaNewDocParserCtxt(docSchema.get()));
    if (!contextoParser) {
        MensagemErro = "Erro: unable to create a parser context for the schema";
        return false;
    }
    xmlSchemaSetParserStructuredErrors(contextoParser.get(), Silenciar, nullptr);
    const XmlSchema schema(xmlSchemaParse(contextoParser.get()));
    if (!schema) {
        MensagemErro = "Error: the schema itself is not valid";
        return false;
    }
    const XmlSchemaValidCtx contextoValidacao(xmlSchemaNewValidCtxt(schema.get()));
    if (!contextoValidacao) {
        MensagemErro = "Error: unable to create a validation context for the schema";
        return false;
    }
    xmlSchemaSetValidStructuredErrors(contextoValidacao.get(), Silenciar, nullptr);
    // Clears what earlier libxml2 calls on this thread left behind, so the error read below
    // belongs to this validation.
    xmlResetLastError();
    // Zero means valid; a positive value is a validation error and a negative one an internal
    // failure. Both of the latter end in false.
    if (xmlSchemaValidateDoc(contextoValidacao.get(), doc.get()) == 0) {
        return true;
    }
    // libxml2 keeps just the most recent error, so a document with several faults reports the last
    // one, as its code, " - " and the library's text. If none was recorded the message stays
    // empty, and the result alone tells the failure.
    const xmlError* erro = xmlGetLastError();
    if (erro != nullptr) {
        MensagemErro = std::to_string(erro->code) + " - " + (erro->message != nullptr ? erro->message : "");
    }
    return false;
}

// Verifies the signature that is a sibling of infElement, using the key of the certificate carried
// in the document. The last two parameters play no part here.
bool TDFeOpenSSL::ValidarAssinatura(const std::string& Xml, std::string& MensagemErro,
                                    const std::string& infElement, const std::string& /*NoAssinatura*/,
                                    const std::string& /*NamespacesSelecao*/) {
    MensagemErro.clear();
    IniciarXmlSec();

    const std::string certificado = CertificadoDoXml(Xml);
    const std::string x = InserirDTD(Xml, MontarDTD(infElement));

    const KeysMngr gerenciador(xmlSecKeysMngrCreate());
    if (!gerenciador) {
        MensagemErro = "Erro: Falha ao criar Gerenciador de Chaves \"xmlSecKeysMngrCreate\"";
        return false;
    }
    // A newly created manager has no stores; this call adds them, so it must come before the
    // certificate is loaded.
    if (xmlSecCryptoAppDefaultKeysMngrInit(gerenciador.get()) < 0) {
        MensagemErro =
            "Erro: Falha ao inicializar o Gerenciador de Chaves \"xmlSecCryptoAppDefaultKeysMngrInit\"";
        return false;
    }
    // A missing or undecodable certificate arrives here as an empty string and gets the same
    // message as one the library rejects.
    if (certificado.empty() || xmlSecCryptoAppKeysMngrCertLoadMemory(
                                   gerenciador.get(), reinterpret_cast<const xmlSecByte*>(certificado.data()),
                                   static_cast<xmlSecSize>(certificado.size()), xmlSecKeyDataFormatCertDer,
                                   xmlSecKeyDataTypeTrusted) < 0) {
        MensagemErro = "Erro: Falha ao ler informação do Certificado no Gerenciador de Chaves";
        return false;
    }

    const XmlDoc doc = LerXmlSeguro(x);
    if (!doc) {
        MensagemErro = "Erro: Falha ao interpretar o XML \"xmlParseDoc\"";
        return false;
    }
    // Whitespace between elements of an indented document is no obstacle: the walk goes
    // from element to first child element.
    xmlNodePtr no = xmlDocGetRootElement(doc.get());
    // Follows only the first child element at each level and compares names without their
    // namespace. With root NFe and first child infNFe it stops at the second step; an infElement
    // that comes after another sibling is not found.
    while (no != nullptr && xmlStrEqual(no->name, BAD_CAST infElement.c_str()) == 0) {
        no = PrimeiroFilhoElemento(no);
    }
    if (no == nullptr) {
        MensagemErro = "Erro: Falha ao localizar o nó de Assinatura";
        return false;
    }
    // The signature sits beside the signed element, so its parent must be an element too.
    xmlNodePtr pai = no->parent;
    if (pai == nullptr || pai->type != XML_ELEMENT_NODE) {
        MensagemErro = "Erro: Falha ao localizar o nó Raiz";
        return false;
    }
    // Looks only among the direct children of the parent, and only for a Signature in the XML
    // signature namespace.
    xmlNodePtr assinatura = xmlSecFindChild(pai, static_cast<const xmlChar*>(xmlSecNodeSignature),
                                            static_cast<const xmlChar*>(xmlSecDSigNs));
    if (assinatura == nullptr) {
        MensagemErro = "Erro: Falha ao localizar o nó de Assinatura";
        return false;
    }

    const DSigContext ctx(xmlSecDSigCtxCreate(gerenciador.get()));
    if (!ctx) {
        MensagemErro = "Erro: Falha ao criar Ctx \"xmlSecDSigCtxCreate\"";
        return false;
    }
    if (!RestringirContexto(*ctx)) {
        MensagemErro = "Erro: Falha ao criar Ctx \"xmlSecDSigCtxCreate\"";
        return false;
    }
    // With signKey set, xmlsec uses this key instead of looking one up through KeyInfo. The
    // context owns it from then on and destroys it with itself.
    ctx->signKey = xmlSecCryptoAppKeyLoadMemory(reinterpret_cast<const xmlSecByte*>(certificado.data()),
                                                static_cast<xmlSecSize>(certificado.size()),
                                                xmlSecKeyDataFormatCertDer, nullptr, nullptr, nullptr);
    if (ctx->signKey == nullptr) {
        MensagemErro = "Erro: Falha ao ler a Chave Publica do Certificado";
        return false;
    }
    // A negative result means the processing could not be completed. A signature that merely does
    // not match still returns 0, so the status test below is needed as well.
    if (xmlSecDSigCtxVerify(ctx.get(), assinatura) < 0) {
        MensagemErro = "Erro: Falha na verificação da Assinatura";
        return false;
    }
    if (ctx->status != xmlSecDSigStatusSucceeded) {
        MensagemErro = "Erro: Assinatura é inválida";
        return false;
    }
    return true;
}

std::string TDFeOpenSSL::CalcHash(std::istream& Dados, TSSLDgst Digest, bool ComAssinatura) {
    // MD2 is offered as a digest only: a signature over it stays empty, as for any digest
    // OpenSSL does not offer.
    if (Digest == TSSLDgst::dgstMD2 && !ComAssinatura) {
        return ResumoMd2(Dados);
    }
    const char* nome = NomeDigest(Digest);
    // The key is loaded on the first signed call and reused afterwards; a plain digest needs no
    // certificate.
    if (ComAssinatura && !ChavePrivada) {
        CarregarCertificado();
    }
    // Must precede the fetch, which finds only algorithms that a loaded provider offers.
    GarantirProvedoresOpenSSL();

    // A stream already read to its end carries the fail bit, and seekg does nothing while it is
    // set, so the state is cleared first.
    Dados.clear();
    Dados.seekg(0, std::ios::beg);
    const EvpMd md(EVP_MD_fetch(nullptr, nome, nullptr));
    const EvpMdCtx ctx(EVP_MD_CTX_new());
    if (!md || !ctx) {
        // A digest this OpenSSL build does not offer gives an empty result.
        ERR_clear_error();
        return {};
    }
    const bool iniciou =
        ComAssinatura ? EVP_DigestSignInit(ctx.get(), nullptr, md.get(), nullptr, ChavePrivada.get()) == 1
                      : EVP_DigestInit_ex(ctx.get(), md.get(), nullptr) == 1;
    if (!iniciou) {
        ERR_clear_error();
        return {};
    }

    std::array<char, 32768> bloco{};
    // The last read usually falls short and fails, yet its bytes count, hence the gcount test. For
    // 70000 bytes the blocks are 32768, 32768 and 4464. An empty stream skips the loop and yields
    // the digest of no data.
    while (Dados.read(bloco.data(), bloco.size()) || Dados.gcount() > 0) {
        const auto lidos = static_cast<std::size_t>(Dados.gcount());
        const int ok = ComAssinatura ? EVP_DigestSignUpdate(ctx.get(), bloco.data(), lidos)
                                     : EVP_DigestUpdate(ctx.get(), bloco.data(), lidos);
        if (ok != 1) {
            ERR_clear_error();
            return {};
        }
    }

    if (ComAssinatura) {
        std::size_t tamanho = 0;
        // With a null buffer this only asks for the largest possible size. The second call writes
        // the signature and stores the real length, which may be smaller for some key types, so
        // the string is cut afterwards.
        if (EVP_DigestSignFinal(ctx.get(), nullptr, &tamanho) != 1) {
            ERR_clear_error();
            return {};
        }
        std::string assinatura(tamanho, '\0');
        if (EVP_DigestSignFinal(ctx.get(), reinterpret_cast<unsigned char*>(assinatura.data()), &tamanho) !=
            1) {
            ERR_clear_error();
            return {};
        }
        assinatura.resize(tamanho);
        return assinatura;
    }
    std::string resumo(static_cast<std::size_t>(EVP_MAX_MD_SIZE), '\0');
    unsigned int tamanho = 0;
    if (EVP_DigestFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(resumo.data()), &tamanho) != 1) {
        ERR_clear_error();
        return {};
    }
    // The buffer has room for the largest digest; SHA-1, for one, keeps 20 bytes. The result is
    // raw bytes, not hexadecimal text.
    resumo.resize(tamanho);
    return resumo;
}

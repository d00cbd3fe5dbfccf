// The PFX back-end's signing pipeline: the signature template, the parsed document without
// line breaks in its text, the signed element's ID, xmlsec, and the clean-up of the signed text.
#include "DUZeDFeException.h"
#include "DUZeDFeOpenSSL.h"
#include "DUZeDFeUtil.h"
#include "QuebrasDeLinha.h"
#include "ServicosXml.h"
#include "XmlSecBiblioteca.h"
#include "XmlSeguro.h"

#include <algorithm>
#include <array>
#include <xmlsec/crypto.h>
#include <xmlsec/openssl/x509.h>
#include <xmlsec/transforms.h>
#include <xmlsec/xmltree.h>

std::string TDFeOpenSSL::Assinar(const std::string& Xml, const std::string& ElementoDocumento,
                                 const std::string& infElement, const std::string& NoAssinatura,
                                 const std::string& /*NamespacesSelecao*/,
                                 const std::string& AtributosAssinatura) {
    return AssinarTexto(Xml, nullptr, ElementoDocumento, infElement, NoAssinatura, AtributosAssinatura);
}

std::string TDFeOpenSSL::AssinarCedido(std::string&& Xml, const std::string& ElementoDocumento,
                                       const std::string& infElement, const std::string& NoAssinatura,
                                       const std::string& /*NamespacesSelecao*/,
                                       const std::string& AtributosAssinatura) {
    return AssinarTexto(Xml, &Xml, ElementoDocumento, infElement, NoAssinatura, AtributosAssinatura);
}

std::string TDFeOpenSSL::AssinarTexto(const std::string& Xml, std::string* textoCedido,
                                      const std::string& ElementoDocumento, const std::string& infElement,
                                      const std::string& NoAssinatura,
                                      const std::string& AtributosAssinatura) {
    // The text goes to the parser as it came; its line breaks leave the parsed tree's text
    // before signing (the delivered text carries none), so what is signed is what leaves. The
    // template is read by the parser between the two pieces of the text, never joined with
    // them into a copy.
    if (!XmlEstaAssinado(Xml) || !NoAssinatura.empty()) {
        const DocumentoComModelo cortado =
            CortarParaAssinatura(Xml, true, ElementoDocumento, AtributosAssinatura);
        const std::array<std::string_view, 3> partes{cortado.antes, cortado.modelo, cortado.fim};
        return AjustarXmlAssinado(AssinarComXmlSec(partes, infElement, textoCedido));
    }
    const std::array<std::string_view, 1> partes{Xml};
    return AjustarXmlAssinado(AssinarComXmlSec(partes, infElement, textoCedido));
}

namespace {

// A PFX exported with its chain gives xmlsec every certificate; the signature must carry
// only the holder's, so the key's certificate data is rebuilt with that one alone.
bool ManterSoCertificadoDoTitular(xmlSecKey& chave) {
    xmlSecKeyDataPtr dados = xmlSecKeyGetData(&chave, xmlSecOpenSSLKeyDataX509Id);
    if (dados == nullptr) {
        return true;
    }
    X509* titular = xmlSecOpenSSLKeyDataX509GetKeyCert(dados);
    if (titular == nullptr || xmlSecOpenSSLKeyDataX509GetCertsSize(dados) <= 1) {
        return true;
    }
    XmlSecKeyData novos(xmlSecKeyDataCreate(xmlSecOpenSSLKeyDataX509Id));
    X509Cert chaveCert(X509_dup(titular));
    X509Cert listaCert(X509_dup(titular));
    if (!novos || !chaveCert || !listaCert) {
        return false;
    }
    // Each adoption hands the certificate to xmlsec only when it succeeds.
    if (xmlSecOpenSSLKeyDataX509AdoptKeyCert(novos.get(), chaveCert.get()) < 0) {
        return false;
    }
    static_cast<void>(chaveCert.release());
    if (xmlSecOpenSSLKeyDataX509AdoptCert(novos.get(), listaCert.get()) < 0) {
        return false;
    }
    static_cast<void>(listaCert.release());
    if (xmlSecKeyAdoptData(&chave, novos.get()) < 0) {
        return false;
    }
    static_cast<void>(novos.release());
    return true;
}

// The signed element's Id attribute is made an XML ID on the parsed tree, as an ATTLIST for
// that element would make it, so that the reference "#value" finds it. No DOCTYPE is put into
// the text: a document may already have one, and the delivered text carries none of ours.
void DeclararIds(xmlDoc& doc, xmlNode* primeiro, const xmlChar* elemento) {
    for (xmlNode* no = primeiro; no != nullptr; no = no->next) {
        if (no->type != XML_ELEMENT_NODE) {
            continue;
        }
        if (xmlStrEqual(no->name, elemento) != 0) {
            xmlAttr* id = xmlHasNsProp(no, BAD_CAST "Id", nullptr);
            if (id != nullptr && id->atype != XML_ATTRIBUTE_ID) {
                // A repeated value keeps its first element, as the parser does with a declared
                // ID; the reference then finds that one.
                const XmlTexto valor(xmlNodeListGetString(&doc, id->children, 1));
                if (valor) {
                    static_cast<void>(xmlAddID(nullptr, &doc, valor.get(), id));
                }
            }
        }
        DeclararIds(doc, no->children, elemento);
    }
}

} // namespace

void TDFeOpenSSL::LiberarChaveXmlSec::operator()(xmlSecKey* chave) const noexcept {
    if (chave != nullptr) {
        xmlSecKeyDestroy(chave);
    }
}

xmlSecKey& TDFeOpenSSL::ChaveDeAssinatura() {
    if (ChaveAssinatura) {
        return *ChaveAssinatura;
    }
    const std::string& pfx = DFeSSL.DadosPFX();
    const TextoSecreto senha = DFeSSL.SenhaSecreta();
    XmlSecKey chave(xmlSecCryptoAppKeyLoadMemory(reinterpret_cast<const xmlSecByte*>(pfx.data()),
                                                 static_cast<xmlSecSize>(pfx.size()),
                                                 xmlSecKeyDataFormatPkcs12, senha.CStr(), nullptr, nullptr));
    if (!chave || !ManterSoCertificadoDoTitular(*chave)) {
        throw EDUZeDFeException("Erro: Falha ao ler a Chave Privada de DadosPFX");
    }
    ChaveAssinatura.reset(chave.release());
    return *ChaveAssinatura;
}

namespace {

// A signature context that borrows the kept key: the key is taken back before the context
// is destroyed, which would otherwise destroy it too.
struct DestruirContextoComChaveEmprestada {
    void operator()(xmlSecDSigCtx* ctx) const noexcept {
        if (ctx != nullptr) {
            ctx->signKey = nullptr;
            xmlSecDSigCtxDestroy(ctx);
        }
    }
};
using ContextoComChaveEmprestada = std::unique_ptr<xmlSecDSigCtx, DestruirContextoComChaveEmprestada>;

} // namespace

std::string TDFeOpenSSL::AssinarComXmlSec(std::span<const std::string_view> partes,
                                          const std::string& infElement, std::string* textoCedido) {
    IniciarXmlSec();
    // Blank as Aparar sees it (every byte up to the space), found without a trimmed copy.
    const auto branco = [](std::string_view parte) {
        return std::all_of(parte.begin(), parte.end(),
                           [](char c) { return static_cast<unsigned char>(c) <= ' '; });
    };
    if (std::all_of(partes.begin(), partes.end(), branco)) {
        return {};
    }

    // The signature context lives only for this call; the key it signs with is kept.
    if (DFeSSL.DadosPFX().empty()) {
        CarregarCertificado();
    }
    const ContextoComChaveEmprestada ctx(xmlSecDSigCtxCreate(nullptr));
    if (!ctx) {
        throw EDUZeDFeException("Erro: Falha ao criar Ctx \"xmlSecDSigCtxCreate\"");
    }
    if (!RestringirContexto(*ctx)) {
        throw EDUZeDFeException("Erro: Falha ao criar Ctx \"xmlSecDSigCtxCreate\"");
    }
    ctx->signKey = &ChaveDeAssinatura();

    // Short texts are kept inside their nodes: a large document's tree takes less room.
    std::string entidadeIlegivel;
    const XmlDoc doc = LerXmlSeguro(partes, XML_PARSE_COMPACT, &entidadeIlegivel);
    if (!doc && !entidadeIlegivel.empty()) {
        throw EDUZeDFeException(MensagemDeEntidadeIlegivel(entidadeIlegivel));
    }
    if (!doc) {
        throw EDUZeDFeException("Erro: Falha ao interpretar o XML \"xmlParseDoc\"");
    }
    std::size_t tamanho = 0;
    for (const std::string_view parte : partes) {
        tamanho += parte.size();
    }
    // The pieces are not read again: a text handed over lends its room to the signed text.
    std::string sala;
    if (textoCedido != nullptr) {
        sala = std::move(*textoCedido);
        sala.clear();
    }
    xmlNodePtr raiz = xmlDocGetRootElement(doc.get());
    if (raiz == nullptr) {
        throw EDUZeDFeException("Erro: Falha ao localizar o nó Raiz");
    }
    RemoverQuebrasDeLinhaDosTextos(*doc);
    DeclararIds(*doc, raiz, reinterpret_cast<const xmlChar*>(infElement.c_str()));
    xmlNodePtr assinatura = xmlSecFindChild(raiz, static_cast<const xmlChar*>(xmlSecNodeSignature),
                                            static_cast<const xmlChar*>(xmlSecDSigNs));
    if (assinatura == nullptr) {
        throw EDUZeDFeException("Erro: Falha ao localizar o nó de Assinatura");
    }
    if (xmlSecDSigCtxSign(ctx.get(), assinatura) < 0) {
        throw EDUZeDFeException("Erro: Falha ao assinar o Documento");
    }

    return SerializarDocumento(*doc, tamanho, std::move(sala), "Erro: Falha ao assinar o Documento");
}

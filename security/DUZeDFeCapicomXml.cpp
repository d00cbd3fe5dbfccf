// The store back-end's XML work (signing, schema validation, signature verification) and its
// digests and raw signatures.
#include "ColcheteCom.h"
#include "DUZeDFeCapicom.h"
#include "DUZeDFeException.h"
#include "LeituraEmBlocos.h"
#include "ProvedoresOpenSSL.h"
#include "ResumoMd2.h"
#include "ServicosXml.h"

#include <array>
#include <cstdio>
#include <openssl/err.h>

namespace {

// Signs and schema-validates XML, checks XML signatures, and computes digests or raw signatures of
// a stream. Both signing entry points meet in AssinarTexto, which loads the certificate, fills in
// the default signature path and namespaces, and passes views of the text with a key callback to
// the XML services. Signing, schema validation and signed digests ask for the certificate first;
// signature verification and plain digests do not. Failed steps in CalcHash end in FalharPasso,
// while the two validators return false with a message.
const std::string NoPadrao = ".//ds:Signature";
const std::string NamespaceDSig = "xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"";

// Both strings are changed in place, so callers pass copies of their own arguments.
void AjustarParametrosAssinatura(std::string& NoAssinatura, std::string& NamespacesSelecao) {
    if (NoAssinatura.empty()) {
        NoAssinatura = NoPadrao;
    }
    if (NamespacesSelecao.empty()) {
        NamespacesSelecao = NamespaceDSig;
    } else if (NamespacesSelecao.substr(0, 45) != NamespaceDSig.substr(0, 45)) {
        // 45 is the length of the whole ds declaration, closing quote included. A list that starts
        // with it stays as given; one such as xmlns:a="urn:a" gets it in front, with a space
        // between.
        NamespacesSelecao = NamespaceDSig + " " + NamespacesSelecao;
    }
}

// SHA and SHA1 share one name. Null marks a digest this back-end refuses, RMD160 among the listed
// cases, and CalcHash turns it into an exception.
const char* NomeDigestDoRepositorio(TSSLDgst digest) {
    switch (digest) {
    case TSSLDgst::dgstMD2:
        return "MD2";
    case TSSLDgst::dgstMD4:
        return "MD4";
    case TSSLDgst::dgstMD5:
        return "MD5";
    case TSSLDgst::dgstSHA:
    case TSSLDgst::dgstSHA1:
        return "SHA1";
    case TSSLDgst::dgstSHA256:
        return "SHA256";
    case TSSLDgst::dgstSHA512:
        return "SHA512";
    case TSSLDgst::dgstRMD160:
        break;
    }
    return nullptr;
}

// The failing step's name and the library's own error code, as eight hexadecimal digits.
[[noreturn]] void FalharPasso(const std::string& passo) {
    // The code has to be read before the queue is cleared; with an empty queue the message ends in
    // $00000000.
    const unsigned long codigo = ERR_peek_last_error();
    ERR_clear_error();
    std::array<char, 16> hex{};
    std::snprintf(hex.data(), hex.size(), "%08lX", codigo & 0xFFFFFFFFUL);
    throw EDUZeDFeException(passo + " , erro: $" + hex.data());
}

} // namespace

std::string TDFeCapicom::Assinar(const std::string& Xml, const std::string& ElementoDocumento,
                                 const std::string& /*infElement*/, const std::string& NoAssinatura,
                                 const std::string& NamespacesSelecao,
                                 const std::string& AtributosAssinatura) {
    return AssinarTexto(Xml, nullptr, ElementoDocumento, NoAssinatura, NamespacesSelecao,
                        AtributosAssinatura);
}

std::string TDFeCapicom::AssinarCedido(std::string&& Xml, const std::string& ElementoDocumento,
                                       const std::string& /*infElement*/, const std::string& NoAssinatura,
                                       const std::string& NamespacesSelecao,
                                       const std::string& AtributosAssinatura) {
    // Xml goes in twice, as the text to read and as the string whose room may be reused. Both
    // parameters name the same object, so the second must not be written while the first is still
    // being read.
    return AssinarTexto(Xml, &Xml, ElementoDocumento, NoAssinatura, NamespacesSelecao, AtributosAssinatura);
}

std::string TDFeCapicom::AssinarTexto(const std::string& Xml, std::string* textoCedido,
                                      const std::string& ElementoDocumento, const std::string& NoAssinatura,
                                      const std::string& NamespacesSelecao,
                                      const std::string& AtributosAssinatura) {
    [[maybe_unused]] const ColcheteCom com;
    CarregarSeNecessario();
    std::string no = NoAssinatura;
    std::string namespaces = NamespacesSelecao;
    AjustarParametrosAssinatura(no, namespaces);
    // The key is fetched only when the signing service calls this, not while the text is being
    // prepared.
    const auto chave = [this] { return ChaveParaAssinar(); };
    // The template is read by the parser between the two pieces of the text, never joined with
    // them into a copy; a text that holds its signature is signed as it came.
    if (!XmlEstaAssinado(Xml) || no != NoPadrao) {
        // The path is compared after its default was filled in, so an empty one counts as the
        // default. A text that is already signed still gets a template here when the caller names
        // another path.
        const DocumentoComModelo cortado =
            CortarParaAssinatura(Xml, false, ElementoDocumento, AtributosAssinatura);
        // These views own no text: Xml and cortado must stay alive and unchanged until the parser
        // has read them.
        const std::array<std::string_view, 3> partes{cortado.antes, cortado.modelo, cortado.fim};
        return AjustarXmlAssinado(
            AssinarXmlComChave(partes, textoCedido, no, namespaces, chave, Certificado->Der));
    }
    const std::array<std::string_view, 1> partes{Xml};
    return AjustarXmlAssinado(
        AssinarXmlComChave(partes, textoCedido, no, namespaces, chave, Certificado->Der));
}

// The text must parse before the schema is tried. A parse failure reports code, line and column, a
// schema failure only its reason, and on success the message stays empty.
bool TDFeCapicom::Validar(const std::string& Xml, const std::string& ArquivoSchema,
                          std::string& MensagemErro) {
    [[maybe_unused]] const ColcheteCom com;
    MensagemErro.clear();
    CarregarSeNecessario();
    ErroXml erro;
    const XmlDoc doc = LerXml(Xml, erro);
    if (!doc) {
        MensagemErro = std::string("Não foi possível carregar o arquivo.") + "\r\n" +
                       "Err: " + std::to_string(erro.Codigo) + ", " + "Lin: " + std::to_string(erro.Linha) +
                       ", " + "Pos: " + std::to_string(erro.Coluna) + " - " + erro.Motivo;
        return false;
    }
    if (const auto invalido = ValidarComXsd(*doc, ArquivoSchema)) {
        MensagemErro = invalido->Motivo;
        return false;
    }
    return true;
}

bool TDFeCapicom::ValidarAssinatura(const std::string& Xml, std::string& MensagemErro,
                                    const std::string& /*infElement*/, const std::string& NoAssinatura,
                                    const std::string& NamespacesSelecao) {
    MensagemErro.clear();
    std::string no = NoAssinatura;
    std::string namespaces = NamespacesSelecao;
    AjustarParametrosAssinatura(no, namespaces);
    return VerificarAssinaturaXml(Xml, no, namespaces, MensagemErro);
}

std::string TDFeCapicom::CalcHash(std::istream& Dados, TSSLDgst Digest, bool ComAssinatura) {
    const char* nome = NomeDigestDoRepositorio(Digest);
    if (nome == nullptr) {
        // The refusal comes before the certificate is loaded or a byte of the stream is read.
        throw EDUZeDFeException(std::string("Digest ") + "dgstRMD160" + " não suportado em " +
                                NomeDaClasse());
    }
    // MD2 is offered as a digest only: nothing is signed over it.
    if (Digest == TSSLDgst::dgstMD2 && !ComAssinatura) {
        return ResumoMd2(Dados);
    }
    // Stays empty for a plain digest, which never uses it.
    EvpKey chave;
    if (ComAssinatura) {
        try {
            CarregarSeNecessario();
        } catch (const EDUZeDFeException& e) {
            // A load failure leaves with the same message layout as the other steps, the OpenSSL
            // code appended to its text.
            FalharPasso(e.what());
        }
        if (!ContextoCertificado) {
            FalharPasso("Certificado não pode ser carregado po MS CryptoAPI");
        }
        chave = ChaveParaAssinar();
    }
    // MD4 lives in OpenSSL's legacy provider.
    GarantirProvedoresOpenSSL();
    const EvpMd md(EVP_MD_fetch(nullptr, nome, nullptr));
    const EvpMdCtx ctx(EVP_MD_CTX_new());
    if (!md || !ctx) {
        FalharPasso("CryptCreateHash");
    }
    const bool iniciou = ComAssinatura
                             ? EVP_DigestSignInit(ctx.get(), nullptr, md.get(), nullptr, chave.get()) == 1
                             : EVP_DigestInit_ex(ctx.get(), md.get(), nullptr) == 1;
    if (!iniciou) {
        FalharPasso("CryptCreateHash");
    }
    // The stream is fed in blocks, so its size does not decide how much memory is needed. A failed
    // update throws out of the callback and ends the reading.
    LerEmBlocos(Dados, [&](const char* bloco, std::size_t lidos) {
        const int ok = ComAssinatura ? EVP_DigestSignUpdate(ctx.get(), bloco, lidos)
                                     : EVP_DigestUpdate(ctx.get(), bloco, lidos);
        if (ok != 1) {
            FalharPasso("CryptHashData");
        }
    });
    if (ComAssinatura) {
        std::size_t tamanho = 0;
        // Without a buffer this call only reports the largest size the signature may take. The
        // second call writes it and sets the real size, which can be smaller: an ECDSA P-256
        // signature may reserve 72 bytes and use 70, hence the final resize.
        if (EVP_DigestSignFinal(ctx.get(), nullptr, &tamanho) != 1) {
            FalharPasso("CryptSignHash");
        }
        std::string assinatura(tamanho, '\0');
        if (EVP_DigestSignFinal(ctx.get(), reinterpret_cast<unsigned char*>(assinatura.data()), &tamanho) !=
            1) {
            FalharPasso("CryptSignHash");
        }
        assinatura.resize(tamanho);
        return assinatura;
    }
    // Room for the longest digest, then cut to the size reported: 20 raw bytes for SHA1, 32 for
    // SHA256.
    std::string resumo(static_cast<std::size_t>(EVP_MAX_MD_SIZE), '\0');
    unsigned int tamanho = 0;
    if (EVP_DigestFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(resumo.data()), &tamanho) != 1) {
        FalharPasso("CryptGetHashParam");
    }
    resumo.resize(tamanho);
    return resumo;
}

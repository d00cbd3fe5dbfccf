/*
 * Reads the service's answer into a RespostaBlocoX and formats its situation for display.
 * LerRespostaBlocoX parses the text, finds the Resposta element with AcharResposta and fills the
 * fields from its direct children, through Conteudo for text and Numero for codes. Elements it
 * does not know are skipped, and missing ones leave their field empty.
 */
#include "RespostaBlocoX.h"

#include "Owners.h"
#include "XmlSeguro.h"

#include <charconv>
#include <cstring>
#include <libxml/tree.h>

namespace {

// xmlNodeGetContent returns an allocated copy that joins the text of all descendants, so it is
// copied into a string and freed before trimming. Content of nothing but blanks gives an empty
// string.
std::string Conteudo(xmlNode* no) {
    xmlChar* texto = xmlNodeGetContent(no);
    if (texto == nullptr) {
        return {};
    }
    std::string resultado(reinterpret_cast<const char*>(texto));
    xmlFree(texto);
    // Answers written by hand or indented carry spaces around the values.
    const auto inicio = resultado.find_first_not_of(" \t\r\n");
    if (inicio == std::string::npos) {
        return {};
    }
    const auto fim = resultado.find_last_not_of(" \t\r\n");
    return resultado.substr(inicio, fim - inicio + 1);
}

// The whole text must be a number that fits an int: "2" gives 2, while "", "2a" and "+2" give
// nullopt, so a malformed code reads like an absent one.
std::optional<int> Numero(const std::string& texto) {
    int valor = 0;
    const char* fim = texto.data() + texto.size();
    const auto [ptr, erro] = std::from_chars(texto.data(), fim, valor);
    if (erro != std::errc() || ptr != fim) {
        return std::nullopt;
    }
    return valor;
}

// The type is tested first because the children also include text nodes, such as indentation.
// libxml2 keeps a namespace prefix apart from name, so a prefixed element matches too.
bool Nome(const xmlNode* no, const char* nome) {
    return no->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(no->name), nome) == 0;
}

// The Resposta element: the document element itself, or one anywhere below it (an answer still
// in its result wrapper).
xmlNode* AcharResposta(xmlNode* no) {
    for (; no != nullptr; no = no->next) {
        if (Nome(no, "Resposta")) {
            return no;
        }
        if (no->type == XML_ELEMENT_NODE) {
            if (xmlNode* achado = AcharResposta(no->children)) {
                return achado;
            }
        }
    }
    return nullptr;
}

} // namespace

std::optional<RespostaBlocoX> LerRespostaBlocoX(const std::string& retorno) {
    const auto inicio = retorno.find('<');
    if (inicio == std::string::npos) {
        return std::nullopt;
    }
    // Anything before the first '<' is dropped, since an XML parser would reject leading text.
    const XmlDoc doc = LerXmlSeguro(retorno.substr(inicio));
    if (!doc) {
        return std::nullopt;
    }
    // The nodes belong to doc, which must outlive every use of raiz.
    xmlNode* raiz = AcharResposta(xmlDocGetRootElement(doc.get()));
    if (raiz == nullptr) {
        return std::nullopt;
    }
    RespostaBlocoX resposta;
    if (xmlChar* versao = xmlGetProp(raiz, reinterpret_cast<const xmlChar*>("Versao"))) {
        resposta.versao = reinterpret_cast<const char*>(versao);
        xmlFree(versao);
    }
    // If an element is repeated, the last one wins.
    for (xmlNode* no = raiz->children; no != nullptr; no = no->next) {
        if (Nome(no, "Recibo")) {
            resposta.recibo = Conteudo(no);
        } else if (Nome(no, "SituacaoProcessamentoCodigo")) {
            resposta.situacao = Numero(Conteudo(no));
        } else if (Nome(no, "SituacaoProcessamentoDescricao")) {
            resposta.descricao = Conteudo(no);
        } else if (Nome(no, "Mensagem")) {
            resposta.mensagem = Conteudo(no);
        } else if (Nome(no, "Tipo")) {
            resposta.tipo = Conteudo(no);
        } else if (Nome(no, "DataReferencia")) {
            resposta.dataReferencia = Conteudo(no);
        } else if (Nome(no, "SituacaoOperacaoCodigo")) {
            resposta.situacaoOperacao = Numero(Conteudo(no));
        } else if (Nome(no, "SituacaoOperacaoDescricao")) {
            resposta.descricaoOperacao = Conteudo(no);
        }
    }
    return resposta;
}

std::string TextoDaSituacao(const RespostaBlocoX& resposta) {
    // This tests presence, not value: code 0 without a description gives "0", not an empty string.
    if (!resposta.situacao) {
        return {};
    }
    std::string texto = std::to_string(*resposta.situacao);
    if (!resposta.descricao.empty()) {
        texto += " - " + resposta.descricao;
    }
    return texto;
}

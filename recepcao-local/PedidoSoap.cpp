/*
 * Checks a SOAP request from the outside in: content type, XML, envelope, operation, SOAPAction,
 * the query's operation and last the parameters. The first mismatch throws PedidoRecusado with its
 * HTTP status, so a PedidoSoap that is returned has passed every check. The Operacoes table drives
 * both the accepted names and the order of their parameters.
 */
#include "PedidoSoap.h"

#include "XmlSeguro.h"

#include <array>
#include <vector>

namespace {

struct Operacao {
    const char* nome;
    std::vector<const char*> parametros;
};

// The order here is the order demanded in the envelope. A new parameter also needs its own branch
// at the end of LerPedidoSoap, where any name not tested before is read as validarEcf.
const std::array<Operacao, 3> Operacoes{{
    {"Enviar", {"pXml"}},
    {"Consultar", {"pRecibo"}},
    {"Validar", {"pXml", "pValidarPafEcf", "pValidarEcf"}},
}};

// Only the two lower-case words pass: "1", "True" or an empty text is refused.
bool LerBooleano(const std::string& texto, const char* parametro) {
    if (texto == "true") {
        return true;
    }
    if (texto == "false") {
        return false;
    }
    throw PedidoRecusado(400, std::string(parametro) + " deve ser true ou false");
}

// Looks at direct children only; text, CDATA and comments do not count as elements.
bool TemFilhoElemento(const xmlNode* no) {
    for (const xmlNode* f = no->children; f != nullptr; f = f->next) {
        if (f->type == XML_ELEMENT_NODE) {
            return true;
        }
    }
    return false;
}

// Accepts two shapes, Body alone or Header followed by Body. The node returned belongs to the
// caller's document and must not outlive it.
const xmlNode* CorpoDoEnvelope(const xmlNode* raiz) {
    if (!EhElemento(raiz, "Envelope", EspacoSoap12)) {
        throw PedidoRecusado(400, "o elemento raiz deve ser Envelope em " + std::string(EspacoSoap12));
    }
    std::vector<const xmlNode*> filhos;
    if (!FilhosElemento(raiz, filhos) || filhos.empty() || filhos.size() > 2) {
        throw PedidoRecusado(400, "Envelope deve conter Header (opcional) e Body");
    }
    if (filhos.size() == 2 && !EhElemento(filhos[0], "Header", EspacoSoap12)) {
        throw PedidoRecusado(400, "o primeiro filho de Envelope deve ser Header");
    }
    // The last child is Body in both shapes.
    const xmlNode* corpo = filhos.back();
    if (!EhElemento(corpo, "Body", EspacoSoap12)) {
        throw PedidoRecusado(400, "Body ausente ou fora de " + std::string(EspacoSoap12));
    }
    return corpo;
}

} // namespace

PedidoSoap LerPedidoSoap(const std::string& tipoConteudo, const std::string& soapAction,
                         const std::string& opConsulta, const std::string& corpo) {
    // Compared character by character, so another letter case or a missing space is also answered
    // with 415.
    if (tipoConteudo != TipoConteudoSoap12) {
        throw PedidoRecusado(415, "Content-Type deve ser \"" + std::string(TipoConteudoSoap12) +
                                      "\", veio \"" + tipoConteudo + "\"");
    }
    std::string motivo;
    // Owns every node used below; the values are copied into the result as strings before it is
    // freed.
    XmlDoc doc = LerXmlSeguro(corpo, motivo);
    if (!doc) {
        throw PedidoRecusado(400, "envelope: " + motivo);
    }
    const xmlNode* body = CorpoDoEnvelope(xmlDocGetRootElement(doc.get()));
    std::vector<const xmlNode*> filhos;
    if (!FilhosElemento(body, filhos) || filhos.size() != 1) {
        throw PedidoRecusado(400, "Body deve conter exatamente um elemento");
    }
    const xmlNode* elementoOp = filhos[0];
    const Operacao* op = nullptr;
    for (const auto& candidata : Operacoes) {
        if (EhElemento(elementoOp, candidata.nome, EspacoServico)) {
            op = &candidata;
        }
    }
    if (op == nullptr) {
        // An element without a namespace has a null ns, and is shown with empty braces, as in
        // {}Enviar.
        throw PedidoRecusado(400, "operação desconhecida: {" +
                                      std::string(elementoOp->ns != nullptr
                                                      ? reinterpret_cast<const char*>(elementoOp->ns->href)
                                                      : "") +
                                      "}" + reinterpret_cast<const char*>(elementoOp->name));
    }
    // The quotes are part of the header's value, so the same action sent without them is refused.
    const std::string acaoEsperada = "\"" + std::string(EspacoServico) + op->nome + "\"";
    if (soapAction != acaoEsperada) {
        throw PedidoRecusado(400, "SOAPAction deve ser " + acaoEsperada + ", veio " + soapAction);
    }
    if (!opConsulta.empty() && opConsulta != op->nome) {
        throw PedidoRecusado(400, "op=" + opConsulta + " não corresponde à operação " + op->nome);
    }

    std::vector<const xmlNode*> parametros;
    // Equal counts keep the index into op->parametros within range in the loop below.
    if (!FilhosElemento(elementoOp, parametros) || parametros.size() != op->parametros.size()) {
        throw PedidoRecusado(400, std::string(op->nome) + ": parâmetros inesperados");
    }
    PedidoSoap pedido;
    pedido.operacao = op->nome;
    for (size_t i = 0; i < parametros.size(); ++i) {
        const char* nome = op->parametros[i];
        // Position matters: Validar with its two flags swapped is refused at the second parameter.
        if (!EhElemento(parametros[i], nome, EspacoServico)) {
            throw PedidoRecusado(400, std::string(op->nome) + ": esperado o parâmetro " + nome + " em " +
                                          EspacoServico);
        }
        if (TemFilhoElemento(parametros[i])) {
            // The document travels as escaped text; markup here means the caller did not escape it.
            throw PedidoRecusado(400, std::string(nome) + " deve conter texto (XML escapado), não elementos");
        }
        const std::string valor = TextoDoElemento(parametros[i]);
        const std::string n = nome;
        if (n == "pXml") {
            pedido.pXml = valor;
        } else if (n == "pRecibo") {
            pedido.pRecibo = valor;
        } else if (n == "pValidarPafEcf") {
            pedido.validarPafEcf = LerBooleano(valor, nome);
        } else {
            pedido.validarEcf = LerBooleano(valor, nome);
        }
    }
    return pedido;
}

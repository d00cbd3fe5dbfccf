/*
 * Builds the service's SOAP 1.2 replies as plain strings, with no XML library. A normal answer is
 * first written as a document of its own, then escaped whole and placed as text in the operation's
 * result element; a fault goes straight into the envelope.
 */
#include "RespostaSoap.h"

namespace {

const char* const InicioEnvelope =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
    "<soap:Body>";
const char* const FimEnvelope = "</soap:Body></soap:Envelope>";

} // namespace

// Quotes are left alone, so the result suits element content but not an attribute value.
std::string EscaparTexto(const std::string& texto) {
    std::string r;
    r.reserve(texto.size() + texto.size() / 8);
    for (char c : texto) {
        switch (c) {
        case '&':
            r += "&amp;";
            break;
        case '<':
            r += "&lt;";
            break;
        case '>':
            r += "&gt;";
            break;
        default:
            r += c;
        }
    }
    return r;
}

std::string DocumentoResposta(const Resposta& resposta) {
    // A negative code leaves out both situation elements, not just the number.
    if (resposta.codigo < 0) {
        return "<Resposta Versao=\"1.0\"><Recibo>" + EscaparTexto(resposta.recibo) + "</Recibo><Mensagem>" +
               EscaparTexto(resposta.mensagem) + "</Mensagem></Resposta>";
    }
    return "<Resposta Versao=\"1.0\"><Recibo>" + EscaparTexto(resposta.recibo) +
           "</Recibo><SituacaoProcessamentoCodigo>" + std::to_string(resposta.codigo) +
           "</SituacaoProcessamentoCodigo><SituacaoProcessamentoDescricao>" +
           EscaparTexto(resposta.descricao) + "</SituacaoProcessamentoDescricao><Mensagem>" +
           EscaparTexto(resposta.mensagem) + "</Mensagem></Resposta>";
}

// Field texts end up escaped twice, once in the document and once here: "A & B" travels as "A
// &amp;amp; B", and the client undoes one level to get the document and another to read the field.
std::string EnvelopeResposta(const std::string& operacao, const Resposta& resposta) {
    return InicioEnvelope +
           ("<" + operacao + "Response xmlns=\"http://tempuri.org/\"><" + operacao + "Result>") +
           EscaparTexto(DocumentoResposta(resposta)) + "</" + operacao + "Result></" + operacao +
           "Response>" + FimEnvelope;
}

std::string EnvelopeFalha(const std::string& codigo, const std::string& motivo) {
    // The parentheses matter: they make a std::string first, as two C strings cannot be added.
    return InicioEnvelope +
           ("<soap:Fault><soap:Code><soap:Value>" + codigo +
            "</soap:Value></soap:Code><soap:Reason><soap:Text xml:lang=\"pt-BR\">") +
           EscaparTexto(motivo) + "</soap:Text></soap:Reason></soap:Fault>" + FimEnvelope;
}

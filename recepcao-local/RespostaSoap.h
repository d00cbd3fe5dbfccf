#pragma once

#include <string>

// The result document the service returns inside <Op>Result.
struct Resposta {
    std::string recibo; // empty when no receipt applies
    int codigo = 0;     // below 0: the document carries no processing situation at all
    std::string descricao;
    std::string mensagem;
};

// Escapes text for an element's content (&, <, >), as the service's serialiser does.
std::string EscaparTexto(const std::string& texto);

// <Resposta Versao="1.0"><Recibo>..</Recibo><SituacaoProcessamentoCodigo>..</...>...</Resposta>
std::string DocumentoResposta(const Resposta& resposta);

// The SOAP 1.2 reply of an operation: <OpResponse xmlns="http://tempuri.org/"><OpResult> with the
// result document escaped into it.
std::string EnvelopeResposta(const std::string& operacao, const Resposta& resposta);

// A SOAP 1.2 fault; codigo is "soap:Sender" or "soap:Receiver".
std::string EnvelopeFalha(const std::string& codigo, const std::string& motivo);

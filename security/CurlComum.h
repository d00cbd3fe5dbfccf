#pragma once

#include <cstddef>
#include <curl/curl.h>
#include <string>

// What both HTTP clients over libcurl share.

// curl's global start, once until it is stopped; every client calls it before its first handle.
void IniciarCurl();
// curl's global stop, by the process's owner of its libraries once no handle is left (only
// when started).
void EncerrarCurl();

// The largest answer either client takes. A service that sends more (or never stops) is cut off
// there: the transfer fails, and no more than this is ever held for it.
inline constexpr std::size_t TamanhoMaximoDaResposta = std::size_t{64} * 1024 * 1024;

// Where an answer's body is collected, up to TamanhoMaximoDaResposta.
struct CorpoDaResposta {
    std::string texto;
    bool excedeu = false;

    // Empties it and gives its room back: after a huge answer the room is not kept for the next.
    void Liberar() {
        std::string().swap(texto);
        excedeu = false;
    }
};

// curl's write callback: appends what arrives to the CorpoDaResposta given as its data; past the
// limit it marks it and stops the transfer (curl then ends it with CURLE_WRITE_ERROR).
size_t AcumularCorpo(char* dados, size_t tamanho, size_t quantidade, void* corpo);

// What a transfer cut off at the limit says, after curl's own text for it.
std::string DetalheRespostaGrandeDemais();

// Both clients speak only these: an address with any other scheme is refused before anything is
// read or sent. A URL without a scheme is plain HTTP.
// (EsquemaDaUrl is a text helper of DUZeDFeUtil.h.)
[[nodiscard]] bool EsquemaAceito(const std::string& url);
// The URL with "http://" in front when it names no scheme, so curl never guesses another one.
std::string UrlComEsquema(const std::string& url);
// Why an address with another scheme is refused.
std::string DetalheEsquemaRecusado(const std::string& url);

// curl's text for one of its result codes, with trailing blanks, control characters and full
// stops removed; "" when curl has no text for it.
std::string TextoDoCodigoCurl(int codigo);
// The explanation of a failed transfer, on one line: the code, " - ", curl's text for it and,
// when curl said more about this transfer (its error buffer: which certificate check failed, what
// the peer refused), ": " and that.
std::string ExplicacaoDoErroCurl(int codigo, const std::string& detalhe);

// Adds the certificates of a PEM file to the trust store of a TLS context that curl already
// filled with the system's roots, so both are trusted (CURLOPT_CAINFO would replace the system's
// bundle instead). CURLE_SSL_CACERT_BADFILE when the file cannot be read or holds no certificate.
CURLcode AcrescentarCAsAoContexto(void* sslCtx, const std::string& caminho);

// Never below TLS 1.2 on a TLS context, whatever the system's OpenSSL configuration allows: set
// again from the context hook, which runs after that configuration was applied.
CURLcode ExigirTls12(void* sslCtx);

// What the connections of a curl handle were made with: the client identity's own text and the
// CA file (its path, size and time of change). Connections made under one key must not carry a
// request under another: curl itself would reuse a connection authenticated with another client
// certificate, or trusted under another CA file.
std::string ChaveDasConexoes(const std::string& identidadeCliente, const std::string& arquivoCA);

// ---- One request, once, within its limits

// The limit on a whole exchange, in milliseconds, for a request body of the given size; 0 (no
// limit) when timeOut is not positive. See the definition for the reason of the formula.
[[nodiscard]] long long LimiteTotalMs(int timeOut, std::size_t tamanhoDoCorpo);

// How one request ended, as both clients tell it.
struct DesfechoDaTransferencia {
    CURLcode codigo = CURLE_OK;
    // The whole request was handed to the connection (every byte of its body), or a first attempt
    // went out before the connection died: the service may hold it, whatever came back.
    bool pedidoEnviado = false;
    // Ended because the process was asked to stop.
    bool interrompida = false;
    // The client's own word on why it ended the transfer ("" when curl ended it).
    std::string detalhe;
};

// Performs the request set up on the easy handle through the multi handle (whose cache keeps the
// connections), under the rules both clients share:
// - one attempt per request: curl would send it again on a new connection when a kept-alive one
//   dies before any answer, but the service may have taken the first; the second is refused;
// - connecting is limited by timeOut (curl's own connect limit), then no byte may stand still in
//   either direction for timeOut, and the whole exchange is limited by LimiteTotalMs;
// - a stop request of the process (Plataforma::ParadaPedida) ends it within a fraction of a
//   second, whatever it is doing; one pending before the start sends nothing.
// Sets the options it relies on (checked: a refused one ends it before anything is sent).
// textoDoErro is the handle's error buffer (CURLOPT_ERRORBUFFER), read once the transfer ended.
DesfechoDaTransferencia TransferirUmaVez(CURLM* multi, CURL* easy, int timeOut, std::size_t tamanhoDoCorpo,
                                         const char* textoDoErro);

// The first line of a failure whose request went out whole and whose answer never came.
std::string TextoResultadoIncerto();
// The first line of a failure before the request went out whole.
std::string TextoRequisicaoNaoEnviada();
// What a transfer cut by the process's stop request says, by how far it had gone.
std::string TextoTransmissaoInterrompida(bool pedidoEnviado);

// SHA-256 of the bytes, in upper-case hexadecimal ("" when it cannot be computed).
std::string Sha256Hex(const std::string& bytes);

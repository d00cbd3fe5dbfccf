#pragma once

#include "IdentidadeTls.h"

#include <cstdint>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

struct PartesURL;

// A failure of a request of TDUZeHTTPReqResp, the request not sent (or refused before it was
// made). A request that went out whole without an answer raises EResultadoIncerto instead, and one
// cut by the process's stop request ETransmissaoInterrompida (both of DUZeDFeException.h).
class EDUZeHTTPReqResp : public std::runtime_error {
public:
    explicit EDUZeHTTPReqResp(const std::string& mensagem) : std::runtime_error(mensagem) {}
};

// One HTTP POST of a text body, the response body collected in a stream: the store back-end's
// transport. The request is performed by libcurl; the rules around it (URL split, header text,
// agent, proxy name, time-outs, what counts as success, the messages) are the client's own.
//
// The connection is kept alive between requests, but only for the same client identity: a
// different certificate, key or CA file starts a fresh connection, so a connection authenticated
// with one certificate never carries a request meant for another.
class TDUZeHTTPReqResp {
public:
    TDUZeHTTPReqResp();
    ~TDUZeHTTPReqResp();
    TDUZeHTTPReqResp(const TDUZeHTTPReqResp&) = delete;
    TDUZeHTTPReqResp& operator=(const TDUZeHTTPReqResp&) = delete;
    TDUZeHTTPReqResp(TDUZeHTTPReqResp&&) = delete;
    TDUZeHTTPReqResp& operator=(TDUZeHTTPReqResp&&) = delete;

    // The client certificate presented over HTTPS; none removes it.
    void DefinirCertificado(std::shared_ptr<const IdentidadeTls> certificado);
    [[nodiscard]] const std::shared_ptr<const IdentidadeTls>& Certificado() const { return FCertificado; }

    // One attempt, never more; see TransferirUmaVez for the time limits and the stop request.
    void Executar(const std::string& DadosEnviar, std::stringstream& Resposta);
    void Executar(std::stringstream& Resposta);

    // The code update: the last error code of the transport and the status of the response, 4
    // when no status line has arrived. Executar runs it when the request opens and after a
    // failure; a caller may run it after a completed exchange to read that exchange's status.
    void AtualizarCodigos();
    // The status line of the last response, 0 when none arrived; read without touching the codes.
    [[nodiscard]] std::int32_t StatusDaUltimaResposta() const;

    // The fields the owner reads and writes.
    std::int32_t CodigoErroInterno = 0;
    std::string SoapAction;
    std::string MimeType = "application/soap+xml";
    std::string Charset = "utf-8";
    std::string Dados;
    std::string ProxyHost;
    std::string ProxyPass;
    std::string ProxyPort;
    std::string ProxyUser;
    std::int32_t CodigoHTTP = 0;
    std::int32_t TimeOut = 0; // milliseconds for every network phase; 0 = no limit
    std::string URL;
    // A PEM file of further CAs trusted for the server's certificate, beside the system's bundle.
    std::string ArquivoCA;

private:
    struct Estado;

    // The steps of Executar, in their order.
    void RecusarEsquemaNaoAceito();
    void AbrirSessao(bool seguro, bool usarCertificado);
    void DefinirTempos() const;
    void DefinirPedido(const PartesURL& partes, bool seguro);
    void DefinirTls(bool seguro, bool usarCertificado);
    void DefinirCredenciaisDoProxy();
    void DefinirCabecalhos(const PartesURL& partes);
    void RealizarTransferencia(std::stringstream& Resposta);
    void EntregarResultado(std::stringstream& Resposta);

    std::shared_ptr<const IdentidadeTls> FCertificado;
    std::unique_ptr<Estado> estado;
};

// The parts of a URL the client uses: scheme ("http" when none), host ("localhost" for an empty
// URL, "" when the URL cannot be read), port (the scheme's default when none is written) and path
// ("/" when none); user, password and query are dropped.
struct PartesURL {
    std::string esquema = "http";
    std::string host = "localhost";
    std::string porta;
    std::string caminho = "/";
};
PartesURL DividirURL(const std::string& url);

// The value of the Host line: the host, with ":" and the port when it is not the scheme's default.
std::string ValorHost(const PartesURL& partes);

// curl's text for one of its result codes, with trailing blanks, control characters and full
// stops removed; "" when curl has no text for it.
std::string TextoErroCurl(std::int32_t codigo);

#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The HTTP client of the PFX back-end: one object per back-end, so the connection (and its
// TLS session) is kept alive between requests. The client certificate is given as PKCS#12
// bytes with their password, from memory.
class HttpCliente {
public:
    HttpCliente();
    ~HttpCliente();
    HttpCliente(const HttpCliente&) = delete;
    HttpCliente& operator=(const HttpCliente&) = delete;
    HttpCliente(HttpCliente&&) = delete;
    HttpCliente& operator=(HttpCliente&&) = delete;

    // Forgets the request state (body, extra headers, content type); keeps the connection.
    void ReiniciarRequisicao();

    // Empty bytes mean no client certificate.
    // The password is kept in a wiped owner of the client's own.
    void DefinirCertificadoCliente(const std::string& pkcs12, std::string_view senha);
    [[nodiscard]] bool TemCertificadoCliente() const;

    void DefinirTimeOut(int milissegundos);
    void DefinirProxy(const std::string& host, const std::string& porta, const std::string& usuario,
                      std::string_view senha);
    void DefinirTipoConteudo(const std::string& tipo);
    void AdicionarCabecalho(const std::string& linha);
    // PEM file of further trusted CAs for the server certificate; empty = system bundle only.
    void DefinirArquivoCA(const std::string& caminho);

    // Performs the request once (never a second attempt, not even on a new connection after a
    // kept-alive one died), within the time limits both clients share (see TransferirUmaVez:
    // connecting and each stall within the time-out, the whole exchange within a limit that grows
    // with the body), and cut short by the process's stop request. True when the exchange completed. The
    // response body and status are read afterwards. Only http and https addresses are used (one without a
    // scheme is http); any other is refused before anything is read or sent. The body is taken up to
    // TamanhoMaximoDaResposta: a longer one fails the exchange (CURLE_FILESIZE_EXCEEDED).
    bool Executar(const std::string& metodo, const std::string& url, const std::string& corpo);
    [[nodiscard]] const std::string& CorpoResposta() const;
    // Status of the last response; 500 when an exchange ended before a status line.
    [[nodiscard]] int CodigoStatus() const;
    // The last exchange failed after its request went out whole: the service may have taken it.
    [[nodiscard]] bool ResultadoIncerto() const;
    // The last exchange was cut by the process's stop request.
    [[nodiscard]] bool Interrompida() const;
    // The last exchange's request went out whole (whatever came of it).
    [[nodiscard]] bool PedidoEnviado() const;
    // The transport's own error code of the last exchange (0 when none).
    [[nodiscard]] int CodigoErro() const;
    // What went wrong, as curl (or the client, for what it refuses itself) put it.
    [[nodiscard]] std::string TextoErro() const;
    // The failure on one line: code, curl's text for it, and TextoErro when it says more; "" after
    // a completed exchange.
    [[nodiscard]] std::string Explicacao() const;

private:
    struct Estado;
    std::unique_ptr<Estado> estado;
};

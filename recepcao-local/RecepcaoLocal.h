#pragma once

#include "Arquivamento.h"
#include "ContextoTls.h"
#include "Falha.h"
#include "ProcessadorBlocoX.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class SSLServer;
struct Request;
struct Response;
} // namespace httplib

struct OpcoesRecepcao {
    std::string endereco = "127.0.0.1";
    int porta = 0;           // 0 = any free port
    std::string certificado; // server certificate (PEM, may hold the chain)
    std::string chave;       // its private key (PEM, unencrypted)
    std::string caClientes;  // CA that client certificates and signatures must chain to
    std::string pasta;       // where everything received is stored
    std::string xmlsec1 = "xmlsec1";
    Verificador verificador = Verificador::Xmlsec1; // who checks the signatures
    bool detalhar = false;                          // one line per request on standard error
};

// What the service did with one SOAP call.
struct Registro {
    int numero = 0;
    std::string operacao; // empty when the request was refused before its operation was known
    int status = 0;       // HTTP status answered (0 when the connection was dropped)
    int situacao = -1;    // SituacaoProcessamentoCodigo, -1 when none was answered
    std::string recibo;
    std::string certificadoCliente; // the client certificate's subject, one line
    std::string serieCliente;       // its serial number, upper-case hexadecimal
    std::string versaoTls;          // the connection's protocol, "TLSv1.2" or "TLSv1.3"
};

// The local Bloco X reception service: HTTPS on loopback with client certificates, the SOAP 1.2
// operations Enviar, Consultar and Validar at /wsDfeSiv/Recepcao.asmx, and /controle to program
// misbehaviour and read counters.
class RecepcaoLocal {
public:
    explicit RecepcaoLocal(OpcoesRecepcao opcoes);
    ~RecepcaoLocal();
    RecepcaoLocal(const RecepcaoLocal&) = delete;
    RecepcaoLocal& operator=(const RecepcaoLocal&) = delete;
    RecepcaoLocal(RecepcaoLocal&&) = delete;
    RecepcaoLocal& operator=(RecepcaoLocal&&) = delete;

    // Binds and starts serving on a thread of its own; returns the port. Throws on failure.
    int Iniciar();
    // Stops serving (also wakes delayed answers) and joins the thread; safe to call twice.
    void Parar();

    [[nodiscard]] int Porta() const { return porta; }
    [[nodiscard]] std::string Url() const;
    [[nodiscard]] int Handshakes() const { return conexoes.Handshakes(); }
    [[nodiscard]] std::vector<Registro> Registros() const;
    FilaDeFalhas& Falhas() { return falhas; }
    [[nodiscard]] const Arquivamento& Arquivos() const { return arquivamento; }

private:
    void AtenderSoap(const httplib::Request& req, httplib::Response& res);
    void AtenderControle(const httplib::Request& req, httplib::Response& res);
    // The answer already in res, sent half and then nothing (Estagnar) or in a drip (Gotejar).
    void EntregarDevagar(httplib::Response& res, const Falha& falha);
    // A status 200 whose body is no answer (a page, no result, bytes, too much, no end).
    void ResponderSemResultado(const httplib::Request& req, httplib::Response& res, const Falha& falha);
    [[nodiscard]] bool Parando() const;
    std::string Estado() const;
    // Waits up to ms, or less when the client on socket fd hangs up (the request is then handled
    // at once, as a service that took it would, and no worker waits for nobody); false when the
    // service is stopping. fd -1 watches no client.
    bool Aguardar(int ms, int fd = -1);
    void Registrar(const Registro& registro);

    OpcoesRecepcao opcoes;
    Arquivamento arquivamento;
    ProcessadorBlocoX processador;
    FilaDeFalhas falhas;
    ConexoesTls conexoes;
    std::unique_ptr<httplib::SSLServer> servidor;
    std::thread linha;
    int porta = 0;

    mutable std::mutex trava;
    std::condition_variable parando;
    bool parar = false;
    std::vector<Registro> registros;
};

/*
 * Serves SOAP calls over HTTPS with httplib and can spoil its answers on demand with programmed
 * faults. Iniciar sets up TLS and the routes, binds the port and gives the blocking accept loop a
 * thread of its own; the handlers then run on httplib's worker threads. A SOAP request is stored
 * first, asks once for a fault, and is then parsed, processed, recorded and answered, unless the
 * fault ends it sooner. The stop flag and the records are shared between those threads under
 * trava. Parar sets the flag that long waits and endless answers look at, then joins the thread.
 */
#include "RecepcaoLocal.h"

#include "ContextoTls.h"
#include "PedidoSoap.h"
#include "RespostaSoap.h"
#include "VerificadorBiblioteca.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <httplib.h>
#include <iostream>
#include <libxml/parser.h>
#include <memory>
#include <openssl/bn.h>
#include <openssl/x509.h>
#include <optional>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>

namespace {

// Used both to register the route and to build Url(), so the two cannot drift apart.
const char* const CaminhoServico = "/wsDfeSiv/Recepcao.asmx";

std::string Aparado(const std::string& texto) {
    const auto inicio = texto.find_first_not_of(" \t\r\n");
    // A blank line ends here; substr with npos as its start would throw. Otherwise " limpar\r" has
    // its first kept character at 1 and its last at 6, so 6 - 1 + 1 = 6 characters are copied.
    if (inicio == std::string::npos) {
        return "";
    }
    return texto.substr(inicio, texto.find_last_not_of(" \t\r\n") - inicio + 1);
}

// The protocol of the connection, and the subject (one line) and serial number of the certificate
// the client presented.
void LerCertificadoCliente(const SSL* ssl, Registro& reg) {
    if (ssl != nullptr) {
        reg.versaoTls = SSL_get_version(ssl);
    }
    // The get1 call hands over a reference of its own, so the certificate must be freed here.
    // Without a connection or a certificate the pointer is null and the certificate fields of reg
    // stay empty.
    const std::unique_ptr<X509, decltype(&X509_free)> cert(
        ssl != nullptr ? SSL_get1_peer_certificate(ssl) : nullptr, &X509_free);
    if (!cert) {
        return;
    }
    std::array<char, 512> nome{};
    // Writes at most the size of the buffer, terminator included, so a longer subject is cut to
    // 511 characters.
    X509_NAME_oneline(X509_get_subject_name(cert.get()), nome.data(), static_cast<int>(nome.size()));
    reg.certificadoCliente = nome.data();
    const std::unique_ptr<BIGNUM, decltype(&BN_free)> serie(
        ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert.get()), nullptr), &BN_free);
    if (serie) {
        // OpenSSL releases its texts through a macro.
        const std::unique_ptr<char, void (*)(char*)> hex(BN_bn2hex(serie.get()),
                                                         [](char* p) { OPENSSL_free(p); });
        reg.serieCliente = hex ? hex.get() : "";
    }
}

} // namespace

// The members are built in the order the header declares them: opcoes first, since the others read
// it, and arquivamento before processador, which keeps a reference to it. Reordering the
// declarations would break this.
RecepcaoLocal::RecepcaoLocal(OpcoesRecepcao opcoesDadas)
    : opcoes(std::move(opcoesDadas)), arquivamento(opcoes.pasta),
      processador(arquivamento, opcoes.xmlsec1, opcoes.caClientes, opcoes.verificador) {}

// Destroying a std::thread that is still joinable ends the process, and the handlers use this
// object, so the thread must be joined before any member goes.
RecepcaoLocal::~RecepcaoLocal() {
    Parar();
}

// Can succeed once per object: Parar leaves servidor set, so a later call still throws. A failed
// TLS set-up or bind resets servidor, which leaves the object as if it had not been started.
int RecepcaoLocal::Iniciar() {
    if (servidor) {
        throw std::logic_error("o serviço já foi iniciado");
    }
    // libxml2 wants its global state set up by one thread before several start parsing.
    xmlInitParser();
    if (opcoes.verificador == Verificador::Biblioteca) {
        // Before any request thread: a library that cannot start stops the service at start.
        IniciarXmlSecDoServico();
    }
    // A client that goes away mid-answer must not end the process.
    std::signal(SIGPIPE, SIG_IGN);

    std::string erro;
    // The callback runs inside the constructor, which is why it may write to the local erro by
    // reference; a false result makes is_valid() false, and erro then gives the reason.
    servidor = std::make_unique<httplib::SSLServer>([&](SSL_CTX& ctx) {
        return ConfigurarContextoTls(ctx, opcoes.certificado, opcoes.chave, opcoes.caClientes, conexoes,
                                     erro);
    });
    if (!servidor->is_valid()) {
        servidor.reset();
        throw std::runtime_error("TLS: " + erro);
    }
    // Keep-alive is what the clients are tested for: never be the side that gives up first.
    servidor->set_keep_alive_max_count(1000);
    servidor->set_keep_alive_timeout(120);
    // An answer goes out as headers and then body: without this, a kept-alive client waits for
    // its own delayed acknowledgement (some 40 ms) before the body arrives.
    servidor->set_tcp_nodelay(true);
    servidor->Post(CaminhoServico,
                   [this](const httplib::Request& req, httplib::Response& res) { AtenderSoap(req, res); });
    servidor->Get("/controle", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(Estado(), "text/plain; charset=utf-8");
    });
    servidor->Post("/controle", [this](const httplib::Request& req, httplib::Response& res) {
        AtenderControle(req, res);
    });

    // Binding is apart from listening so that the port is known, and a port in use is reported to
    // the caller, before any thread exists. Both branches leave a failure as -1, which the check
    // below catches.
    if (opcoes.porta == 0) {
        porta = servidor->bind_to_any_port(opcoes.endereco);
    } else {
        porta = servidor->bind_to_port(opcoes.endereco, opcoes.porta) ? opcoes.porta : -1;
    }
    if (porta <= 0) {
        servidor.reset();
        throw std::runtime_error("não foi possível escutar em " + opcoes.endereco + ":" +
                                 std::to_string(opcoes.porta));
    }
    linha = std::thread([this] { servidor->listen_after_bind(); });
    // stop() does nothing until the server says it runs; a stop right after start would then
    // leave the thread in accept() for good.
    while (!servidor->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return porta;
}

// The flag changes under the lock because Aguardar tests it under the same lock; the notice then
// cannot fall between its test and its wait. The flag must be up before stop(), so that handlers
// still waiting give up and the join below can finish.
void RecepcaoLocal::Parar() {
    {
        std::lock_guard lock(trava);
        parar = true;
    }
    parando.notify_all();
    if (servidor) {
        servidor->stop();
        // Kept-alive connections would otherwise hold the worker threads until their time-out.
        conexoes.Derrubar();
    }
    // False when the service never started or was already joined, which makes a second call
    // harmless.
    if (linha.joinable()) {
        linha.join();
    }
}

std::string RecepcaoLocal::Url() const {
    // The port is the one really bound, so with opcoes.porta 0 the address is useful only after
    // Iniciar.
    return "https://" + opcoes.endereco + ":" + std::to_string(porta) + CaminhoServico;
}

// Returns a copy, since request threads may append to the vector, and so move its elements, as
// soon as the lock is released.
std::vector<Registro> RecepcaoLocal::Registros() const {
    std::lock_guard lock(trava);
    return registros;
}

// Waits in slices of at most 20 ms, because a client hanging up does not signal the condition
// variable. With ms = 50 the slices are about 20, 20 and 10, and then it returns true. The stop
// flag is tested first in each round, so stopping wins over a wait that has just ended. An early
// wake-up only starts another round.
bool RecepcaoLocal::Aguardar(int ms, int fd) {
    const auto fim = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock lock(trava);
    while (!parar) {
        const auto agora = std::chrono::steady_clock::now();
        if (agora >= fim) {
            return true;
        }
        // The zero time-out makes poll look without blocking, as trava is held here. POLLRDHUP has
        // to be asked for; POLLHUP and POLLERR are reported anyway. A negative fd is ignored by
        // poll, so it never counts as a hang-up.
        pollfd cliente{fd, POLLRDHUP, 0};
        if (::poll(&cliente, 1, 0) > 0 && (cliente.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
            return true;
        }
        parando.wait_for(
            lock, std::min<std::chrono::steady_clock::duration>(fim - agora, std::chrono::milliseconds(20)));
    }
    return false;
}

void RecepcaoLocal::Registrar(const Registro& registro) {
    if (opcoes.detalhar) {
        // The line is put together first and written in one go, so that lines from several request
        // threads do not mix piece by piece.
        std::ostringstream linhaLog;
        linhaLog << "recepcao-local: #" << registro.numero << " "
                 << (registro.operacao.empty() ? "?" : registro.operacao) << " HTTP " << registro.status
                 << " situacao " << registro.situacao << (registro.recibo.empty() ? "" : " recibo ")
                 << registro.recibo << '\n';
        std::cerr << linhaLog.str() << std::flush;
    }
    std::lock_guard lock(trava);
    registros.push_back(registro);
}

// The raw body and headers are stored before anything is parsed, so a request that is later
// refused or dropped can still be inspected. The number taken here ties together the stored files,
// the record and the log line.
void RecepcaoLocal::AtenderSoap(const httplib::Request& req, httplib::Response& res) {
    Registro reg;
    reg.numero = arquivamento.ProximoNumero();
    arquivamento.Gravar(reg.numero, "requisicao.xml", req.body);
    std::string cabecalhos = req.method + " " + req.target + " " + req.version + "\n";
    for (const auto& [nome, valor] : req.headers) {
        cabecalhos.append(nome).append(": ").append(valor).append("\n");
    }
    arquivamento.Gravar(reg.numero, "cabecalhos.txt", cabecalhos);
    LerCertificadoCliente(req.ssl, reg);
    arquivamento.Gravar(reg.numero, "cliente.txt",
                        "subject=" + reg.certificadoCliente + "\nserie=" + reg.serieCliente +
                            "\ntls=" + reg.versaoTls + "\n");

    std::optional<Falha> entregaLenta;
    Desfecho desfecho = Desfecho::Normal;
    // The fault is taken before the body is parsed, so a malformed request uses one up as well.
    if (const auto falha = falhas.Proxima()) {
        switch (falha->tipo) {
        case TipoFalha::Atraso:
            // False means the service is stopping: the request ends with 503 and is not processed.
            if (!Aguardar(falha->milissegundos, SSL_get_fd(req.ssl))) {
                res.status = 503;
                return;
            }
            break; // then answer as usual
        case TipoFalha::Erro500:
            reg.status = res.status = 500;
            res.set_content(EnvelopeFalha("soap:Receiver", "Falha simulada pelo serviço local"),
                            TipoConteudoSoap12);
            Registrar(reg);
            return;
        case TipoFalha::CorpoVazio:
            reg.status = res.status = 200;
            res.set_content("", TipoConteudoSoap12);
            Registrar(reg);
            return;
        case TipoFalha::Derrubar:
            // Recorded first: once the socket is closed the client may already be looking.
            Registrar(reg);
            // Closing the socket under the TLS layer: the client gets no status line at all.
            ::shutdown(SSL_get_fd(req.ssl), SHUT_RDWR);
            return;
        case TipoFalha::Estagnar:
        case TipoFalha::Gotejar:
        case TipoFalha::Pingar:
            // Kept for after the switch, because the answer it is to slow down does not exist yet.
            entregaLenta = falha;
            break; // the normal answer, delivered the slow way below
        case TipoFalha::Html:
        case TipoFalha::SemResultado:
        case TipoFalha::ResultadoVazio:
        case TipoFalha::Binario:
        case TipoFalha::Enorme:
        case TipoFalha::SemFim:
            reg.status = res.status = 200;
            // The document never reaches processador, so the record keeps an empty operation and
            // situation -1 beside its status 200.
            Registrar(reg);
            ResponderSemResultado(req, res, *falha);
            return;
        case TipoFalha::Aguardar:
            // This fault and the two after it change only what processador is asked to decide;
            // parsing, recording and delivery go on as for a normal call.
            desfecho = Desfecho::Aguardando;
            break;
        case TipoFalha::Rejeitar:
            desfecho = Desfecho::Rejeitado;
            break;
        case TipoFalha::SemSituacao:
            desfecho = Desfecho::SemSituacao;
            break;
        }
    }

    // PedidoRecusado brings its own HTTP status and blames the sender; any other standard
    // exception becomes a 500 that blames the receiver. Both end in a SOAP fault, so the client
    // gets an envelope either way.
    try {
        const PedidoSoap pedido =
            LerPedidoSoap(req.get_header_value("Content-Type"), req.get_header_value("SOAPAction"),
                          req.has_param("op") ? req.get_param_value("op") : "", req.body);
        // Set before processing, so that the record names the operation even when Processar
        // throws.
        reg.operacao = pedido.operacao;
        const Resposta resposta = processador.Processar(reg.numero, pedido, desfecho);
        reg.situacao = resposta.codigo;
        reg.recibo = resposta.recibo;
        reg.status = res.status = 200;
        res.set_content(EnvelopeResposta(pedido.operacao, resposta), TipoConteudoSoap12);
    } catch (const PedidoRecusado& e) {
        reg.status = res.status = e.status;
        res.set_content(EnvelopeFalha("soap:Sender", e.what()), TipoConteudoSoap12);
        if (opcoes.detalhar) {
            std::cerr << "recepcao-local: #" << reg.numero << " recusada: " << e.what() << '\n';
        }
    } catch (const std::exception& e) {
        reg.status = res.status = 500;
        res.set_content(EnvelopeFalha("soap:Receiver", e.what()), TipoConteudoSoap12);
    }
    // httplib sends the answer only after this handler returns, so a client that has the answer
    // will already find its record.
    Registrar(reg);
    // Runs after both the normal and the fault paths, so a SOAP fault is delivered slowly too.
    if (entregaLenta) {
        EntregarDevagar(res, *entregaLenta);
    }
}

// The provider is called after this function has returned, so the text moves to a shared copy that
// the lambda keeps alive. The full length is announced at the start, which lets the client see
// that a stalled answer was cut short.
void RecepcaoLocal::EntregarDevagar(httplib::Response& res, const Falha& falha) {
    auto corpo = std::make_shared<std::string>(res.body);
    res.body.clear();
    const bool estagnar = falha.tipo == TipoFalha::Estagnar;
    // Rounded up so that a drip takes at most 20 pieces: 1000 bytes go out as 20 of 50, and 1001
    // as 19 of 51 and one of 32. Rounding down would give a piece of 0 for an answer under 20
    // bytes.
    size_t pedaco = estagnar ? corpo->size() / 2 : (corpo->size() + 19) / 20;
    if (falha.tipo == TipoFalha::Pingar) {
        pedaco = 1;
    }
    res.set_content_provider(
        corpo->size(), TipoConteudoSoap12,
        [this, corpo, pedaco, estagnar, ms = falha.milissegundos](size_t inicio, size_t /*tamanho*/,
                                                                  httplib::DataSink& sink) {
            // The first piece goes out at once and each later one waits ms first: 20 pieces at 100
            // ms take about 1.9 s.
            if (inicio > 0 && !Aguardar(ms)) {
                return false; // the service is stopping
            }
            if (inicio > 0 && estagnar) {
                return false; // after the silence the connection is closed, the answer unfinished
            }
            // The last piece is only what is left, so the total matches the announced length.
            const size_t n = std::min(pedaco, corpo->size() - inicio);
            return sink.write(corpo->data() + inicio, n);
        });
}

void RecepcaoLocal::ResponderSemResultado(const httplib::Request& req, httplib::Response& res,
                                          const Falha& falha) {
    // The body is not parsed on this path, so the name can come only from the query string.
    const std::string operacao = req.has_param("op") ? req.get_param_value("op") : "Enviar";
    // Large bodies go out a piece at a time, made as they are sent: the service holds none of them.
    constexpr size_t Pedaco = size_t{64} * 1024;
    // One shared block serves every piece, and the lambdas keep it alive after this function
    // returns.
    auto pedaco = std::make_shared<std::string>(Pedaco, 'x');
    switch (falha.tipo) {
    case TipoFalha::Html:
        // The accented letters are spelled as UTF-8 bytes to match the declared charset. A
        // hexadecimal escape runs on through any hexadecimal digits after it; here "o" and "v" end
        // it.
        res.set_content("<!DOCTYPE html><html><head><title>Erro</title></head><body><h1>Servi\xC3\xA7o "
                        "indispon\xC3\xADvel</h1></body></html>",
                        "text/html; charset=utf-8");
        break;
    case TipoFalha::SemResultado:
        res.set_content(
            R"(<?xml version="1.0" encoding="utf-8"?><soap:Envelope )"
            R"(xmlns:soap="http://www.w3.org/2003/05/soap-envelope"><soap:Body/></soap:Envelope>)",
            TipoConteudoSoap12);
        break;
    case TipoFalha::ResultadoVazio:
        // Unlike the empty Body above, this has the response and result elements a client looks
        // for, with nothing inside.
        res.set_content(R"(<?xml version="1.0" encoding="utf-8"?><soap:Envelope )"
                        R"(xmlns:soap="http://www.w3.org/2003/05/soap-envelope"><soap:Body><)" +
                            operacao + R"(Response xmlns="http://tempuri.org/"><)" + operacao +
                            "Result /></" + operacao + "Response></soap:Body></soap:Envelope>",
                        TipoConteudoSoap12);
        break;
    case TipoFalha::Binario: {
        std::string bytes;
        for (int i = 0; i < 4096; ++i) {
            // 7 and 256 share no factor, so each run of 256 bytes holds every value once: 0, 7,
            // and so on to 252, then 3. Zero bytes are among them.
            bytes += static_cast<char>((i * 7) % 256);
        }
        res.set_content(bytes, "application/octet-stream");
        break;
    }
    case TipoFalha::Enorme:
        // Widened before multiplying, since 2048 MiB is already one more than a 32-bit int holds.
        // The provider never sends more than tamanho, so the total stays at the announced length:
        // 1 MiB goes out in pieces of at most 64 KiB.
        res.set_content_provider(static_cast<size_t>(falha.mebibytes) * 1024 * 1024, TipoConteudoSoap12,
                                 [pedaco](size_t inicio, size_t tamanho, httplib::DataSink& sink) {
                                     static_cast<void>(inicio);
                                     return sink.write(pedaco->data(), std::min(tamanho, pedaco->size()));
                                 });
        break;
    case TipoFalha::SemFim:
        // Chunked, with no length: only the client going away (or the service stopping) ends it.
        res.set_chunked_content_provider(TipoConteudoSoap12,
                                         [this, pedaco](size_t /*inicio*/, httplib::DataSink& sink) {
                                             // The stop flag is read before each piece; without it
                                             // a client that keeps reading would hold its worker
                                             // thread during Parar.
                                             return !Parando() && sink.write(pedaco->data(), pedaco->size());
                                         });
        break;
    default:
        break;
    }
}

// Takes trava, which is not recursive, so it must not be called by code that already holds it.
bool RecepcaoLocal::Parando() const {
    std::lock_guard lock(trava);
    return parar;
}

// Commands take effect line by line. At the first unknown one the answer is 400 and the rest is
// not read, but the lines before it stay in force.
void RecepcaoLocal::AtenderControle(const httplib::Request& req, httplib::Response& res) {
    std::istringstream linhas(req.body);
    std::string linhaLida;
    while (std::getline(linhas, linhaLida)) {
        const std::string comando = Aparado(linhaLida);
        if (comando.empty()) {
            continue;
        }
        if (comando == "limpar") {
            falhas.Limpar();
            continue;
        }
        // The trailing space is part of the prefix: "permanente" alone does not match and goes to
        // LerFalha as it is, while "permanente   nenhuma" leaves "nenhuma" once the rest is
        // trimmed.
        const std::string permanente = "permanente ";
        const bool ehPermanente = comando.compare(0, permanente.size(), permanente) == 0;
        const std::string especificacao = ehPermanente ? Aparado(comando.substr(permanente.size())) : comando;
        if (ehPermanente && especificacao == "nenhuma") {
            falhas.DefinirPermanente(std::nullopt);
            continue;
        }
        const auto falha = LerFalha(especificacao);
        if (!falha) {
            res.status = 400;
            res.set_content("comando desconhecido: " + comando + "\n", "text/plain; charset=utf-8");
            return;
        }
        if (ehPermanente) {
            falhas.DefinirPermanente(falha);
        } else {
            falhas.Programar(*falha);
        }
    }
    // Answers with the state after the commands, so the caller needs no second request to see
    // their effect.
    res.set_content(Estado(), "text/plain; charset=utf-8");
}

// The figures are read one after another, not under one lock, so requests running meanwhile may
// show in some and not in others. Registros() takes trava, so the caller must not hold it.
std::string RecepcaoLocal::Estado() const {
    std::ostringstream texto;
    texto << "handshakes=" << conexoes.Handshakes() << "\nrequisicoes=" << Registros().size()
          << "\nfalhas-pendentes=" << falhas.Pendentes() << "\npasta=" << arquivamento.Pasta() << "\n";
    return texto.str();
}

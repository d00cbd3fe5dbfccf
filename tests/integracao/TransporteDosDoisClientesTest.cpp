// The rules both HTTP clients share, proven the same way against each (the PFX back-end's
// HttpCliente and the store back-end's TDUZeHTTPReqResp) with the local reception service:
// one attempt per request, the time limits, the outcome told truly, and the stop request.
#include "ApoioIdentidade.h"
#include "ApoioTransporte.h"
#include "CurlComum.h"
#include "DUZeDFeException.h"
#include "DUZeHTTPReqResp.h"
#include "HttpCliente.h"
#include "PlataformaVigia.h"
#include "ProxyConnect.h"
#include "Sentinelas.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <curl/curl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

using Relogio = std::chrono::steady_clock;

enum class DesfechoEsperado { Resposta, NaoEnviada, Incerta, Interrompida };

const char* Nome(DesfechoEsperado d) {
    switch (d) {
    case DesfechoEsperado::Resposta:
        return "resposta";
    case DesfechoEsperado::NaoEnviada:
        return "não enviada";
    case DesfechoEsperado::Incerta:
        return "incerta";
    case DesfechoEsperado::Interrompida:
        return "interrompida";
    }
    return "?";
}

struct Troca {
    DesfechoEsperado desfecho = DesfechoEsperado::Resposta;
    std::string corpo;    // the answer's body, when one came
    std::string mensagem; // what the client says of a failure
    int codigo = 0;       // the transport's error code
};

struct Pedido {
    std::string url;
    std::string corpo;
    std::string acao = "Consultar";
    int timeOut = 5000; // the settings' default
    int portaDoProxy = 0;
};

// One client as the tests drive it. The object lives across requests, as it does in a back-end,
// so connections are kept alive between them.
class Cliente {
public:
    virtual ~Cliente() = default;
    virtual Troca Enviar(const Pedido& p) = 0;
};

class ClientePfx : public Cliente {
public:
    Troca Enviar(const Pedido& p) override {
        http.ReiniciarRequisicao();
        http.DefinirCertificadoCliente(LerArquivoTeste(Pki("ecnpj.pfx")), "senha-teste");
        http.DefinirArquivoCA(Pki("ca.pem"));
        http.DefinirTimeOut(p.timeOut);
        http.DefinirProxy(p.portaDoProxy > 0 ? "127.0.0.1" : "",
                          p.portaDoProxy > 0 ? std::to_string(p.portaDoProxy) : "", "", "");
        http.DefinirTipoConteudo("application/soap+xml; charset=utf-8");
        http.AdicionarCabecalho("SOAPAction: \"http://tempuri.org/" + p.acao + "\"");
        Troca t;
        const bool ok = http.Executar("POST", p.url, p.corpo);
        t.codigo = http.CodigoErro();
        t.mensagem = http.Explicacao();
        if (ok) {
            t.corpo = http.CorpoResposta();
        } else if (http.Interrompida()) {
            t.desfecho = DesfechoEsperado::Interrompida;
        } else if (http.ResultadoIncerto()) {
            t.desfecho = DesfechoEsperado::Incerta;
        } else {
            t.desfecho = DesfechoEsperado::NaoEnviada;
        }
        return t;
    }

private:
    HttpCliente http;
};

class ClienteDaLoja : public Cliente {
public:
    Troca Enviar(const Pedido& p) override {
        http.DefinirCertificado(IdentidadeDoPfx("ecnpj.pfx"));
        http.URL = p.url;
        http.SoapAction = "http://tempuri.org/" + p.acao;
        http.ArquivoCA = Pki("ca.pem");
        http.TimeOut = p.timeOut;
        http.ProxyHost = p.portaDoProxy > 0 ? "127.0.0.1" : "";
        http.ProxyPort = p.portaDoProxy > 0 ? std::to_string(p.portaDoProxy) : "";
        Troca t;
        std::stringstream resposta;
        try {
            http.Executar(p.corpo, resposta);
            t.corpo = resposta.str();
        } catch (const ETransmissaoInterrompida& e) {
            t.desfecho = DesfechoEsperado::Interrompida;
            t.mensagem = e.what();
        } catch (const EResultadoIncerto& e) {
            t.desfecho = DesfechoEsperado::Incerta;
            t.mensagem = e.what();
        } catch (const EDUZeHTTPReqResp& e) {
            t.desfecho = DesfechoEsperado::NaoEnviada;
            t.mensagem = e.what();
        }
        http.AtualizarCodigos();
        t.codigo = http.CodigoErroInterno;
        return t;
    }

private:
    TDUZeHTTPReqResp http;
};

enum class Qual { Pfx, Loja };

class TransporteDosDoisClientes : public ::testing::TestWithParam<Qual> {
protected:
    static std::unique_ptr<Cliente> NovoCliente() {
        if (GetParam() == Qual::Pfx) {
            return std::make_unique<ClientePfx>();
        }
        return std::make_unique<ClienteDaLoja>();
    }
};

// The explanation of a failure, after what became of the request: the PFX client gives curl's
// explanation alone (its back-end puts the first line), the store client the whole message.
std::string Explicacao(const Troca& t) {
    const auto quebra = t.mensagem.rfind("\r\n");
    return quebra == std::string::npos ? t.mensagem : t.mensagem.substr(quebra + 2);
}

} // namespace

// A request sent on a kept-alive connection that the service drops without answering may have
// been taken: it is never sent again on a new connection, not even when it had fully left. It is
// told as an unknown outcome.
TEST_P(TransporteDosDoisClientes, RequisicaoDerrubadaNumaConexaoReusadaChegaUmaSoVez) {
    ServicoDeTeste servico;
    auto cliente = NovoCliente();
    const Pedido pedido{servico.Url(), EnvelopeEnviar(ReducaoZAssinada()), "Enviar", 10000};
    ASSERT_EQ(cliente->Enviar(pedido).desfecho, DesfechoEsperado::Resposta);
    ASSERT_EQ(servico->Registros().size(), 1U);

    servico->Falhas().Programar({TipoFalha::Derrubar, 0});
    const Troca derrubada = cliente->Enviar(pedido);
    EXPECT_EQ(derrubada.desfecho, DesfechoEsperado::Incerta)
        << Nome(derrubada.desfecho) << ": " << derrubada.mensagem;
    EXPECT_EQ(derrubada.codigo, CURLE_GOT_NOTHING) << derrubada.mensagem;
    EXPECT_EQ(servico->Registros().size(), 2U) << "the dropped request reached the service again";

    // The next request goes out once.
    EXPECT_EQ(cliente->Enviar(pedido).desfecho, DesfechoEsperado::Resposta);
    EXPECT_EQ(servico->Registros().size(), 3U);
}

// Each network phase is limited by the time-out, the whole exchange by a limit that grows with
// the body; what failed after the request went out whole is an unknown outcome, what failed
// before says the request was not sent.
TEST_P(TransporteDosDoisClientes, OsLimitesEODesfechoContadoComoFoi) {
    struct Case {
        const char* caso;
        std::optional<Falha> falha;
        bool portaFechada;
        int timeOut;
        DesfechoEsperado desfecho;
        int codigo;
        std::string explicacao; // the start of the explanation's line
    };
    const Case casos[] = {
        {"serviço mais lento que o TimeOut", Falha{TipoFalha::Atraso, 4000}, false, 1000,
         DesfechoEsperado::Incerta, CURLE_OPERATION_TIMEDOUT,
         "28 - Timeout was reached: nada foi enviado nem recebido por 1000 ms (TimeOut)"},
        {"o mesmo serviço com um TimeOut maior", Falha{TipoFalha::Atraso, 4000}, false, 60000,
         DesfechoEsperado::Resposta, CURLE_OK, ""},
        // A byte every half second keeps each phase alive for ever: the limit on the whole
        // exchange ends it.
        {"resposta que pinga um byte de cada vez", Falha{TipoFalha::Pingar, 500}, false, 1000,
         DesfechoEsperado::Incerta, CURLE_OPERATION_TIMEDOUT, "28 - Timeout was reached: a troca passou de "},
        {"conexão recusada", std::nullopt, true, 1000, DesfechoEsperado::NaoEnviada, CURLE_COULDNT_CONNECT,
         "7 - Couldn't connect to server"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        ServicoDeTeste servico;
        auto cliente = NovoCliente();
        Pedido pedido{servico.Url(), EnvelopeConsultar("r"), "Consultar", c.timeOut};
        if (c.portaFechada) {
            pedido.url = "https://127.0.0.1:" + std::to_string(PortaFechada()) + "/x";
        }
        if (!c.portaFechada) {
            // The connection is made first with room for a loaded machine: a short time-out then
            // falls on the exchange itself, not on the handshake.
            ASSERT_EQ(cliente->Enviar({servico.Url(), EnvelopeConsultar("r"), "Consultar", 60000}).desfecho,
                      DesfechoEsperado::Resposta);
        }
        if (c.falha) {
            servico->Falhas().Programar(*c.falha);
        }
        const auto inicio = Relogio::now();
        const Troca t = cliente->Enviar(pedido);
        // Bounded by the client's limits, never by the service, which would have gone on for
        // minutes; generous for a loaded machine.
        EXPECT_LT(Relogio::now() - inicio, std::chrono::seconds(60));
        EXPECT_EQ(t.desfecho, c.desfecho) << Nome(t.desfecho) << ": " << t.mensagem;
        EXPECT_EQ(t.codigo, c.codigo) << t.mensagem;
        if (c.desfecho == DesfechoEsperado::Resposta) {
            EXPECT_NE(t.corpo.find("</soap:Envelope>"), std::string::npos);
            continue;
        }
        EXPECT_EQ(Explicacao(t).rfind(c.explicacao, 0), 0U) << t.mensagem;
        if (GetParam() == Qual::Loja) {
            const std::string primeira = c.desfecho == DesfechoEsperado::Incerta
                                             ? TextoResultadoIncerto()
                                             : TextoRequisicaoNaoEnviada();
            EXPECT_EQ(t.mensagem.rfind(primeira + "\r\n", 0), 0U) << t.mensagem;
        }
    }
}

// A large document over a slow link, with the default settings: each byte that leaves restarts
// the stall rule, and the limit on the whole exchange has room for the body.
TEST_P(TransporteDosDoisClientes, DocumentoGrandePorUmLinkLentoChega) {
    ServicoDeTeste servico;
    ProxyConnect proxy;
    constexpr std::size_t QuartoDeMiB = std::size_t{256} * 1024;
    proxy.LimitarEnvio(QuartoDeMiB);
    auto cliente = NovoCliente();
    // Two MiB of a receipt the service will not know: it answers all the same, once it has it.
    const std::string corpo = EnvelopeConsultar(std::string(std::size_t{2} * 1024 * 1024, 'r'));
    const auto inicio = Relogio::now();
    const Troca t = cliente->Enviar({servico.Url(), corpo, "Consultar", 5000, proxy.Porta()});
    EXPECT_EQ(t.desfecho, DesfechoEsperado::Resposta) << Nome(t.desfecho) << ": " << t.mensagem;
    EXPECT_NE(t.corpo.find("</soap:Envelope>"), std::string::npos);
    // The link was as slow as it should be: the body took longer than the time-out.
    EXPECT_GT(Relogio::now() - inicio, std::chrono::seconds(5));
    ASSERT_EQ(servico->Registros().size(), 1U);
    EXPECT_EQ(LerArquivoTeste(servico->Arquivos().Caminho(1, "requisicao.xml")).size(), corpo.size());
}

// The process is asked to stop while the service sits on the answer: the client gives up at once,
// says so by its own type, and a request made while the stop is pending is not sent at all. Run in
// a child process, as the stop request cannot be taken back.
TEST_P(TransporteDosDoisClientes, PedidoDeParadaEncerraATransferencia) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto filho = [] {
        Plataforma::InstalarPedidoDeParada();
        ServicoDeTeste servico;
        servico->Falhas().Programar({TipoFalha::Atraso, 300000});
        auto cliente = NovoCliente();
        const Pedido pedido{servico.Url(), EnvelopeEnviar(ReducaoZAssinada()), "Enviar", 600000};
        std::thread parar([&servico] {
            // Once the request is with the service.
            const std::string chegou = servico->Arquivos().Caminho(1, "requisicao.xml");
            while (!std::filesystem::exists(chegou)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ::kill(::getpid(), SIGTERM);
        });
        const auto inicio = Relogio::now();
        const Troca t = cliente->Enviar(pedido);
        parar.join();
        const auto duracao = Relogio::now() - inicio;
        const Troca depois = cliente->Enviar(pedido);
        const bool ok = t.desfecho == DesfechoEsperado::Interrompida && duracao < std::chrono::seconds(60) &&
                        depois.desfecho == DesfechoEsperado::Interrompida &&
                        !std::filesystem::exists(servico->Arquivos().Caminho(2, "requisicao.xml"));
        std::cerr << "desfecho=" << Nome(t.desfecho) << " depois=" << Nome(depois.desfecho)
                  << " ms=" << std::chrono::duration_cast<std::chrono::milliseconds>(duracao).count()
                  << " mensagem=[" << t.mensagem << "]" << (ok ? " ok" : " falhou") << std::endl;
        std::_Exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(filho(), ::testing::ExitedWithCode(0), "desfecho=interrompida depois=interrompida");
}

INSTANTIATE_TEST_SUITE_P(NosDoisClientes, TransporteDosDoisClientes, ::testing::Values(Qual::Pfx, Qual::Loja),
                         [](const ::testing::TestParamInfo<Qual>& info) {
                             return info.param == Qual::Pfx ? "Pfx" : "Loja";
                         });

// The libcurl client against the local reception service: real TLS on loopback.
#include "HttpCliente.h"

#include "ApoioTransporte.h"
#include "CurlComum.h"
#include "DUZeDFeUtil.h"
#include "ProxyConnect.h"
#include "Sentinelas.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Preparar hands this to every request. The header test spells the same value out in its table, so
// a change here has to be matched there.
const std::string TipoSoap = "application/soap+xml; charset=utf-8";

// The client's set-up for one request. The defaults complete an exchange with a plain
// ServicoDeTeste, so a case changes just the field it is about and a bare {} means nothing is
// wrong on the client's side.
struct Cenario {
    // When false, pfx and senha are ignored and the client gets two empty strings instead.
    bool certificadoCliente = true;
    std::string pfx = "ecnpj.pfx";
    std::string senha = "senha-teste";
    // An empty path leaves the client with the system's roots, which do not vouch for the test
    // service.
    std::string arquivoCA = Pki("ca.pem");
    // In milliseconds: with 1000 here the client gives up on an answer the service holds back for
    // 60000.
    int timeOut = 10000;
};

// Call before each Executar, also on a client already used: it starts the request afresh and sets
// certificate, CA file, time-out and headers again. The proxy is not touched, so DefinirProxy is
// called once and holds for the requests that follow. Connections survive too, as long as the
// identity and the CA file stay the same.
void Preparar(HttpCliente& http, const Cenario& c, const std::string& acao = "Consultar") {
    http.ReiniciarRequisicao();
    if (c.certificadoCliente) {
        http.DefinirCertificadoCliente(LerArquivoTeste(Pki(c.pfx)), c.senha);
    } else {
        http.DefinirCertificadoCliente("", "");
    }
    http.DefinirArquivoCA(c.arquivoCA);
    http.DefinirTimeOut(c.timeOut);
    http.DefinirTipoConteudo(TipoSoap);
    http.AdicionarCabecalho("SOAPAction: \"http://tempuri.org/" + acao + "\"");
}

} // namespace

// Zero means no exchange was tried yet. It differs from a failed exchange, which leaves status 500
// and a non-zero error code.
TEST(HttpCliente, AntesDaPrimeiraTrocaNaoHaStatusNemErro) {
    HttpCliente http;
    EXPECT_EQ(http.CodigoStatus(), 0);
    EXPECT_EQ(http.CodigoErro(), 0);
    EXPECT_EQ(http.TextoErro(), "");
    EXPECT_FALSE(http.TemCertificadoCliente());
    // "x" is no PKCS#12, yet the client already counts as having a certificate: the setter does
    // not judge the content. A certificate or password that cannot be used shows up in Executar,
    // as the wrong password case of FalhasDeTransporteETls does.
    http.DefinirCertificadoCliente("x", "y");
    EXPECT_TRUE(http.TemCertificadoCliente());
}

TEST(HttpCliente, EnviaORequisitoComOsCabecalhosPedidosESoEles) {
    ServicoDeTeste servico;
    HttpCliente http;
    Preparar(http, {}, "Enviar");
    const std::string envelope = EnvelopeEnviar(ReducaoZAssinada());
    ASSERT_TRUE(http.Executar("POST", servico.Url("?op=Enviar"), envelope)) << http.TextoErro();
    EXPECT_EQ(http.CodigoStatus(), 200);
    EXPECT_EQ(http.CodigoErro(), 0);
    // The result travels as escaped XML inside the SOAP body, so the entities are decoded before
    // Recibo can be found as an element.
    EXPECT_NE(ConteudoDe(DecodificarEntidades(http.CorpoResposta()), "Recibo"), "");

    const auto& arquivos = servico->Arquivos();
    // The service keeps what it received under the number of the request, here 1. The envelope
    // carries a signed document, so it has to arrive byte for byte.
    EXPECT_EQ(LerArquivoTeste(arquivos.Caminho(1, "requisicao.xml")), envelope);
    const std::string cabecalhos = LerArquivoTeste(arquivos.Caminho(1, "cabecalhos.txt"));
    EXPECT_EQ(cabecalhos.substr(0, cabecalhos.find('\n')), "POST /wsDfeSiv/Recepcao.asmx?op=Enviar HTTP/1.1");
    struct Case {
        std::string linha;
        bool presente;
    };
    // The leading line break ties each text to the start of a header line, and the trailing one,
    // where present, ties down the whole value. The absent headers stop at the colon, so they are
    // refused with whatever value. libcurl adds Accept by itself, and Expect for large enough
    // bodies, so their absence depends on the client suppressing them.
    const Case casos[] = {
        {"\nContent-Type: application/soap+xml; charset=utf-8\n", true},
        {"\nSOAPAction: \"http://tempuri.org/Enviar\"\n", true},
        {"\nContent-Length: " + std::to_string(envelope.size()) + "\n", true},
        {"\nUser-Agent:", false},
        {"\nAccept:", false},
        {"\nExpect:", false},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(cabecalhos.find(c.linha) != std::string::npos, c.presente) << c.linha << "\n" << cabecalhos;
    }
}

TEST(HttpCliente, SegundaRequisicaoReusaAConexaoTls) {
    ServicoDeTeste servico;
    HttpCliente http;
    for (int i = 0; i < 3; ++i) {
        // The certificate is read and set again in each round. Equal content must count as the
        // same identity, or three requests would cost three handshakes instead of one.
        Preparar(http, {});
        ASSERT_TRUE(http.Executar("POST", servico.Url(), EnvelopeConsultar("r"))) << http.TextoErro();
        EXPECT_EQ(http.CodigoStatus(), 200);
    }
    EXPECT_EQ(servico->Handshakes(), 1);
    EXPECT_EQ(servico->Registros().size(), 3U);

    // Another client object has connections of its own.
    HttpCliente outro;
    Preparar(outro, {});
    ASSERT_TRUE(outro.Executar("POST", servico.Url(), EnvelopeConsultar("r")));
    EXPECT_EQ(servico->Handshakes(), 2);
}

// Each case breaks one thing and must fail before the service records a request. The client's
// error code tells the reasons apart: a CA file that loads but does not vouch for the server fails
// verification, while one that is missing or holds no certificate is a bad file.
TEST(HttpCliente, FalhasDeTransporteETls) {
    struct Case {
        const char* caso;
        Cenario cenario;
        bool servidorDesconhecido;
        // A function and not a string, because the service, and with it the port, exists only once
        // the loop reaches the case.
        std::function<std::string(ServicoDeTeste&)> url;
        int erro; // -1: any non-zero curl code
    };
    const auto normal = [](ServicoDeTeste& s) { return s.Url(); };
    Cenario semCertificado;
    semCertificado.certificadoCliente = false;
    Cenario clienteDeOutraAC;
    clienteDeOutraAC.pfx = "cliente-desconhecido.pfx";
    Cenario senhaErrada;
    senhaErrada.senha = "errada";
    Cenario semArquivoCA;
    semArquivoCA.arquivoCA = "";
    Cenario arquivoCAInexistente;
    arquivoCAInexistente.arquivoCA = "/nao/existe/ca.pem";
    Cenario arquivoCADeOutraAC;
    arquivoCADeOutraAC.arquivoCA = Pki("outra-ca.pem");
    Cenario arquivoCAQueNaoEhPem;
    // The file exists and can be read but holds no PEM certificate, so this case differs from the
    // missing path above.
    arquivoCAQueNaoEhPem.arquivoCA = DadoDeTeste("recepcao/reducaoz-modelo.xml");
    const Case casos[] = {
        {"sem certificado de cliente", semCertificado, false, normal, -1},
        {"certificado de cliente de outra AC", clienteDeOutraAC, false, normal, -1},
        {"senha errada do PKCS#12", senhaErrada, false, normal, CURLE_SSL_CERTPROBLEM},
        {"servidor de AC desconhecida", {}, true, normal, CURLE_PEER_FAILED_VERIFICATION},
        {"só as raízes do sistema", semArquivoCA, false, normal, CURLE_PEER_FAILED_VERIFICATION},
        {"arquivo de AC que não assina o servidor", arquivoCADeOutraAC, false, normal,
         CURLE_PEER_FAILED_VERIFICATION},
        {"arquivo de AC inexistente", arquivoCAInexistente, false, normal, CURLE_SSL_CACERT_BADFILE},
        {"arquivo de AC sem certificados", arquivoCAQueNaoEhPem, false, normal, CURLE_SSL_CACERT_BADFILE},
        {"conexão recusada",
         {},
         false,
         [](ServicoDeTeste&) { return "https://127.0.0.1:" + std::to_string(PortaFechada()) + "/x"; },
         CURLE_COULDNT_CONNECT},
        {"nome que não está no certificado",
         {},
         false,
         [](ServicoDeTeste& s) {
             return "https://127.0.0.2:" + std::to_string(s->Porta()) + "/wsDfeSiv/Recepcao.asmx";
         },
         -1},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        ServicoDeTeste servico(c.servidorDesconhecido);
        HttpCliente http;
        Preparar(http, c.cenario);
        EXPECT_FALSE(http.Executar("POST", c.url(servico), EnvelopeConsultar("r")));
        // This 500 is the client's own mark for an exchange that failed; no server sent it.
        // Callers tell it from a real HTTP 500 by CodigoErro, which is zero when the server did
        // answer.
        EXPECT_EQ(http.CodigoStatus(), 500);
        if (c.erro < 0) {
            EXPECT_NE(http.CodigoErro(), 0);
        } else {
            EXPECT_EQ(http.CodigoErro(), c.erro) << http.TextoErro();
        }
        EXPECT_NE(http.TextoErro(), "");
        EXPECT_TRUE(servico->Registros().empty());
    }
}

// The CA that signed the service comes second in the file, so reading just the first certificate
// would fail the exchange.
TEST(HttpCliente, ArquivoCAComVariasAcsConfiaEmTodas) {
    ServicoDeTeste servico;
    PastaTemporaria pasta;
    {
        // The inner scope closes the stream, so the whole file is on disk before the client opens
        // it.
        std::ofstream f(pasta.Em("acs.pem"), std::ios::binary);
        f << LerArquivoTeste(Pki("outra-ca.pem")) << LerArquivoTeste(Pki("ca.pem"));
    }
    HttpCliente http;
    Cenario cenario;
    cenario.arquivoCA = pasta.Em("acs.pem");
    Preparar(http, cenario);
    ASSERT_TRUE(http.Executar("POST", servico.Url(), EnvelopeConsultar("r"))) << http.TextoErro();
    EXPECT_EQ(http.CodigoStatus(), 200);

    // A later setting without the other CA is honoured: the earlier store (which trusted
    // outra-ca) must not linger in curl's cache for the new connection.
    ServicoDeTeste outro(true);
    // Back to the default ca.pem alone. The second service listens on its own port, so no open
    // connection can be reused and the verdict comes from the CA file in force now.
    Cenario soCa;
    Preparar(http, soCa);
    EXPECT_FALSE(http.Executar("POST", outro.Url(), EnvelopeConsultar("r")));
    EXPECT_EQ(http.CodigoErro(), CURLE_PEER_FAILED_VERIFICATION);
}

TEST(HttpCliente, PkcsDozeComAlgoritmosLegados) {
    ServicoDeTeste servico;
    HttpCliente http;
    Cenario legado;
    legado.pfx = "legado.pfx";
    Preparar(http, legado);
    ASSERT_TRUE(http.Executar("POST", servico.Url(), EnvelopeConsultar("r"))) << http.TextoErro();
    EXPECT_EQ(http.CodigoStatus(), 200);
}

// Executar's result says whether an exchange completed, not whether the server was pleased. "500
// com falha SOAP" and "conexão derrubada" both end with status 500, but the first returns true
// with error 0 and a body, the second false with an error and no body.
TEST(HttpCliente, RespostasDefeituosasDoServidor) {
    struct Case {
        const char* caso;
        Falha falha;
        int timeOut;
        bool trocaCompleta;
        int status;
        int erro; // -1: any non-zero
        bool corpoVazio;
    };
    const Case casos[] = {
        {"500 com falha SOAP", {TipoFalha::Erro500, 0}, 10000, true, 500, 0, false},
        {"200 sem corpo", {TipoFalha::CorpoVazio, 0}, 10000, true, 200, 0, true},
        {"conexão derrubada", {TipoFalha::Derrubar, 0}, 10000, false, 500, -1, true},
        // The service would answer after a minute; the client gives up at its time-out.
        {"resposta atrasada além do tempo",
         {TipoFalha::Atraso, 60000},
         1000,
         false,
         500,
         CURLE_OPERATION_TIMEDOUT,
         true},
        {"resposta atrasada dentro do tempo", {TipoFalha::Atraso, 50}, 10000, true, 200, 0, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        ServicoDeTeste servico;
        // Programmed before the request, since the service applies it to the next one it receives.
        servico->Falhas().Programar(c.falha);
        HttpCliente http;
        Cenario cenario;
        cenario.timeOut = c.timeOut;
        Preparar(http, cenario);
        EXPECT_EQ(http.Executar("POST", servico.Url(), EnvelopeConsultar("r")), c.trocaCompleta);
        EXPECT_EQ(http.CodigoStatus(), c.status);
        if (c.erro < 0) {
            EXPECT_NE(http.CodigoErro(), 0);
        } else {
            EXPECT_EQ(http.CodigoErro(), c.erro) << http.TextoErro();
        }
        EXPECT_EQ(http.CorpoResposta().empty(), c.corpoVazio);
        if (c.falha.tipo == TipoFalha::Erro500) {
            EXPECT_NE(http.CorpoResposta().find("<soap:Fault>"), std::string::npos);
        }

        // The same client recovers on the next request; its limit leaves room for a loaded machine.
        // On such a machine the client may give up before its request reached the service: the
        // misbehaviour, still waiting, must not fall on the recovery.
        servico->Falhas().Limpar();
        Cenario recuperacao;
        recuperacao.timeOut = 60000;
        // The same client object is used on purpose: status and error must be those of the new
        // exchange, with nothing left from the failed one.
        Preparar(http, recuperacao);
        ASSERT_TRUE(http.Executar("POST", servico.Url(), EnvelopeConsultar("r"))) << http.TextoErro();
        EXPECT_EQ(http.CodigoStatus(), 200);
        EXPECT_EQ(http.CodigoErro(), 0);
    }
}

// One attempt per request, against both clients: TransporteDosDoisClientesTest.cpp.

TEST(HttpCliente, TunelConnectPeloProxyComUsuarioESenha) {
    ServicoDeTeste servico;
    // "usuario:segredo" in base64.
    ProxyConnect proxy("dXN1YXJpbzpzZWdyZWRv");
    HttpCliente http;
    // Set once, outside the loop, because Preparar leaves the proxy alone. If the second round
    // lost it, the request would go straight to the service and cost a second handshake.
    http.DefinirProxy("127.0.0.1", std::to_string(proxy.Porta()), "usuario", "segredo");
    for (int i = 0; i < 2; ++i) {
        Preparar(http, {});
        ASSERT_TRUE(http.Executar("POST", servico.Url(), EnvelopeConsultar("r"))) << http.TextoErro();
        EXPECT_EQ(http.CodigoStatus(), 200);
    }
    const auto pedidos = proxy.Pedidos();
    ASSERT_EQ(pedidos.size(), 1U); // the tunnel stays open for the second request
    const std::string alvo = "127.0.0.1:" + std::to_string(servico->Porta());
    // The proxy is asked only for a host and port. TLS then runs through the tunnel to the service
    // itself, which is why the service counts the handshake.
    EXPECT_EQ(pedidos[0].substr(0, pedidos[0].find("\r\n")), "CONNECT " + alvo + " HTTP/1.1");
    EXPECT_EQ(pedidos[0].find("User-Agent"), std::string::npos);
    EXPECT_EQ(servico->Handshakes(), 1);

    // A new client, because the first one still holds an open tunnel and could send through it
    // without presenting the wrong password.
    HttpCliente semSenha;
    semSenha.DefinirProxy("127.0.0.1", std::to_string(proxy.Porta()), "usuario", "errada");
    Preparar(semSenha, {});
    EXPECT_FALSE(semSenha.Executar("POST", servico.Url(), EnvelopeConsultar("r")));
    EXPECT_EQ(semSenha.CodigoStatus(), 500);
    EXPECT_NE(semSenha.CodigoErro(), 0);
    // Both requests came from the first client; the refused one never reached the service.
    EXPECT_EQ(servico->Registros().size(), 2U);
}

// An address of another protocol is refused before anything happens: the local file is not
// opened, nobody is connected to, and the message says why.
TEST(HttpCliente, SoHttpEHttpsOutrosProtocolosNemSaoTentados) {
    const ArmadilhasDeProtocolo armadilhas;
    const std::string& arquivo = armadilhas.Arquivo();
    const std::string porta = armadilhas.Porta();
    // The scheme is tried in capitals and without the two slashes as well, so the refusal cannot
    // hang on one spelling. The network addresses point at the trap's port, where an attempt to
    // connect would be noticed.
    const std::string casos[] = {
        "file://" + arquivo,
        "FILE://" + arquivo,
        "file:" + arquivo,
        "ftp://127.0.0.1:" + porta + "/x",
        "dict://127.0.0.1:" + porta + "/x",
        "gopher://127.0.0.1:" + porta + "/x",
        "telnet://127.0.0.1:" + porta,
        "scp://127.0.0.1:" + porta + "/x",
    };
    for (const auto& url : casos) {
        SCOPED_TRACE(url);
        // One watch per address, started before the client exists, so an opening is pinned to the
        // case that caused it.
        VigiaDeArquivo vigia(arquivo);
        HttpCliente http;
        Preparar(http, {});
        EXPECT_FALSE(http.Executar("POST", url, EnvelopeConsultar("r")));
        EXPECT_EQ(http.CodigoErro(), CURLE_UNSUPPORTED_PROTOCOL);
        EXPECT_EQ(http.CodigoStatus(), 500);
        const std::string esquema = url.substr(0, url.find(':'));
        EXPECT_EQ(http.Explicacao(), "1 - Unsupported protocol: endereço com protocolo \"" +
                                         Minusculas(esquema) + "\" recusado, só http e https são aceitos");
        EXPECT_TRUE(http.CorpoResposta().empty());
        EXPECT_FALSE(vigia.FoiAberto());
        EXPECT_FALSE(armadilhas.AlguemConectou());
    }
}

// A wrong server's certificate: the explanation says which check failed, not only the code.
TEST(HttpCliente, AExplicacaoTrazOQueOCurlDisse) {
    {
        ServicoDeTeste servico(true);
        HttpCliente http;
        Preparar(http, {});
        EXPECT_FALSE(http.Executar("POST", servico.Url(), EnvelopeConsultar("r")));
        // Three parts: the code, curl's general text for it, and after the colon the detail of
        // this transfer. The wording belongs to curl and its TLS library, so another release of
        // either may change it.
        EXPECT_EQ(http.Explicacao(),
                  "60 - SSL peer certificate or SSH remote key was not OK: SSL certificate "
                  "problem: unable to get local issuer certificate");
        EXPECT_TRUE(servico->Registros().empty());
    }
    // A completed exchange has nothing to explain, whatever its status.
    ServicoDeTeste servico;
    servico->Falhas().Programar({TipoFalha::Erro500, 0});
    HttpCliente http;
    Preparar(http, {});
    EXPECT_TRUE(http.Executar("POST", servico.Url(), EnvelopeConsultar("r")));
    EXPECT_EQ(http.Explicacao(), "");
}

// An answer is taken up to the limit: one that goes past it (announced or not, or endless) fails
// the exchange, and the client keeps nothing of it.
TEST(HttpCliente, RespostaAlemDoLimiteEhCortada) {
    struct Case {
        const char* caso;
        Falha falha;
        bool trocaCompleta;
        int erro;
        size_t tamanho;
    };
    // The service is told a size in whole MiB. The "no limite" case therefore needs
    // TamanhoMaximoDaResposta to be a multiple of 1 MiB: a remainder would be lost in this
    // division and the expected size would not match.
    const int limiteMiB = static_cast<int>(TamanhoMaximoDaResposta / (1024 * 1024));
    const Case casos[] = {
        {"sem fim", {TipoFalha::SemFim, 0}, false, CURLE_FILESIZE_EXCEEDED, 0},
        {"anunciada maior que o limite",
         {TipoFalha::Enorme, 0, limiteMiB + 1},
         false,
         CURLE_FILESIZE_EXCEEDED,
         0},
        {"no limite", {TipoFalha::Enorme, 0, limiteMiB}, true, CURLE_OK, TamanhoMaximoDaResposta},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        ServicoDeTeste servico;
        servico->Falhas().Programar(c.falha);
        HttpCliente http;
        Cenario cenario;
        // Long enough for a body of the full limit to arrive, so the oversized cases end on the
        // size and not on the time-out.
        cenario.timeOut = 120000;
        Preparar(http, cenario);
        EXPECT_EQ(http.Executar("POST", servico.Url(), EnvelopeConsultar("r")), c.trocaCompleta);
        EXPECT_EQ(http.CodigoErro(), c.erro) << http.TextoErro();
        // What arrived before the cut is dropped, so the size is 0 and a caller cannot take a
        // truncated answer for a whole one.
        EXPECT_EQ(http.CorpoResposta().size(), c.tamanho);
        if (!c.trocaCompleta) {
            EXPECT_EQ(http.Explicacao(),
                      "63 - Maximum file size exceeded: resposta interrompida: maior que " +
                          std::to_string(limiteMiB) + " MiB");
        }
    }
}

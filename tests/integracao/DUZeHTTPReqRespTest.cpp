// The store back-end's HTTP client against the local reception service: real TLS on loopback,
// client certificates checked by the service, requests captured as they arrived.
#include "DUZeHTTPReqResp.h"

#include "ApoioIdentidade.h"
#include "ApoioTransporte.h"
#include "CurlComum.h"
#include "DUZeDFeException.h"
#include "DUZeDFeUtil.h"
#include "ProxyConnect.h"
#include "Sentinelas.h"
#include "TokensDeTeste.h"

#include <arpa/inet.h>
#include <chrono>
#include <curl/curl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Relogio = std::chrono::steady_clock;

void Preparar(TDUZeHTTPReqResp& http, const std::string& url, const std::string& acao = "Consultar") {
    http.URL = url;
    http.SoapAction = "http://tempuri.org/" + acao;
    http.ArquivoCA = Pki("ca.pem");
    http.TimeOut = 10000;
}

// Preparar, with the test e-CNPJ's PFX as the client certificate.
void PrepararComPfx(TDUZeHTTPReqResp& http, const std::string& url) {
    http.DefinirCertificado(IdentidadeDoPfx("ecnpj.pfx"));
    Preparar(http, url);
}

// The message of the EDUZeHTTPReqResp (request not sent) or EResultadoIncerto (outcome unknown) a
// Consultar raises; the test fails when none is raised.
std::string FalhaAoConsultar(TDUZeHTTPReqResp& http, std::stringstream& resposta) {
    try {
        http.Executar(EnvelopeConsultar("r"), resposta);
    } catch (const EDUZeHTTPReqResp& e) {
        return e.what();
    } catch (const EResultadoIncerto& e) {
        return e.what();
    }
    ADD_FAILURE() << "sem exceção";
    return "";
}
std::string FalhaAoConsultar(TDUZeHTTPReqResp& http) {
    std::stringstream resposta;
    return FalhaAoConsultar(http, resposta);
}

std::string SerieDoPfx(const std::string& nome) {
    return apoio::SerieDoCertificado(*IdentidadeDoPfx(nome)->Certificado());
}

std::string MensagemDeFalha(int codigo, const std::string& primeira = TextoRequisicaoNaoEnviada()) {
    return primeira + "\r\n" + std::to_string(codigo) + " - " + TextoErroCurl(codigo);
}

// The message of a failed exchange: the form above, then on the same line what curl said about
// this transfer, when it said more (": " and its words).
void EsperarMensagemDeFalha(const std::string& mensagem, int codigo,
                            const std::string& primeira = TextoRequisicaoNaoEnviada()) {
    const std::string inicio = MensagemDeFalha(codigo, primeira);
    ASSERT_EQ(mensagem.rfind(inicio, 0), 0U) << mensagem;
    const std::string resto = mensagem.substr(inicio.size());
    EXPECT_TRUE(resto.empty() || resto.rfind(": ", 0) == 0) << mensagem;
    EXPECT_EQ(resto.find('\n'), std::string::npos) << mensagem;
}

} // namespace

TEST(DUZeHTTPReqResp, ValoresIniciais) {
    TDUZeHTTPReqResp http;
    EXPECT_EQ(http.CodigoHTTP, 0);
    EXPECT_EQ(http.CodigoErroInterno, 0);
    EXPECT_EQ(http.MimeType, "application/soap+xml");
    EXPECT_EQ(http.Charset, "utf-8");
    EXPECT_EQ(http.TimeOut, 0);
    EXPECT_EQ(http.Certificado(), nullptr);
    EXPECT_EQ(http.SoapAction, "");
    EXPECT_EQ(http.URL, "");
}

TEST(DUZeHTTPReqResp, ARequisicaoComoChegaAoServico) {
    ServicoDeTeste servico;
    TDUZeHTTPReqResp http;
    http.DefinirCertificado(IdentidadeDoPfx("ecnpj.pfx"));
    const std::string url =
        "https://localhost:" + std::to_string(servico->Porta()) + "/wsDfeSiv/Recepcao.asmx?op=Enviar";
    Preparar(http, url, "Enviar");
    const std::string envelope = EnvelopeEnviar(ReducaoZAssinada());
    std::stringstream resposta;
    resposta << "resto de outra resposta";
    http.Executar(envelope, resposta);
    EXPECT_NE(ConteudoDe(DecodificarEntidades(resposta.str()), "Recibo"), "");
    EXPECT_EQ(resposta.tellg(), 0);
    // A completed exchange keeps the codes of the request's opening.
    EXPECT_EQ(http.CodigoHTTP, 4);
    EXPECT_EQ(http.CodigoErroInterno, 0);
    http.AtualizarCodigos();
    EXPECT_EQ(http.CodigoHTTP, 200);

    const auto& arquivos = servico->Arquivos();
    EXPECT_EQ(LerArquivoTeste(arquivos.Caminho(1, "requisicao.xml")), envelope);
    const std::string cabecalhos = LerArquivoTeste(arquivos.Caminho(1, "cabecalhos.txt"));
    // The query is not sent.
    EXPECT_EQ(cabecalhos.substr(0, cabecalhos.find('\n')), "POST /wsDfeSiv/Recepcao.asmx HTTP/1.1");
    struct Case {
        std::string linha;
        bool presente;
    };
    const Case casos[] = {
        {"\nHost: localhost:" + std::to_string(servico->Porta()) + "\n", true},
        {"\nContent-Type: application/soap+xml; charset=utf-8\n", true},
        {"\nAccept-Charset: utf-8\n", true},
        {"\nSOAPAction: \"http://tempuri.org/Enviar\"\n", true},
        {"\nUser-Agent: Borland SOAP 1.2\n", true},
        {"\nContent-Length: " + std::to_string(envelope.size()) + "\n", true},
        {"\nAccept:", false},
        {"\nExpect:", false},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(cabecalhos.find(c.linha) != std::string::npos, c.presente) << c.linha << "\n" << cabecalhos;
    }
    const auto registros = servico->Registros();
    ASSERT_EQ(registros.size(), 1U);
    EXPECT_EQ(registros[0].serieCliente, SerieDoPfx("ecnpj.pfx"));
    EXPECT_NE(registros[0].certificadoCliente.find("EMPRESA TESTE LTDA"), std::string::npos);

    // Without SOAPAction no such line; another content type is sent as given.
    http.SoapAction = "";
    http.MimeType = "text/xml";
    http.Executar(EnvelopeConsultar("r"), resposta); // the service refuses it, with a body
    const std::string segundo = LerArquivoTeste(arquivos.Caminho(2, "cabecalhos.txt"));
    EXPECT_EQ(segundo.find("SOAPAction"), std::string::npos) << segundo;
    EXPECT_NE(segundo.find("\nContent-Type: text/xml; charset=utf-8\n"), std::string::npos) << segundo;
    http.AtualizarCodigos();
    EXPECT_EQ(http.CodigoHTTP, 415);
}

TEST(DUZeHTTPReqResp, DivisaoDaUrlEValorDoHost) {
    struct Case {
        std::string url;
        std::string esquema, host, porta, caminho, valorHost;
    };
    const Case casos[] = {
        {"https://h.sef.sc.gov.br/ws/Recepcao.asmx?op=Enviar", "https", "h.sef.sc.gov.br", "443",
         "/ws/Recepcao.asmx", "h.sef.sc.gov.br"},
        {"HTTPS://h:8443/x", "https", "h", "8443", "/x", "h:8443"},
        {"http://h:80/x", "http", "h", "80", "/x", "h"},
        {"http://h:443/x", "http", "h", "443", "/x", "h:443"},
        {"http://usuario:senha@h/a/b?c=d", "http", "h", "80", "/a/b", "h"},
        {"h/x", "http", "h", "80", "/x", "h"},
        {"https://h", "https", "h", "443", "/", "h"},
        {"", "http", "localhost", "", "/", "localhost:"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.url);
        const PartesURL p = DividirURL(c.url);
        EXPECT_EQ(p.esquema, c.esquema);
        EXPECT_EQ(p.host, c.host);
        EXPECT_EQ(p.porta, c.porta);
        EXPECT_EQ(p.caminho, c.caminho);
        EXPECT_EQ(ValorHost(p), c.valorHost);
    }
}

TEST(DUZeHTTPReqResp, ConexaoReusadaSoPelaMesmaIdentidade) {
    ServicoDeTeste servico;
    TDUZeHTTPReqResp http;
    Preparar(http, servico.Url());
    std::stringstream resposta;
    const auto executar = [&] { http.Executar(EnvelopeConsultar("r"), resposta); };

    http.DefinirCertificado(IdentidadeDoPfx("ecnpj.pfx"));
    for (int i = 0; i < 3; ++i) {
        ASSERT_NO_THROW(executar());
    }
    EXPECT_EQ(servico->Handshakes(), 1);
    // The same certificate read again is the same identity: the connection stays.
    http.DefinirCertificado(IdentidadeDoPfx("ecnpj.pfx"));
    ASSERT_NO_THROW(executar());
    EXPECT_EQ(servico->Handshakes(), 1);

    // Another certificate: a new handshake, and the service sees that certificate.
    http.DefinirCertificado(IdentidadeDoPfx("ecnpj-oid.pfx"));
    ASSERT_NO_THROW(executar());
    EXPECT_EQ(servico->Handshakes(), 2);
    auto registros = servico->Registros();
    ASSERT_EQ(registros.size(), 5U);
    EXPECT_EQ(registros[3].serieCliente, SerieDoPfx("ecnpj.pfx"));
    EXPECT_EQ(registros[4].serieCliente, SerieDoPfx("ecnpj-oid.pfx"));

    // No certificate: never the authenticated connection; the service asks for one and refuses.
    http.DefinirCertificado(nullptr);
    EXPECT_THROW(executar(), EDUZeHTTPReqResp);
    EXPECT_EQ(servico->Registros().size(), 5U);

    // Another CA file is another trust setting: a fresh connection too.
    http.DefinirCertificado(IdentidadeDoPfx("ecnpj.pfx"));
    ASSERT_NO_THROW(executar());
    const int antes = servico->Handshakes();
    PastaTemporaria pasta;
    {
        std::ofstream f(pasta.Em("acs.pem"), std::ios::binary);
        f << LerArquivoTeste(Pki("outra-ca.pem")) << LerArquivoTeste(Pki("ca.pem"));
    }
    http.ArquivoCA = pasta.Em("acs.pem");
    ASSERT_NO_THROW(executar());
    EXPECT_EQ(servico->Handshakes(), antes + 1);
}

TEST(DUZeHTTPReqResp, FalhasComSuasMensagensCadaUmaNoSeuTempo) {
    struct Case {
        const char* caso;
        std::optional<Falha> falha;
        bool servidorDesconhecido;
        bool portaFechada;
        int codigo;
        int codigoHTTP;
        bool incerto; // the request went out whole: the outcome is unknown
    };
    const Case casos[] = {
        {"conexão recusada", std::nullopt, false, true, CURLE_COULDNT_CONNECT, 4, false},
        {"AC do servidor desconhecida", std::nullopt, true, false, CURLE_PEER_FAILED_VERIFICATION, 4, false},
        {"conexão derrubada", Falha{TipoFalha::Derrubar, 0}, false, false, CURLE_GOT_NOTHING, 4, true},
        {"resposta que não chega", Falha{TipoFalha::Atraso, 60000}, false, false, CURLE_OPERATION_TIMEDOUT, 4,
         true},
        {"servidor que para no meio do corpo", Falha{TipoFalha::Estagnar, 60000}, false, false,
         CURLE_OPERATION_TIMEDOUT, 200, true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        ServicoDeTeste servico(c.servidorDesconhecido);
        TDUZeHTTPReqResp http;
        PrepararComPfx(http, c.portaFechada ? "https://127.0.0.1:" + std::to_string(PortaFechada()) + "/x"
                                            : servico.Url());
        std::stringstream resposta;
        if (c.falha) {
            // The connection is made first with room for a loaded machine: the short time-out then
            // falls on the exchange itself, not on the handshake.
            http.TimeOut = 60000;
            ASSERT_NO_THROW(http.Executar(EnvelopeConsultar("r"), resposta));
            servico->Falhas().Programar(*c.falha);
        }
        http.TimeOut = 1500;
        const auto inicio = Relogio::now();
        try {
            http.Executar(EnvelopeConsultar("r"), resposta);
            ADD_FAILURE() << "sem exceção";
        } catch (const EResultadoIncerto& e) {
            EXPECT_TRUE(c.incerto) << e.what();
            EsperarMensagemDeFalha(e.what(), c.codigo, TextoResultadoIncerto());
        } catch (const EDUZeHTTPReqResp& e) {
            EXPECT_FALSE(c.incerto) << e.what();
            EsperarMensagemDeFalha(e.what(), c.codigo);
        }
        // Bounded by the time-out, not by the service: it would have held on for a minute.
        EXPECT_LT(Relogio::now() - inicio, std::chrono::seconds(20));
        EXPECT_EQ(http.CodigoErroInterno, c.codigo);
        EXPECT_EQ(http.CodigoHTTP, c.codigoHTTP);
        EXPECT_TRUE(resposta.str().empty());
    }
}

// Within the limit on the whole exchange (three time-outs for so small a request), a transfer
// that keeps moving goes on past the time-out.
TEST(DUZeHTTPReqResp, TransferenciaLentaQueAndaNaoExpira) {
    ServicoDeTeste servico;
    TDUZeHTTPReqResp http;
    PrepararComPfx(http, servico.Url());
    std::stringstream resposta;
    // The connection first, so that the limits fall on the slow answer alone.
    http.TimeOut = 60000;
    ASSERT_NO_THROW(http.Executar(EnvelopeConsultar("r"), resposta));
    // Twenty pieces, 300 ms apart: nearly six seconds in all, twice the time-out.
    servico->Falhas().Programar({TipoFalha::Gotejar, 300});
    http.TimeOut = 3000;
    const auto inicio = Relogio::now();
    ASSERT_NO_THROW(http.Executar(EnvelopeConsultar("r"), resposta));
    EXPECT_GT(Relogio::now() - inicio, std::chrono::milliseconds(5000));
    EXPECT_NE(resposta.str().find("</soap:Envelope>"), std::string::npos);
}

TEST(DUZeHTTPReqResp, Status500ComFalhaSoapEhAResposta) {
    ServicoDeTeste servico;
    servico->Falhas().Programar({TipoFalha::Erro500, 0});
    TDUZeHTTPReqResp http;
    PrepararComPfx(http, servico.Url());
    std::stringstream resposta;
    ASSERT_NO_THROW(http.Executar(EnvelopeConsultar("r"), resposta));
    EXPECT_NE(resposta.str().find("<soap:Fault>"), std::string::npos);
    http.AtualizarCodigos();
    EXPECT_EQ(http.CodigoHTTP, 500);
    EXPECT_EQ(http.CodigoErroInterno, 0);
}

TEST(DUZeHTTPReqResp, ProxyComTunelConnect) {
    ServicoDeTeste servico;
    ProxyConnect proxy("dXN1YXJpbzpzZWdyZWRv"); // "usuario:segredo"
    TDUZeHTTPReqResp http;
    PrepararComPfx(http, servico.Url());
    http.ProxyHost = "127.0.0.1";
    http.ProxyPort = std::to_string(proxy.Porta());
    http.ProxyUser = "usuario";
    http.ProxyPass = "segredo";
    std::stringstream resposta;
    for (int i = 0; i < 2; ++i) {
        ASSERT_NO_THROW(http.Executar(EnvelopeConsultar("r"), resposta));
    }
    const auto pedidos = proxy.Pedidos();
    ASSERT_EQ(pedidos.size(), 1U); // the tunnel stays open
    EXPECT_EQ(pedidos[0].substr(0, pedidos[0].find("\r\n")),
              "CONNECT 127.0.0.1:" + std::to_string(servico->Porta()) + " HTTP/1.1");
    EXPECT_NE(pedidos[0].find("Proxy-Authorization: Basic dXN1YXJpbzpzZWdyZWRv"), std::string::npos);
    EXPECT_EQ(servico->Handshakes(), 1);

    // A proxy that refuses the user; and a user made only of blanks is no user at all.
    struct Case {
        const char* usuario;
        const char* senha;
    };
    const Case recusas[] = {{"usuario", "errada"}, {"  	", "segredo"}};
    for (const auto& c : recusas) {
        SCOPED_TRACE(c.usuario);
        TDUZeHTTPReqResp outro;
        outro.DefinirCertificado(IdentidadeDoPfx("ecnpj.pfx"));
        Preparar(outro, servico.Url());
        outro.ProxyHost = "127.0.0.1";
        outro.ProxyPort = std::to_string(proxy.Porta());
        outro.ProxyUser = c.usuario;
        outro.ProxyPass = c.senha;
        try {
            outro.Executar(EnvelopeConsultar("r"), resposta);
            ADD_FAILURE() << "sem exceção";
        } catch (const EDUZeHTTPReqResp& e) {
            // The proxy's refusal shows in curl's explanation.
            EXPECT_EQ(std::string(e.what()),
                      MensagemDeFalha(outro.CodigoErroInterno) + ": CONNECT tunnel failed, response 407");
            EXPECT_NE(outro.CodigoErroInterno, 0);
        }
    }
    EXPECT_EQ(servico->Registros().size(), 2U);
    const auto todos = proxy.Pedidos();
    ASSERT_EQ(todos.size(), 3U);
    EXPECT_EQ(todos[2].find("Proxy-Authorization"), std::string::npos);
}

// What curl said about a refused server certificate reaches the message, not only its code.
TEST(DUZeHTTPReqResp, AMensagemTrazOQueOCurlDisse) {
    ServicoDeTeste servico(true);
    TDUZeHTTPReqResp http;
    PrepararComPfx(http, servico.Url());
    EXPECT_EQ(FalhaAoConsultar(http),
              "Erro: Requisição não enviada.\r\n60 - SSL peer certificate or SSH remote "
              "key was not OK: SSL certificate problem: unable to get local issuer "
              "certificate");
    EXPECT_TRUE(servico->Registros().empty());
}

// Status 200 and no body: the exchange completed, but it brought nothing, and the message says so.
// The request had gone out whole: the service may hold it.
TEST(DUZeHTTPReqResp, Status200SemCorpoDizQueVeioVazia) {
    ServicoDeTeste servico;
    servico->Falhas().Programar({TipoFalha::CorpoVazio, 0});
    TDUZeHTTPReqResp http;
    PrepararComPfx(http, servico.Url());
    EXPECT_EQ(FalhaAoConsultar(http),
              TextoResultadoIncerto() + "\r\n0 - Resposta vazia do servidor (HTTP 200)");
    EXPECT_EQ(http.CodigoErroInterno, 0);
    EXPECT_EQ(http.CodigoHTTP, 200);
}

TEST(DUZeHTTPReqResp, SoHttpEHttpsOutrosProtocolosNemSaoTentados) {
    const ArmadilhasDeProtocolo armadilhas;
    const std::string& arquivo = armadilhas.Arquivo();
    const std::string porta = armadilhas.Porta();
    const std::string casos[] = {
        "file://" + arquivo,
        "File://" + arquivo,
        "file:" + arquivo,
        "ftp://127.0.0.1:" + porta + "/x",
        "dict://127.0.0.1:" + porta + "/x",
        "gopher://127.0.0.1:" + porta + "/x",
    };
    for (const auto& url : casos) {
        SCOPED_TRACE(url);
        VigiaDeArquivo vigia(arquivo);
        TDUZeHTTPReqResp http;
        PrepararComPfx(http, url);
        std::stringstream resposta;
        try {
            http.Executar(EnvelopeConsultar("r"), resposta);
            ADD_FAILURE() << "sem exceção";
        } catch (const EDUZeHTTPReqResp& e) {
            const std::string esquema = Minusculas(url.substr(0, url.find(':')));
            EXPECT_EQ(std::string(e.what()), "Erro: Requisição não enviada.\r\n1 - Unsupported protocol: "
                                             "endereço com protocolo \"" +
                                                 esquema + "\" recusado, só http e https são aceitos");
        }
        EXPECT_EQ(http.CodigoErroInterno, CURLE_UNSUPPORTED_PROTOCOL);
        EXPECT_EQ(http.CodigoHTTP, 4);
        EXPECT_FALSE(vigia.FoiAberto());
        EXPECT_FALSE(armadilhas.AlguemConectou());
    }
}

// An answer longer than the limit, announced or endless, fails the exchange as a transfer failure
// (after the request went out whole: of unknown outcome).
TEST(DUZeHTTPReqResp, RespostaAlemDoLimiteEhCortada) {
    const int limiteMiB = static_cast<int>(TamanhoMaximoDaResposta / (1024 * 1024));
    const Falha casos[] = {{TipoFalha::SemFim, 0}, {TipoFalha::Enorme, 0, limiteMiB + 1}};
    for (const auto& falha : casos) {
        SCOPED_TRACE(static_cast<int>(falha.tipo));
        ServicoDeTeste servico;
        servico->Falhas().Programar(falha);
        TDUZeHTTPReqResp http;
        PrepararComPfx(http, servico.Url());
        http.TimeOut = 60000;
        std::stringstream resposta;
        EXPECT_EQ(FalhaAoConsultar(http, resposta), TextoResultadoIncerto() +
                                                        "\r\n63 - Maximum file size exceeded: "
                                                        "resposta interrompida: maior que " +
                                                        std::to_string(limiteMiB) + " MiB");
        EXPECT_EQ(http.CodigoErroInterno, CURLE_FILESIZE_EXCEEDED);
        EXPECT_TRUE(resposta.str().empty());
    }
}

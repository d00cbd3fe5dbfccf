/*
 * Drives a web service request through RequisicaoDeTeste, whose steps, address, tags and simulated
 * reply are set by each test. Executar checks address, service and action, builds the envelope,
 * transmits it and handles the reply, saving and logging as the component's settings ask. Without
 * a simulated reply the request meets the component's transport, which fails without using the
 * network. An error before transmission carries its bare text; one from inside the transmission
 * guard starts with CR LF. Settings and handlers live in the component, so they must be in place
 * before Executar.
 */
#include "DUZeDFe.h"
#include "DUZeDFeException.h"
#include "DUZeDFeUtil.h"
#include "Excecoes.h"
#include "PastaTemporaria.h"
#include "Plataforma.h"
#include "Relogio.h"
#include "RequisicaoDeTeste.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace fs = std::filesystem;

namespace {
const std::string FalhaSemBackEnd = "TDFeSSLClass.Enviar não implementado";

// The component starts without a back-end, whose Enviar always fails: a transport failure
// that needs no network.
class Framework : public ::testing::Test {
protected:
    Framework() {
        componente.Configuracoes().Geral().SetSSLLib(TSSLLib::libNone);
        // Records the line and leaves the flag alone, so errors are still raised after being
        // logged.
        componente.OnGerarLog = [this](const std::string& linha, bool&) { log.push_back(linha); };
    }
    // The fixed clock and the executable path are not part of the fixture and would otherwise
    // reach the next test.
    void TearDown() override {
        Relogio::definir(nullptr);
        Plataforma::DefinirCaminhoDoExecutavel("");
    }
    // The message Executar raised, or a marker when it returned.
    static std::string ErroDe(RequisicaoDeTeste& r) {
        return ::Mensagem([&] { r.Executar(); });
    }

    TDUZeDFe componente;
    std::vector<std::string> log;
};

TEST_F(Framework, TheBaseRequestNamesEveryMissingStep) {
    TDFeWebService base(componente);
    try {
        base.Executar();
        FAIL() << "the base request ran";
    } catch (const EDUZeDFeException& e) {
        // The address is the first step asked for, so it is the one the bare base class reports.
        EXPECT_STREQ(e.what(), "DefinirURL não implementado para: TDFeWebService");
    }

    // The flags stand, in order, for the address, service and action, message data, reply handling
    // and the SOAP data version. Each row switches off one of them, and the message must name that
    // step and the class.
    struct Case {
        RequisicaoDeTeste::Passos passos;
        std::string erro;
    } casos[] = {
        {{false, true, true, true, true}, "DefinirURL não implementado para: RequisicaoDeTeste"},
        {{true, false, true, true, true}, "DefinirServicoEAction não implementado para: RequisicaoDeTeste"},
        {{true, true, false, true, true}, "DefinirDadosMsg não implementado para: RequisicaoDeTeste"},
        {{true, true, true, true, false}, "GerarVersaoDadosSoap não implementado para: RequisicaoDeTeste"},
        // Reply handling runs inside the transmission guard, so its failure comes after CR LF.
        {{true, true, true, false, true}, "\r\nTratarResposta não implementado para: RequisicaoDeTeste"},
    };
    for (const auto& c : casos) {
        RequisicaoDeTeste r(componente);
        r.definidos = c.passos;
        // Gives the reply-handling row something to handle; without it the transport would fail
        // first and hide the missing step.
        r.servicoSimulado = [] { return std::string("<resposta/>"); };
        EXPECT_EQ(ErroDe(r), c.erro);
    }
}

TEST_F(Framework, PreparationChecksUrlServiceAndActionBeforeAnythingIsBuilt) {
    struct Case {
        std::string url, servico, acao, erro;
    } casos[] = {
        {"", "s", "a", "URL não definida para: RequisicaoDeTeste"},
        {"u", "", "a", "Servico não definido para: RequisicaoDeTeste"},
        {"u", "s", "", "SoapAction não definido para: RequisicaoDeTeste"},
    };
    for (const auto& c : casos) {
        RequisicaoDeTeste r(componente);
        r.url = c.url;
        r.servico = c.servico;
        r.acao = c.acao;
        // The log is shared by the rows, so it is emptied to let the check below see this error
        // alone.
        log.clear();
        EXPECT_EQ(ErroDe(r), c.erro);
        // The checks come before the envelope is built, so it is still empty, and nothing has been
        // started that would need closing.
        EXPECT_EQ(r.Envelope(), "");
        EXPECT_EQ(r.encerramentos, 0) << "the service was closed although it never started";
        EXPECT_EQ(log, std::vector<std::string>{"ERRO: " + c.erro});
    }
}

TEST_F(Framework, EnvelopeIsBuiltByteForByte) {
    // The state reaches the header as its numeric code: SC becomes 42 in cUF.
    componente.Configuracoes().WebServices().SetUF("SC");
    const std::string abertura = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                 "<soap12:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                 "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                                 "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\">";
    struct Case {
        std::string cabecalho, envelope;
    } casos[] = {
        {"nfeCabecMsg", abertura +
                            "<soap12:Header><nfeCabecMsg xmlns=\"http://exemplo.test/ns\"><cUF>42</cUF>"
                            "<versaoDados>1.00</versaoDados></nfeCabecMsg></soap12:Header>"
                            "<soap12:Body><nfeDadosMsg xmlns=\"http://exemplo.test/ns\"><dados>1</dados>"
                            "</nfeDadosMsg></soap12:Body></soap12:Envelope>"},
        {"", abertura + "<soap12:Body><nfeDadosMsg xmlns=\"http://exemplo.test/ns\"><dados>1</dados>"
                        "</nfeDadosMsg></soap12:Body></soap12:Envelope>"},
    };
    for (const auto& c : casos) {
        RequisicaoDeTeste r(componente);
        // An empty header name leaves out the whole soap12:Header element, not just its content.
        r.DefinirCabecalho(c.cabecalho);
        // The run ends in the transport's failure, but the envelope was built before that and can
        // still be read afterwards.
        EXPECT_EQ(ErroDe(r), "\r\n" + FalhaSemBackEnd);
        EXPECT_EQ(r.Envelope(), c.envelope);
    }
}

TEST_F(Framework, AStarActionReachesTheTransportEmpty) {
    RequisicaoDeTeste r(componente);
    // A star passes the check that refuses an empty action and is then turned into an empty one,
    // for services that expect none.
    r.acao = "*";
    // A marker that only the handler replaces, so an empty result proves that it was called.
    std::string acaoRecebida = "<não chamado>";
    componente.OnTransmitError = [&](int32_t, int32_t, const std::string&, const std::string&,
                                     const std::string& SoapAction, bool&, bool& Tratado) {
        acaoRecebida = SoapAction;
        Tratado = true;
    };
    EXPECT_FALSE(r.Executar());
    EXPECT_EQ(acaoRecebida, "");
    EXPECT_EQ(r.SoapAction(), "");
}

TEST_F(Framework, ATransportFailureWithoutHandlerRaisesCrLfAndTheTransportMessage) {
    RequisicaoDeTeste r(componente);
    EXPECT_EQ(ErroDe(r), "\r\n" + FalhaSemBackEnd);
    // The logged text is the one raised, with the prefix in front. The CR LF stands there because
    // the message before the cause is empty.
    EXPECT_EQ(log, std::vector<std::string>{"ERRO: \r\n" + FalhaSemBackEnd});
    // Closing is due once the transmission has started, even if it fails.
    EXPECT_EQ(r.encerramentos, 1);
    EXPECT_EQ(r.Retorno(), "");
    EXPECT_EQ(r.RespostaBruta(), "");
}

TEST_F(Framework, TransmitErrorHandlerRetriesOrTakesTheFailure) {
    struct Case {
        // Retrying wins over handled: in the second row the answer true, true still leads to a
        // third call, and only false, true ends the run quietly. False for both raises the
        // transport's error.
        const char* nome;
        // What the handler answers on each call: retry, handled.
        std::vector<std::pair<bool, bool>> respostas;
        int chamadasEsperadas;
        std::string erro; // empty: Executar returns false
    } casos[] = {
        {"handled at once", {{false, true}}, 1, ""},
        {"retried twice, then handled", {{true, false}, {true, true}, {false, true}}, 3, ""},
        {"retried, then given up", {{true, false}, {false, false}}, 2, "\r\n" + FalhaSemBackEnd},
        {"given up at once", {{false, false}}, 1, "\r\n" + FalhaSemBackEnd},
    };
    for (const auto& c : casos) {
        RequisicaoDeTeste r(componente);
        r.acao = "http://exemplo.test/ns/Acao";
        int chamadas = 0;
        std::vector<std::string> enviados;
        componente.OnTransmitError = [&](int32_t HttpError, int32_t InternalError, const std::string& URL,
                                         const std::string& DadosEnviados, const std::string& SoapAction,
                                         bool& Retentar, bool& Tratado) {
            EXPECT_FALSE(Retentar) << c.nome << ": the flags start cleared on every pass";
            EXPECT_FALSE(Tratado) << c.nome;
            EXPECT_EQ(HttpError, 0);
            EXPECT_EQ(InternalError, 0);
            EXPECT_EQ(URL, "https://exemplo.test/ws.asmx");
            EXPECT_EQ(SoapAction, "http://exemplo.test/ns/Acao");
            enviados.push_back(DadosEnviados);
            // A call beyond the listed answers throws here, so a loop that keeps retrying cannot
            // run on forever.
            const auto& [retentar, tratado] = c.respostas.at(static_cast<std::size_t>(chamadas));
            ++chamadas;
            Retentar = retentar;
            Tratado = tratado;
        };
        if (c.erro.empty()) {
            EXPECT_FALSE(r.Executar()) << c.nome;
        } else {
            EXPECT_EQ(ErroDe(r), c.erro) << c.nome;
        }
        EXPECT_EQ(chamadas, c.chamadasEsperadas) << c.nome;
        for (const auto& e : enviados) {
            EXPECT_EQ(e, r.Envelope()) << c.nome << ": the same envelope goes again";
        }
        EXPECT_EQ(r.RespostaBruta(), "") << c.nome;
        EXPECT_EQ(r.Retorno(), "") << c.nome;
        // Closing belongs to the whole run and not to each attempt: three transmissions still
        // close once.
        EXPECT_EQ(r.encerramentos, 1) << c.nome;
    }
}

TEST_F(Framework, ALogHandlerThatTakesTheErrorMakesExecutarReturnFalse) {
    // Once the log handler has taken the error nothing is raised, so the return value is all that
    // tells the caller of the failure.
    componente.OnGerarLog = [](const std::string&, bool& tratado) { tratado = true; };
    RequisicaoDeTeste r(componente);
    EXPECT_FALSE(r.Executar());
    EXPECT_EQ(r.encerramentos, 1);
}

TEST_F(Framework, RetornoIsEmptyAfterAFailedRun) {
    // The same request object is used for all three runs, because the point is what a later run
    // leaves of an earlier reply.
    RequisicaoDeTeste r(componente);
    r.servicoSimulado = [] { return std::string("<ok/>"); };
    EXPECT_TRUE(r.Executar());
    EXPECT_EQ(r.Retorno(), "<ok/>");
    EXPECT_EQ(r.RespostaBruta(), "<ok/>");

    // Without the simulated reply the request goes to the real transport again and fails. Keeping
    // the old "<ok/>" would let a caller take it for the answer to this run.
    r.servicoSimulado = nullptr;
    EXPECT_EQ(ErroDe(r), "\r\n" + FalhaSemBackEnd);
    EXPECT_EQ(r.Retorno(), "");
    EXPECT_EQ(r.RespostaBruta(), "");

    // An empty reply is no error: false and nothing extracted.
    r.servicoSimulado = [] { return std::string(); };
    EXPECT_FALSE(r.Executar());
    EXPECT_EQ(r.Retorno(), "");
}

TEST_F(Framework, ExpiryIsCheckedOnlyForAStoreCertificateWithValidityChecking) {
    // Both conditions are needed: with no serial number, or with checking switched off, the
    // request goes on to the transport and meets its failure instead.
    struct Case {
        std::string numeroSerie;
        bool verificar;
        bool expiracao; // true: the expiry message; false: the transport's
    } casos[] = {
        {"", true, false},
        {"0A1B", false, false},
        {"0A1B", true, true},
    };
    for (const auto& c : casos) {
        componente.Configuracoes().Certificados().SetNumeroSerie(c.numeroSerie);
        componente.Configuracoes().Certificados().SetVerificarValidade(c.verificar);
        RequisicaoDeTeste r(componente);
        bool transmitiu = false;
        // Serves as a probe: it is called when a transmission has failed, so a flag still false
        // means that sending was not attempted. It answers nothing, and the error is raised as
        // usual.
        componente.OnTransmitError = [&](int32_t, int32_t, const std::string&, const std::string&,
                                         const std::string&, bool&, bool&) { transmitiu = true; };
        const std::string erro = ErroDe(r);
        if (c.expiracao) {
            // Without a back-end the expiry is "no date", which lies in the past.
            EXPECT_EQ(erro.rfind("\r\nData de Validade do Certificado já expirou: ", 0), 0U) << erro;
            EXPECT_FALSE(transmitiu) << "something was sent with an expired certificate";
        } else {
            EXPECT_EQ(erro, "\r\n" + FalhaSemBackEnd);
            EXPECT_TRUE(transmitiu);
        }
    }
}

TEST_F(Framework, RequestAndReplyAreSavedOnlyWithATagAndTheirFlag) {
    PastaTemporaria pasta;
    componente.Configuracoes().Arquivos().SetPathSalvar(pasta.Caminho().string());
    // A fixed clock makes the file names predictable: the time down to the second gives the prefix
    // 20261215090807-, and the 6 milliseconds do not appear in it.
    Relogio::definir([] { return DataHora{2026, 12, 15, 9, 8, 7, 6}; });
    const std::string p = pasta.Em("20261215090807-");
    const std::string declaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    // The general flag saves the plain documents and the web service flag the "-soap" ones. An
    // empty tag turns off its own side whatever the flags say, so "env" alone with both flags
    // gives two files.
    struct Case {
        std::string tagEnvio, tagResposta;
        bool geral, webServices;
        std::vector<std::string> arquivos;
    } casos[] = {
        {"", "", true, true, {}},
        {"env", "ret", false, false, {}},
        {"env", "ret", true, false, {"env.xml", "ret.xml"}},
        {"env", "ret", false, true, {"env-soap.xml", "ret-soap.xml"}},
        {"env", "", true, true, {"env-soap.xml", "env.xml"}},
        {"", "ret", true, true, {"ret-soap.xml", "ret.xml"}},
    };
    for (const auto& c : casos) {
        // With the clock fixed the names repeat from row to row, so files left by the row before
        // would be counted again.
        for (const auto& e : fs::directory_iterator(pasta.Caminho().string())) {
            fs::remove(e.path());
        }
        componente.Configuracoes().Geral().SetSalvar(c.geral);
        componente.Configuracoes().WebServices().SetSalvar(c.webServices);
        RequisicaoDeTeste r(componente);
        r.tagEnvio = c.tagEnvio;
        r.tagResposta = c.tagResposta;
        r.servicoSimulado = [] { return std::string("  <Resposta>ok</Resposta>"); };
        EXPECT_TRUE(r.Executar());

        std::vector<std::string> gravados;
        for (const auto& e : fs::directory_iterator(pasta.Caminho().string())) {
            gravados.push_back(e.path().filename().string().substr(std::string("20261215090807-").size()));
        }
        // A directory lists its entries in no fixed order. The expected lists are sorted as well,
        // with "env-soap.xml" ahead of "env.xml" because the hyphen sorts before the dot.
        std::sort(gravados.begin(), gravados.end());
        EXPECT_EQ(gravados, c.arquivos)
            << c.tagEnvio << "/" << c.tagResposta << " " << c.geral << c.webServices;
        for (const auto& nome : gravados) {
            const std::string conteudo = Plataforma::LerArquivo(p + nome);
            // The envelope already carries its declaration and is saved as it is. The message data
            // gets one put in front, and so does the raw reply, which both reply files hold.
            const std::string esperado = nome == "env.xml"        ? declaracao + r.DadosMsg()
                                         : nome == "env-soap.xml" ? r.Envelope()
                                                                  : declaracao + r.RespostaBruta();
            EXPECT_EQ(conteudo, esperado) << nome;
        }
    }
}

TEST_F(Framework, RequestLogIsShownOnlyWhenAskedAndNotTaken) {
    // Three things must hold before the text is displayed: display is switched on, the log handler
    // has not taken the line, and there is a text at all.
    struct Case {
        bool visualizar, tratado;
        std::string textoDeLog;
        bool exibido;
    } casos[] = {
        {true, false, "Requisição concluída", true},
        {false, false, "Requisição concluída", false},
        {true, true, "Requisição concluída", false},
        {true, false, "", false},
    };
    for (const auto& c : casos) {
        componente.Configuracoes().WebServices().SetVisualizar(c.visualizar);
        componente.OnGerarLog = [&](const std::string&, bool& tratado) { tratado = c.tratado; };
        std::vector<std::string> exibidas;
        componente.OnExibirMensagem = [&](const std::string& m) { exibidas.push_back(m); };
        RequisicaoDeTeste r(componente);
        r.textoDeLog = c.textoDeLog;
        r.servicoSimulado = [] { return std::string("<ok/>"); };
        // The outcome does not depend on the display: a line taken by the handler is a log entry
        // here, not an error, and the run still succeeds.
        EXPECT_TRUE(r.Executar());
        EXPECT_EQ(exibidas.size(), c.exibido ? 1U : 0U);
    }
}

} // namespace

// An address without TLS is used, but said aloud once per address (its query aside), before the
// document goes; https and the schemes the transport refuses are not warned of.
TEST_F(Framework, AddressesWithoutTlsAreWarnedOfOncePerAddress) {
    std::vector<std::string> avisos;
    componente.OnAviso = [&](const std::string& aviso) { avisos.push_back(aviso); };
    const std::string texto =
        " - o documento é enviado sem criptografia e sem o certificado digital do cliente.";
    // The rows depend on their order, because one component remembers the addresses it has warned
    // of. The second row differs from the first only in its query and adds nothing, while HTTP in
    // capitals counts as a new address. A host without a scheme is warned of like http.
    struct Case {
        std::string url;
        std::vector<std::string> novos; // warnings this send adds
    } casos[] = {
        {"http://h.test/ws.asmx?op=Enviar", {"Endereço sem TLS: http://h.test/ws.asmx" + texto}},
        {"http://h.test/ws.asmx?op=Consultar", {}},
        {"HTTP://h.test/ws.asmx", {"Endereço sem TLS: HTTP://h.test/ws.asmx" + texto}},
        {"h.test:8080/ws.asmx?op=Enviar", {"Endereço sem TLS: h.test:8080/ws.asmx" + texto}},
        {"https://h.test/ws.asmx?op=Enviar", {}},
        {"Https://outro.test/ws.asmx", {}},
        {"file:///etc/passwd", {}},
        {"ftp://h.test/x", {}},
        {"?op=Enviar", {}},
        {"http://outro.test/ws.asmx", {"Endereço sem TLS: http://outro.test/ws.asmx" + texto}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.url);
        // Empties the collected warnings only; the component keeps its own memory of addresses
        // from row to row.
        avisos.clear();
        RequisicaoDeTeste r(componente);
        r.url = c.url;
        // The failure is the same for each address, so a warning seen below was given before the
        // transmission ended.
        EXPECT_EQ(ErroDe(r), "\r\n" + FalhaSemBackEnd);
        EXPECT_EQ(avisos, c.novos);
    }

    // Without a handler nothing is said, and the address is still warned of once one is set.
    TDUZeDFe semAviso;
    // With no handler set the address must not be noted as warned of, or the call after the
    // handler is set would stay silent.
    semAviso.AvisarSeSemTls("http://h.test/ws.asmx");
    avisos.clear();
    semAviso.OnAviso = [&](const std::string& aviso) { avisos.push_back(aviso); };
    // The same address again, now with someone listening: exactly one warning has to arrive.
    semAviso.AvisarSeSemTls("http://h.test/ws.asmx");
    EXPECT_EQ(avisos.size(), 1U);
}

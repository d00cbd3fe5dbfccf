// The executable as a newcomer runs it: it prints its port at once, serves, takes commands on
// /controle and ends cleanly on SIGTERM or SIGINT.
#include "ApoioTransporte.h"
#include "HttpCliente.h"
#include "Processo.h"

#include <csignal>
#include <gtest/gtest.h>

namespace {

// A running reception server with its own folder. The order of the members matters: they are
// destroyed in reverse, so the process object goes before the folder that holds its error log and
// received files.
struct Execucao {
    PastaTemporaria pasta;
    std::unique_ptr<Processo> processo;
    int porta = 0;

    // No --porta is passed, so the system picks a free port and the tests cannot clash over a
    // fixed one. Extra options go after the mandatory ones.
    explicit Execucao(std::vector<std::string> extras = {}) {
        std::vector<std::string> argumentos{
            RECEPCAO_LOCAL, "--certificado", Pki("servidor.pem"),  "--chave", Pki("servidor-key.pem"), "--ca",
            Pki("ca.pem"),  "--pasta",       pasta.Em("recebidos")};
        argumentos.insert(argumentos.end(), extras.begin(), extras.end());
        processo = std::make_unique<Processo>(argumentos, pasta.Em("erros.txt"));
        std::string linha;
        // The first line must be the port: "porta=8443" gives 8443, the text after the six
        // characters of the prefix. If the server ends early or prints something else, porta stays
        // 0, which the tests check before they send anything.
        if (processo->LerLinha(linha) && linha.rfind("porta=", 0) == 0) {
            porta = std::stoi(linha.substr(6));
        }
    }

    std::string Base() const { return "https://127.0.0.1:" + std::to_string(porta); }
};

// Called once per client. The certificate and the CA stay in force across ReiniciarRequisicao,
// after which the tests set only the content type and the SOAPAction again.
void PrepararCliente(HttpCliente& http) {
    http.DefinirCertificadoCliente(LerArquivoTeste(Pki("ecnpj.pfx")), "senha-teste");
    http.DefinirArquivoCA(Pki("ca.pem"));
    http.DefinirTimeOut(10000);
}

} // namespace

// Each signal gets a fresh server, since the first one has already ended by the time the second is
// tried.
TEST(ExecutavelRecepcao, AnunciaAPortaAtendeEEncerraComCadaSinal) {
    for (int sinal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sinal);
        Execucao e;
        ASSERT_GT(e.porta, 0);
        std::string linha;
        // The constructor has consumed the port line, so this reads the second line of the output.
        ASSERT_TRUE(e.processo->LerLinha(linha));
        EXPECT_EQ(linha, "url=" + e.Base() + "/wsDfeSiv/Recepcao.asmx");

        HttpCliente http;
        PrepararCliente(http);
        http.DefinirTipoConteudo("application/soap+xml; charset=utf-8");
        http.AdicionarCabecalho("SOAPAction: \"http://tempuri.org/Consultar\"");
        ASSERT_TRUE(http.Executar("POST", e.Base() + "/wsDfeSiv/Recepcao.asmx?op=Consultar",
                                  EnvelopeConsultar("desconhecido")))
            << http.TextoErro();
        EXPECT_EQ(http.CodigoStatus(), 200);
        EXPECT_NE(http.CorpoResposta().find("ConsultarResult"), std::string::npos);

        e.processo->Sinalizar(sinal);
        // Waiting must come before reading the log: the closing line with the request count is
        // complete only once the process has ended. The count of 1 is the single Consultar sent
        // above.
        EXPECT_EQ(e.processo->Esperar(), 0);
        EXPECT_NE(LerArquivoTeste(e.pasta.Em("erros.txt")).find("encerrado (1 requisições"),
                  std::string::npos);
    }
}

// One fault comes from the command line and one through /controle, and both land in the same
// queue: "vazio" is there from the start, "erro500" is added behind it, hence two pending.
TEST(ExecutavelRecepcao, ControleProgramaFalhasELeContadores) {
    Execucao e({"--falha", "vazio"});
    ASSERT_GT(e.porta, 0);
    HttpCliente http;
    PrepararCliente(http);

    ASSERT_TRUE(http.Executar("POST", e.Base() + "/controle", "erro500\n")) << http.TextoErro();
    EXPECT_EQ(http.CodigoStatus(), 200);
    EXPECT_NE(http.CorpoResposta().find("falhas-pendentes=2\n"), std::string::npos) << http.CorpoResposta();

    struct Case {
        int status;
        bool corpoVazio;
    };
    // The queue is used up in order: an empty body with status 200, then a 500 that has a body,
    // then a normal answer because nothing is left.
    const Case esperados[] = {{200, true}, {500, false}, {200, false}};
    for (const auto& c : esperados) {
        http.ReiniciarRequisicao();
        http.DefinirTipoConteudo("application/soap+xml; charset=utf-8");
        http.AdicionarCabecalho("SOAPAction: \"http://tempuri.org/Consultar\"");
        ASSERT_TRUE(http.Executar("POST", e.Base() + "/wsDfeSiv/Recepcao.asmx", EnvelopeConsultar("x")));
        EXPECT_EQ(http.CodigoStatus(), c.status);
        EXPECT_EQ(http.CorpoResposta().empty(), c.corpoVazio);
    }

    http.ReiniciarRequisicao();
    // The counters read requisicoes=3 although five requests were made: the two to /controle are
    // not counted. The single handshake also shows that neither injected fault closed the
    // connection.
    ASSERT_TRUE(http.Executar("GET", e.Base() + "/controle", ""));
    // One client, one connection for all five requests.
    EXPECT_NE(http.CorpoResposta().find("handshakes=1\nrequisicoes=3\nfalhas-pendentes=0\n"),
              std::string::npos)
        << http.CorpoResposta();

    // An unknown fault name is refused with 400, and the server still runs on to a clean exit with
    // 0.
    http.ReiniciarRequisicao();
    ASSERT_TRUE(http.Executar("POST", e.Base() + "/controle", "quebrar"));
    EXPECT_EQ(http.CodigoStatus(), 400);
    e.processo->Sinalizar(SIGTERM);
    EXPECT_EQ(e.processo->Esperar(), 0);
}

// A bad option ends with 2, a failure to start with good options ends with 1. The first case also
// leaves out every mandatory option, yet the port is what gets reported: a value is checked as it
// is read, before the search for missing options.
TEST(ExecutavelRecepcao, RecusaOpcoesInvalidasECertificadoAusente) {
    struct Case {
        std::vector<std::string> argumentos;
        int status;
        const char* mensagem;
    };
    const Case casos[] = {
        {{RECEPCAO_LOCAL, "--porta", "x"}, 2, "porta inválida: x"},
        {{RECEPCAO_LOCAL, "--certificado", "/nao/existe.pem", "--chave", "/nao/existe.pem", "--ca",
          "/nao/ca.pem", "--pasta", "/tmp"},
         1,
         "certificado do servidor /nao/existe.pem"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.mensagem);
        std::string saida;
        EXPECT_EQ(ExecutarPrograma(c.argumentos, saida), c.status);
        EXPECT_NE(saida.find(c.mensagem), std::string::npos) << saida;
    }
}

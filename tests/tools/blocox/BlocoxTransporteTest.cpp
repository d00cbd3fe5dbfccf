// The transport as the programs use it, run as child processes: a plain-HTTP address is said aloud
// in the log, TLS below 1.2 is refused whatever the system's OpenSSL configuration allows (in both
// modes), and an endless answer becomes an error file while monitoring goes on.
#include "ApoioTransporte.h"
#include "ConfiguracoesDeTeste.h"
#include "DUZeDFeUtil.h"
#include "LogDoPrograma.h"
#include "Processo.h"
#include "TokensDeTeste.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

namespace fs = std::filesystem;
using apoio::TokensDeTeste;

namespace {

// Waits, without a deadline of its own, until the file exists (the test's own time-out bounds it).
void AguardarArquivo(const fs::path& caminho) {
    while (!fs::exists(caminho)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A plain-HTTP service on loopback that answers every Enviar with a receipt, counting requests.
class ServicoSemTls {
public:
    ServicoSemTls() {
        servidor.Post("/wsDfeSiv/Recepcao.asmx", [this](const httplib::Request&, httplib::Response& res) {
            ++requisicoes;
            res.set_content(
                R"(<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="http://www.w3.org/2003/05/soap-envelope">)"
                R"(<soap:Body><EnviarResponse xmlns="http://tempuri.org/"><EnviarResult>&lt;Resposta Versao="1.0"&gt;)"
                R"(&lt;Recibo&gt;R-)" +
                    std::to_string(requisicoes.load()) +
                    R"(&lt;/Recibo&gt;&lt;SituacaoProcessamentoCodigo&gt;1&lt;/SituacaoProcessamentoCodigo&gt;)"
                    R"(&lt;/Resposta&gt;</EnviarResult></EnviarResponse></soap:Body></soap:Envelope>)",
                "application/soap+xml; charset=utf-8");
        });
        porta = servidor.bind_to_any_port("127.0.0.1");
        linha = std::thread([this] { servidor.listen_after_bind(); });
        // stop() does nothing until the server runs.
        while (!servidor.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~ServicoSemTls() {
        servidor.stop();
        linha.join();
    }
    ServicoSemTls(const ServicoSemTls&) = delete;
    ServicoSemTls& operator=(const ServicoSemTls&) = delete;

    [[nodiscard]] std::string Url() const {
        return "http://127.0.0.1:" + std::to_string(porta) + "/wsDfeSiv/Recepcao.asmx";
    }
    std::atomic<int> requisicoes{0};

private:
    httplib::Server servidor;
    int porta = 0;
    std::thread linha;
};

class BlocoxTransporte : public ::testing::Test {
protected:
    // The PFX mode ("OPENSSL") or the store mode with the test token's certificate ("CAPICOM").
    void Configurar(const std::string& url, bool token = false) {
        GravarConfiguracoesDeTeste(configuracoes, {.token = token,
                                                   .url = url,
                                                   .envio = envio.string(),
                                                   .retorno = retorno.string(),
                                                   .backup = backup.string()});
    }

    std::unique_ptr<Processo> Monitorar() {
        return std::make_unique<Processo>(std::vector<std::string>{"/usr/bin/env", "-u", "BLOCOX_CHAVE_SENHA",
                                                                   BLOCOX_EXECUTAVEL, "monitorar", "--config",
                                                                   configuracoes},
                                          pasta.Em("erros.txt"));
    }

    void Soltar(const std::string& nome) {
        fs::create_directories(envio);
        GravarTexto((envio / (nome + ".tmp")).string(),
                    LerArquivoTeste(DadoDeTeste("reducaoz-linha-unica.xml")));
        fs::rename(envio / (nome + ".tmp"), envio / (nome + ".xml"));
    }

    // blocox enviar with the given variable added to its environment; the tokens of this process
    // for the store mode.
    SaidaDePrograma Enviar(const std::string& variavel) {
        const std::string assinado = pasta.Em("assinado.xml");
        GravarTexto(assinado, ReducaoZAssinada());
        return RodarPrograma({"env", "-u", "BLOCOX_CHAVE_SENHA",
                              "SOFTHSM2_CONF=" + TokensDeTeste::Instancia().Conf(), variavel,
                              BLOCOX_EXECUTAVEL, "enviar", assinado, "--config", configuracoes});
    }

    PastaTemporaria pasta;
    const std::string configuracoes = pasta.Em("VirodizedOzureZ.ini");
    const fs::path envio = pasta.Caminho() / "envio";
    const fs::path retorno = pasta.Caminho() / "retorno";
    const fs::path backup = pasta.Caminho() / "Enviados";
};

} // namespace

// The authority's homologation address is plain HTTP: it is used, and the log says once, with
// the kind "aviso", that documents go to it in clear and without the client certificate.
TEST_F(BlocoxTransporte, EnderecoHttpEhUsadoEAvisadoUmaVez) {
    ServicoSemTls servico;
    Configurar(servico.Url());
    auto monitor = Monitorar();
    LerLogAte(*monitor, "Monitoramento da Pasta ");
    std::vector<std::string> linhas;
    for (const std::string nome : {"Z1", "Z2"}) {
        Soltar(nome);
        const auto ciclo = LerLogAte(*monitor, "Arquivo retorno gerado em: ");
        linhas.insert(linhas.end(), ciclo.begin(), ciclo.end());
    }
    std::vector<std::string> avisos;
    for (const auto& linha : linhas) {
        if (TipoDoLog(linha) == "aviso") {
            avisos.push_back(MensagemDoLog(linha));
        }
    }
    const std::vector<std::string> esperados{"Endereço sem TLS: " + servico.Url() +
                                             " - o documento é enviado sem criptografia e sem o certificado "
                                             "digital do cliente."};
    EXPECT_EQ(avisos, esperados);
    EXPECT_EQ(servico.requisicoes.load(), 2);
    EXPECT_EQ(ConteudoDe(LerArquivoTeste((retorno / "Z2-ret.xml").string()), "Recibo"), "R-2");
    monitor->Sinalizar(SIGTERM);
    EXPECT_EQ(monitor->Esperar(), 0);
}

// An answer that never ends is cut off: the file gets an error file that says so, and the next
// file is sent and answered as usual.
TEST_F(BlocoxTransporte, RespostaSemFimViraArquivoDeErroEOMonitorSegue) {
    ServicoDeTeste servico;
    servico->Falhas().Programar({TipoFalha::SemFim, 0});
    Configurar(servico.Url());
    auto monitor = Monitorar();
    LerLogAte(*monitor, "Monitoramento da Pasta ");
    Soltar("Z1");
    AguardarArquivo(retorno / "Z1.err");
    const std::string erro = LerArquivoTeste((retorno / "Z1.err").string());
    EXPECT_EQ(erro.rfind("303;", 0), 0U) << erro;
    // The whole exchange is bounded too (three time-outs for so small a request): on a slow machine
    // that may end the endless answer before the size limit does. Either way a transfer failure
    // after the request went out whole: an unknown outcome.
    const std::string incerto = "Erro: Resultado desconhecido: ";
    const bool cortada =
        erro.find("\r\nErro Interno: 63\r\nErro HTTP: 200\r\n" + incerto) != std::string::npos &&
        erro.find("\r\n63 - Maximum file size exceeded: resposta interrompida: maior que 64 "
                  "MiB") != std::string::npos;
    const bool expirada =
        erro.find("\r\nErro Interno: 28\r\nErro HTTP: 200\r\n" + incerto) != std::string::npos;
    EXPECT_TRUE(cortada || expirada) << erro;
    EXPECT_FALSE(fs::exists(retorno / "Z1-ret.xml"));

    Soltar("Z2");
    AguardarArquivo(retorno / "Z2-ret.xml");
    EXPECT_EQ(ConteudoDe(LerArquivoTeste((retorno / "Z2-ret.xml").string()), "SituacaoProcessamentoCodigo"),
              "1");
    monitor->Sinalizar(SIGTERM);
    EXPECT_EQ(monitor->Esperar(), 0);
}

// A server that speaks only TLS 1.1, and an OpenSSL configuration weakened to allow it (as a
// system's might be): openssl's own client then gets TLS 1.1, but neither mode of the program
// connects, and the message says why.
TEST_F(BlocoxTransporte, Tls11EhRecusadoMesmoComConfiguracaoEnfraquecida) {
    const std::string fraca = pasta.Em("openssl-fraco.cnf");
    {
        std::ofstream f(fraca);
        f << "openssl_conf = inicio\n[inicio]\nssl_conf = ssl\n[ssl]\nsystem_default = padrao\n"
             "[padrao]\nMinProtocol = TLSv1\nCipherString = DEFAULT@SECLEVEL=0\n";
    }
    const int porta = PortaFechada();
    Processo servidor({"/usr/bin/env", "OPENSSL_CONF=" + fraca, "openssl", "s_server", "-accept",
                       "127.0.0.1:" + std::to_string(porta), "-cert", Pki("servidor.pem"), "-key",
                       Pki("servidor-key.pem"), "-tls1_1", "-cipher", "DEFAULT@SECLEVEL=0", "-www"},
                      pasta.Em("s_server.txt"));
    std::string linha;
    while (servidor.LerLinha(linha) && linha.rfind("ACCEPT", 0) != 0) {
    }
    const std::string url = "https://localhost:" + std::to_string(porta) + "/wsDfeSiv/Recepcao.asmx";

    // The weakened configuration does allow TLS 1.1 to a client that sets nothing itself.
    std::string saida;
    ExecutarPrograma({"env", "OPENSSL_CONF=" + fraca, "openssl", "s_client", "-connect",
                      "127.0.0.1:" + std::to_string(porta), "-CAfile", Pki("ca.pem"), "-brief"},
                     saida);
    EXPECT_NE(saida.find("Protocol version: TLSv1.1"), std::string::npos) << saida;

    for (const bool token : {false, true}) {
        SCOPED_TRACE(token ? "token" : "pfx");
        Configurar(url, token);
        const SaidaDePrograma s = Enviar("OPENSSL_CONF=" + fraca);
        EXPECT_EQ(s.status, 1);
        const std::string esperado = std::string("\r\nErro Interno: 35\r\nErro HTTP: ") +
                                     (token ? "4" : "500") +
                                     "\r\nErro: Requisição não enviada.\r\n35 - SSL connect error: ";
        EXPECT_EQ(s.erro.rfind(esperado, 0), 0U) << s.erro;
    }
    servidor.Sinalizar(SIGTERM);
    servidor.Esperar();
}

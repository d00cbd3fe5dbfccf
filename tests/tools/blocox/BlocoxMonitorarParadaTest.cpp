// blocox monitorar asked to stop while a send waits on the service: it ends at once, leaves the
// signed file to be resumed, and the next start sends it.
#include "ApoioTransporte.h"
#include "ArquivoIni.h"
#include "ConfiguracoesDeTeste.h"
#include "DUZeDFeUtil.h"
#include "LogDoPrograma.h"
#include "MonitorContraServicoLocal.h"
#include "Processo.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Relogio = std::chrono::steady_clock;

class BlocoxMonitorarParada : public MonitorContraServicoLocal {
protected:
    BlocoxMonitorarParada() {
        GravarConfiguracoesDeTeste(configuracoes, {.url = servico.Url(),
                                                   .envio = envio.string(),
                                                   .retorno = retorno.string(),
                                                   .backup = backup.string()});
        // Long enough that only the stop request can end the send in this test.
        ArquivoIni(configuracoes).GravarTexto("CONFIG", "TimeOut", "600000");
    }

    std::unique_ptr<Processo> Iniciar(const std::string& erros) {
        return std::make_unique<Processo>(std::vector<std::string>{"/usr/bin/env", "-u", "BLOCOX_CHAVE_SENHA",
                                                                   BLOCOX_EXECUTAVEL, "monitorar", "--config",
                                                                   configuracoes},
                                          pasta.Em(erros));
    }
};

} // namespace

TEST_F(BlocoxMonitorarParada, SigtermDuranteOEnvioDeixaOAssinadoParaARetomada) {
    // The service sits on the answer for five minutes.
    servico->Falhas().Programar({TipoFalha::Atraso, 300000});
    auto monitor = Iniciar("erros-1.txt");
    LerLogAte(*monitor, "Monitoramento da Pasta ");
    fs::create_directories(envio);
    GravarTexto((envio / "Z.tmp").string(), LerArquivoTeste(DadoDeTeste("reducaoz-indentado.xml")));
    fs::rename(envio / "Z.tmp", envio / "Z.xml");
    LerLogAte(*monitor, "Transmitindo Arquivo para a SEFAZ...");
    // Once the request is with the service, which holds on to it.
    const std::string chegou = servico->Arquivos().Caminho(1, "requisicao.xml");
    for (int i = 0; i < 6000 && !fs::exists(chegou); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(fs::exists(chegou));

    const auto antes = Relogio::now();
    monitor->Sinalizar(SIGTERM);
    const auto linhas = LerLogAte(*monitor, "Monitoramento da Pasta ");
    EXPECT_EQ(monitor->Esperar(), 0);
    // Far from the five minutes the service would have held it.
    EXPECT_LT(Relogio::now() - antes, std::chrono::seconds(30));
    std::vector<std::string> mensagens;
    for (const auto& linha : linhas) {
        mensagens.push_back(MensagemDoLog(linha));
    }
    const std::vector<std::string> esperadas{
        "Envio interrompido pelo pedido de parada; o arquivo assinado será enviado de novo quando o "
        "monitoramento recomeçar: " +
            (envio / "Assinado" / "Z.xml").string(),
        "Monitoramento da Pasta " + envio.string() + " encerrado.",
    };
    EXPECT_EQ(mensagens, esperadas);
    EXPECT_EQ(TipoDoLog(linhas.front()), "info");
    // Neither answered nor failed: the signed file waits, and the till sees no answer of any kind.
    EXPECT_TRUE(fs::exists(envio / "Assinado" / "Z.xml"));
    EXPECT_FALSE(fs::exists(envio / "Z.xml"));
    EXPECT_FALSE(fs::exists(retorno / "Z.err"));
    EXPECT_FALSE(fs::exists(retorno / "Z-ret.xml"));

    // Started again against a service that answers: the signed file is sent and answered.
    servico->Falhas().Limpar();
    auto outra = Iniciar("erros-2.txt");
    const auto retomada = LerLogAte(*outra, "Arquivo retorno gerado em: ");
    bool retomou = false;
    for (const auto& linha : retomada) {
        retomou = retomou || MensagemDoLog(linha) == "Retomando o envio do arquivo assinado: " +
                                                         (envio / "Assinado" / "Z.xml").string();
    }
    EXPECT_TRUE(retomou);
    const std::string resposta = LerArquivoTeste((retorno / "Z-ret.xml").string());
    EXPECT_EQ(ConteudoDe(resposta, "Recibo").size(), 36U) << resposta;
    EXPECT_FALSE(fs::exists(retorno / "Z.err"));
    outra->Sinalizar(SIGTERM);
    EXPECT_EQ(outra->Esperar(), 0);
}

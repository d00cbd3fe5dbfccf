// One monitor per outbox, as the window keeps it: started while blocox monitorar holds the outbox,
// the window does not monitor, says so once (log, tray, the "Transmissão" page) and takes the
// outbox over once that process is gone, however it went; told to stop, it lets the outbox go.
#include "AcessoAoPrincipal.h"
#include "AmbienteDeTeste.h"
#include "ApoioTransporte.h"
#include "ArquivoIni.h"
#include "ChaveSenha.h"
#include "EsperarAte.h"
#include "ListaDeLog.h"
#include "LogDoPrograma.h"
#include "Plataforma.h"
#include "Processo.h"
#include "TravaDoMonitor.h"
#include "uPrincipal.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class TravaNaJanela : public AmbienteDoPrograma {
protected:
    void SetUp() override {
        AmbienteDoPrograma::SetUp();
        envio = (pasta / "envio").string();
        retorno = (pasta / "retorno").string();
        ArquivoIni ini(ArquivoIniDoPrograma());
        ini.GravarTexto("CONFIG", "Certificado", Pki("ecnpj.pfx"));
        ini.GravarTexto("CONFIG", "Tipo", "OPENSSL");
        ini.GravarTexto("CONFIG", "WSAmbiente", "H");
        ini.GravarTexto("CONFIG", "WSUF", "SC");
        GravarSenha(ini, "Certificado", "Senha", "senha-teste", ChaveDeEmbaralhamentoDeSenha());
        ini.GravarTexto("Certificado", "ArquivoCA", Pki("ca.pem"));
        ini.GravarTexto("Monitor", "PastaEnvio", envio);
        ini.GravarTexto("Monitor", "PastaRetorno", retorno);
        ini.GravarTexto("Monitor", "PastaBackup", (pasta / "Enviados").string());
        ini.GravarTexto("URL", "SC-H", servico.Url());
    }
    void TearDown() override {
        janela.reset();
        EXPECT_EQ(dialogos.erros, std::vector<std::string>{}) << "error box not expected by the test";
        AmbienteDoPrograma::TearDown();
    }

    [[nodiscard]] std::unique_ptr<Processo> IniciarBlocox() const {
        auto monitor = std::make_unique<Processo>(
            std::vector<std::string>{"/usr/bin/env", "-u", "BLOCOX_CHAVE_SENHA", BLOCOX_EXECUTAVEL,
                                     "monitorar", "--config", ArquivoIniDoPrograma()},
            (pasta / "erros.txt").string());
        (void)LerLogAte(*monitor, "Monitoramento da Pasta ");
        return monitor;
    }

    [[nodiscard]] std::vector<std::string> Log() const {
        std::vector<std::string> linhas;
        for (int i = janela->lbLog->count() - 1; i >= 0; --i) {
            linhas.push_back(janela->lbLog->texto(i).toStdString());
        }
        return linhas;
    }
    [[nodiscard]] long Contar(const std::string& linha) const {
        const auto log = Log();
        return std::count(log.begin(), log.end(), linha);
    }

    ServicoDeTeste servico;
    DialogosRoteirizados dialogos;
    std::unique_ptr<TfrmPrincipal> janela;
    std::string envio, retorno;
};

// Polls the event loop until the condition holds, a minute at most (a loaded machine).
bool EsperarMuito(const std::function<bool()>& condicao) {
    const QDeadlineTimer limite(60000);
    while (!condicao() && !limite.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return condicao();
}

} // namespace

TEST_F(TravaNaJanela, EsperaPeloBlocoxMonitorarEAssumeQuandoEleMorre) {
    auto blocox = IniciarBlocox();
    const std::string pid = std::to_string(blocox->Pid());
    janela = std::make_unique<TfrmPrincipal>(dialogos, [] { return true; });
    const std::string ocupada = "A pasta de envio " + envio +
                                " j\xC3\xA1 \xC3\xA9 monitorada pelo processo " + pid + " (blocox monitorar)";
    const std::string aviso = "(aviso) " + Agora + " - " + ocupada +
                              "; o monitoramento come\xC3\xA7"
                              "a quando ela for liberada.";

    // Waiting: no cycle, the reason on the page and in the tray, and the lock tried again.
    EXPECT_FALSE(janela->Timer1->isActive());
    EXPECT_TRUE(janela->TimerTrava->isActive());
    EXPECT_EQ(Contar(aviso), 1) << ::testing::PrintToString(Log());
    EXPECT_FALSE(janela->lblMonitorOcupado->isHidden());
    EXPECT_EQ(janela->lblMonitorOcupado->text().toStdString(), ocupada);
    EXPECT_EQ(AcessoAoPrincipal::NotificacoesMostradas(*janela), std::vector<std::string>{ocupada});
    EXPECT_NE(janela->SystrayIcon->toolTip().toStdString().find(ocupada), std::string::npos);
    EXPECT_EQ(janela->btnIniciarTimer->text(), QStringLiteral("Parar Monitoramento da Pasta"));

    // Tried again and again, said once; a file dropped meanwhile is the other monitor's.
    janela->TimerTrava->setInterval(20);
    const int tentativas = 5;
    int disparos = 0;
    QObject::connect(janela->TimerTrava, &QTimer::timeout, [&disparos] { ++disparos; });
    ASSERT_TRUE(EsperarMuito([&disparos] { return disparos >= tentativas; }));
    EXPECT_EQ(Contar(aviso), 1);
    EXPECT_EQ(AcessoAoPrincipal::NotificacoesMostradas(*janela).size(), 1U);
    EXPECT_FALSE(janela->Timer1->isActive());

    // Killed as a crash ends it: taken over at the next try.
    const auto antes = std::chrono::steady_clock::now();
    blocox->Sinalizar(SIGKILL);
    blocox->Esperar();
    janela->TimerTrava->setInterval(2000);
    ASSERT_TRUE(EsperarMuito([this] { return janela->Timer1->isActive(); }));
    const auto demora = std::chrono::steady_clock::now() - antes;
    RecordProperty("assumiu_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(demora).count()));
    EXPECT_FALSE(janela->TimerTrava->isActive());
    EXPECT_TRUE(janela->lblMonitorOcupado->isHidden());
    EXPECT_EQ(Contar("(info) " + Agora + " - Monitoramento da Pasta " + envio + " " + MonitoramentoAssumido),
              1)
        << ::testing::PrintToString(Log());
    EXPECT_EQ(MonitorDaPasta(envio), (Plataforma::DonoDaTrava{::getpid(), "VirodizedOzureZ"}));

    // And it monitors: a dropped file is answered.
    Plataforma::GravarArquivoAtomico(envio + "/Z.xml",
                                     LerArquivoTeste(DadoDeTeste("reducaoz-indentado.xml")));
    ASSERT_TRUE(EsperarMuito([this] { return fs::exists(retorno + "/Z-ret.xml"); }))
        << ::testing::PrintToString(Log());
    EXPECT_EQ(servico->Registros().size(), 1U);

    // Told to stop, it leaves the outbox to whoever monitors it next.
    janela->btnIniciarTimer->click();
    EXPECT_EQ(MonitorDaPasta(envio), std::nullopt);
    auto outro = IniciarBlocox();
    EXPECT_EQ(MonitorDaPasta(envio), (Plataforma::DonoDaTrava{outro->Pid(), "blocox monitorar"}));
    outro->Sinalizar(SIGTERM);
    EXPECT_EQ(outro->Esperar(), 0);
}

// The settings name another outbox: the lock follows it, the old outbox is free at once, and an
// outbox another process holds makes the window wait for it.
TEST_F(TravaNaJanela, ATravaSegueAPastaDeEnvioGravada) {
    janela = std::make_unique<TfrmPrincipal>(dialogos, [] { return true; });
    ASSERT_TRUE(janela->Timer1->isActive());
    EXPECT_EQ(MonitorDaPasta(envio), (Plataforma::DonoDaTrava{::getpid(), "VirodizedOzureZ"}));

    const std::string outra = (pasta / "outra").string();
    TravaDoMonitor dono("blocox monitorar");
    ASSERT_EQ(dono.Tomar(outra), std::nullopt);
    janela->edtPastaEnvio->setText(QString::fromStdString(outra));
    janela->btnSalvarConfiguracoes->click();
    EXPECT_EQ(MonitorDaPasta(envio), std::nullopt);
    EXPECT_FALSE(janela->Timer1->isActive());
    EXPECT_FALSE(janela->lblMonitorOcupado->isHidden());

    dono.Soltar();
    janela->TimerTrava->setInterval(20);
    ASSERT_TRUE(EsperarMuito([this] { return janela->Timer1->isActive(); }));
    EXPECT_EQ(MonitorDaPasta(outra), (Plataforma::DonoDaTrava{::getpid(), "VirodizedOzureZ"}));

    janela->edtPastaEnvio->setText(QString::fromStdString(envio));
    janela->btnSalvarConfiguracoes->click();
    EXPECT_TRUE(janela->Timer1->isActive());
    EXPECT_EQ(MonitorDaPasta(outra), std::nullopt);
    EXPECT_EQ(MonitorDaPasta(envio), (Plataforma::DonoDaTrava{::getpid(), "VirodizedOzureZ"}));
}

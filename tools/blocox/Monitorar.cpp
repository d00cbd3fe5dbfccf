// blocox monitorar [--config ARQUIVO.ini]: the window's monitor cycle without a window, for tills
// without a desktop (the package's user unit runs it). The activity log goes to standard output,
// one line per entry, newest last; no dialog is ever opened; SIGTERM or SIGINT stops it once the
// file in hand is finished. The outbox folder is looked at as in the window (AgendaDoMonitor): a
// file is taken shortly after it arrives, and the command sleeps while nothing happens. A missing
// folder does not stop it (the cycle says so and looks again); an unexpected error the cycle does
// not handle ends the command with status 1 (the user unit then starts it again). One monitor per
// outbox: a window or another blocox monitorar already on it makes this one say which process holds
// it and end with status 1, the outbox untouched.
#include "AgendaDoMonitor.h"
#include "AplicarConfiguracoesIni.h"
#include "Argumentos.h"
#include "ArquivoIni.h"
#include "AvisoDeConfiguracao.h"
#include "ChaveSenha.h"
#include "Configuracoes.h"
#include "DUZeDFeSSL.h"
#include "InicioDoMonitor.h"
#include "LinhaDeLog.h"
#include "LivroDoCaixa.h"
#include "MonitorDePasta.h"
#include "PlataformaVigia.h"
#include "Relogio.h"
#include "Subcomandos.h"
#include "TabelaURL.h"
#include "Transmissao.h"
#include "TravaDoMonitor.h"
#include "VIDiZadodO.h"
#include "ValidadeDoCertificado.h"
#include "VigiaDoEstado.h"

#include <chrono>
#include <exception>
#include <iostream>
#include <optional>

namespace {

// The window's side of the cycle with the settings file as its fields and standard output as
// its log; the panes it would show have no place here.
class MonitorSemJanela final : public JanelaMonitorada {
public:
    explicit MonitorSemJanela(std::string arquivoDeConfiguracoes)
        : arquivo(std::move(arquivoDeConfiguracoes)) {
        PrepararComponenteDoPrograma(componente);
        componente.DefinirArquivoDeConfiguracoes(arquivo);
        componente.OnAviso = [this](const std::string& aviso) { AdicionarLog("aviso", aviso); };
    }

    std::string PastaEnvio() override { return campos.pastaEnvio; }
    std::string PastaRetorno() override { return campos.pastaRetorno; }
    std::string PastaBackup() override { return campos.pastaBackup; }
    std::string URLServidor() override { return urlServidor; }
    std::string Certificado() override { return campos.certificado; }
    std::string ChaveDoURLServidor() override { return ChaveDoEndereco(campos.uf, campos.ambiente); }

    void AdicionarLog(const std::string& tipo, const std::string& mensagem) override {
        // One line each, flushed at once: a journal or a pipe sees it as it happens.
        std::cout << LinhaDeLog(tipo, mensagem) << std::endl;
    }

    void LerConfiguracoes() override {
        ArquivoIni ini(arquivo);
        campos = LerCamposDeConfiguracao(ini, ChaveDeEmbaralhamentoDeSenha());
        urlServidor = AtualizarTabelaURL(ini, campos.uf, campos.ambiente);
    }

    void AplicarConfiguracoes() override { AplicarConfiguracoesDoArquivo(arquivo, componente); }

    // The line is on standard output already; there is nobody else to tell.
    void Notificar(const std::string& /*mensagem*/) override {}

    void PararMonitoramento() { monitorando = false; }

    void MostrarDiretorio(const std::vector<std::string>& /*nomes*/) override {}
    void MostrarArquivo(const std::string& /*caminho*/) override {}
    void MostrarAssinado(const std::string& /*texto*/) override {}
    void MostrarRetorno(const std::string& /*texto*/) override {}

    std::string Assinar(std::string xml, const std::string& elementoDocumento) override {
        return AssinarDocumentoBlocoX(componente, std::move(xml), elementoDocumento);
    }

    std::string Transmitir(const std::string& xmlAssinado) override {
        return EnviarDocumentoBlocoX(componente, xmlAssinado);
    }

    // The certificate's expiry, by the window's rule: at most one line a day.
    void ConferirValidade() {
        const auto aviso =
            vigia.Conferir(Relogio::agora(), [this] { return ValidadeDoCertificadoConfigurado(arquivo); });
        if (aviso) {
            AdicionarLog(aviso->tipo, aviso->mensagem);
        }
    }

    // A cause that turns CRITICAL gets one "aviso" line a day, as in the window.
    void ConferirEstado() {
        const auto agora = std::chrono::system_clock::now();
        if (!vigiaDoEstado.Devido(agora)) {
            return;
        }
        try {
            for (const std::string& aviso : vigiaDoEstado.Conferir(agora, Relogio::agora()).avisos) {
                AdicionarLog("aviso", aviso);
            }
        } catch (const std::exception& e) {
            AdicionarLog("erro", e.what());
        }
    }

    [[nodiscard]] bool Monitorando() const { return monitorando; }

private:
    std::string arquivo;
    CamposDeConfiguracao campos;
    std::string urlServidor;
    TVIDiZadodO componente;
    VigiaDeValidade vigia;
    VigiaDoEstado vigiaDoEstado{arquivo};
    bool monitorando = true;
};

} // namespace

int Monitorar(const std::vector<std::string>& argumentos) {
    const Argumentos a = Argumentos::Ler(argumentos, {"config"}, 0);
    // Only a flag is set: a cycle under way runs to its end before the loop looks at it.
    Plataforma::InstalarPedidoDeParada();
    const std::string arquivoDeConfiguracoes = ArquivoDeConfiguracoes(a);
    MonitorSemJanela janela(arquivoDeConfiguracoes);
    LivroDoCaixa livro(ArquivoDoLivro(arquivoDeConfiguracoes));
    MonitorDePasta monitor(janela);
    monitor.UsarLivro(&livro);
    AgendaDoMonitor agenda(monitor, janela);
    // One monitor per outbox: held from before the first look to the end of the command.
    TravaDoMonitor trava("blocox monitorar");
    agenda.AntesDeTocarAPasta([&] { trava.Garantir(janela.PastaEnvio()); });
    std::optional<Plataforma::DonoDaTrava> outroMonitor;
    EtapasDoInicio etapas;
    etapas.LerConfiguracoes = [&] {
        // Read once, here: a technician sees which file and folders this run goes by.
        janela.AdicionarLog("info", "Arquivo de configura\xC3\xA7\xC3\xB5"
                                    "es: " +
                                        arquivoDeConfiguracoes);
        try {
            janela.LerConfiguracoes();
        } catch (const std::exception& e) {
            janela.AdicionarLog("erro", e.what());
            return false;
        }
        janela.AdicionarLog("info", "Pasta de envio: " + janela.PastaEnvio());
        janela.AdicionarLog("info", "Pasta de retorno: " + janela.PastaRetorno());
        janela.AdicionarLog("info", "Pasta de backup: " + janela.PastaBackup());
        return true;
    };
    // Without a window there is nothing to do but monitor.
    etapas.MonitorarAoIniciar = [] { return true; };
    etapas.IniciarMonitoramento = [&](const std::string& como) {
        try {
            outroMonitor = trava.Tomar(janela.PastaEnvio());
        } catch (const std::exception&) {
            // A folder that cannot be made yet: every cycle tries the lock again once its folders
            // exist, and says what keeps them from being made.
        }
        if (outroMonitor) {
            return;
        }
        agenda.Iniciar();
        janela.AdicionarLog("info", LinhaDeMonitoramentoIniciado(janela.PastaEnvio(), como));
    };
    etapas.ConferirValidade = [&] {
        if (!outroMonitor) {
            janela.ConferirValidade();
        }
    };
    if (!IniciarPrograma(janela, etapas)) {
        return 1;
    }
    if (outroMonitor) {
        janela.AdicionarLog("erro", TextoDePastaJaMonitorada(janela.PastaEnvio(), *outroMonitor));
        return 1;
    }

    while (true) {
        if (const auto espera = agenda.Espera(); espera.count() > 0) {
            if (Plataforma::AguardarEventos(agenda.Vigia(), espera)) {
                agenda.LerEventos();
            }
        }
        if (Plataforma::ParadaPedida()) {
            break;
        }
        if (agenda.Espera().count() > 0) {
            continue;
        }
        janela.ConferirValidade();
        try {
            agenda.ExecutarCiclo();
        } catch (const std::exception& e) {
            janela.AdicionarLog("erro", e.what());
            janela.PararMonitoramento();
        }
        janela.ConferirEstado();
        // What the look's own listings told the watch is read now, before the wait.
        agenda.LerEventos();
        if (!janela.Monitorando()) {
            janela.AdicionarLog("erro", "Monitoramento da Pasta " + janela.PastaEnvio() + " interrompido.");
            return 1;
        }
    }
    janela.AdicionarLog("info", "Monitoramento da Pasta " + janela.PastaEnvio() + " encerrado.");
    return 0;
}

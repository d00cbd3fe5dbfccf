// The monitor cycle as the window runs it, and what the cycle reads from and shows in the window.
#include "AplicarConfiguracoesIni.h"
#include "ArquivoIni.h"
#include "CaminhosDoPrograma.h"
#include "Configuracoes.h"
#include "MemoriaLivre.h"
#include "Plataforma.h"
#include "TextoGrandeDoPainel.h"
#include "TextoQt.h"
#include "VIDiZadodO.h"
#include "uPrincipal.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <optional>

void TfrmPrincipal::ConfigurarComponente() {
    VIDiZadodO1 = std::make_unique<TVIDiZadodO>();
    PrepararComponenteDoPrograma(*VIDiZadodO1);
    VIDiZadodO1->OnAviso = [this](const std::string& aviso) { AdicionarLog("aviso", aviso); };
}

void TfrmPrincipal::AplicarConfiguracoes() {
    ConfiguracoesDoPrograma c;
    c.TipoCapicom = rbtTipoCapicom->isChecked();
    c.Certificado = texto(edtCertificado->text());
    c.Senha = texto(edtSenhaCertificado->text());
    // The window has no field for the further trusted CAs or the PKCS#11 module: they come from
    // the settings file.
    const ArquivoIni ini(Plataforma::ArquivoDeConfiguracoesDoPrograma());
    c.ArquivoCA = LerArquivoCA(ini);
    c.TimeOut = LerTimeOut(ini);
    c.ModuloPKCS11 = LerModuloPKCS11(ini);
    c.ProxyHost = texto(edProxyHost->text());
    c.ProxyPorta = edProxyPorta->value();
    c.ProxyUser = texto(edProxyUser->text());
    c.ProxySenha = texto(edProxySenha->text());
    c.UF = texto(cbUF->currentText());
    ::AplicarConfiguracoes(c, *VIDiZadodO1);
}

namespace {
bool TextoGrandeTrocado(std::size_t antes, std::size_t depois) {
    return antes != depois && std::max(antes, depois) >= TamanhoDeTextoGrande;
}
} // namespace

void TfrmPrincipal::Timer1Timer() {
    if (comandosEmAndamento > 0) {
        // The next tick tries again once the command is done; said once per wait.
        if (!cicloAdiado) {
            AdicionarLog("info", "Ciclo do monitoramento adiado: um comando est\xC3\xA1 em andamento");
            cicloAdiado = true;
        }
        // Looked at again soon, not only at the next safety look.
        TimerOlhada->start(1000);
        return;
    }
    cicloAdiado = false;
    Timer1->stop();
    TimerOlhada->stop();
    const std::size_t assinadoAntes = textoAssinado->Tamanho();
    const std::size_t retornoAntes = textoRetorno->Tamanho();
    // Nothing the cycle meets reaches an error box or stops monitoring, a missing folder
    // included: a tick has nobody to answer one, and every later file would wait behind it.
    std::optional<Plataforma::DonoDaTrava> outroMonitor;
    try {
        agenda->ExecutarCiclo();
    } catch (const EPastaJaMonitorada& e) {
        // The settings name an outbox another process monitors, or our lock file was taken away.
        outroMonitor = e.Dono();
    } catch (const std::exception& e) {
        AdicionarLog("erro", e.what());
    }
    // A cycle that brought or took away a large text gives the memory it freed back to the
    // system instead of keeping the process at its peak until the next file.
    if (TextoGrandeTrocado(assinadoAntes, textoAssinado->Tamanho()) ||
        TextoGrandeTrocado(retornoAntes, textoRetorno->Tamanho())) {
        DevolverMemoriaLivre();
    }
    ConferirEstadoSeDevido();
    // What the look's own listings told the watch is read now, not in another turn of the loop.
    agenda->LerEventos();
    if (outroMonitor) {
        EsperarPelaTrava(*outroMonitor);
        return;
    }
    Timer1->start();
    PlanejarOlhada();
}

bool TfrmPrincipal::TomarTrava() {
    std::optional<Plataforma::DonoDaTrava> outroMonitor;
    try {
        outroMonitor = travaDoMonitor.Tomar(PastaEnvio());
    } catch (const std::exception&) {
        // A folder that cannot be made yet, or a lock file that cannot be opened: the cycle says
        // which, and takes the lock before it touches the folder.
        return true;
    }
    if (outroMonitor) {
        EsperarPelaTrava(*outroMonitor);
        return false;
    }
    EncerrarEspera();
    return true;
}

void TfrmPrincipal::EsperarPelaTrava(const Plataforma::DonoDaTrava& dono) {
    Timer1->stop();
    TimerOlhada->stop();
    if (!TimerTrava->isActive()) {
        TimerTrava->start();
    }
    const std::string texto = TextoDePastaJaMonitorada(PastaEnvio(), dono);
    if (texto == esperaDita) {
        return;
    }
    esperaDita = texto;
    AdicionarLog("aviso", texto + "; o monitoramento come\xC3\xA7"
                                  "a quando ela for liberada.");
    lblMonitorOcupado->setText(qt(texto));
    lblMonitorOcupado->setVisible(true);
    SystrayIcon->setToolTip(DicaComAviso(qt(texto)));
    Notificar(texto);
}

void TfrmPrincipal::EncerrarEspera() {
    TimerTrava->stop();
    if (esperaDita.empty()) {
        return;
    }
    esperaDita.clear();
    lblMonitorOcupado->setVisible(false);
    // The status look's next turn fills the rest.
    SystrayIcon->setToolTip(DicaComAviso({}));
}

void TfrmPrincipal::TimerTravaTimer() {
    if (FlagDeMonitoramento() == 0) {
        EncerrarEspera();
        return;
    }
    if (!TomarTrava()) {
        return;
    }
    LigarMonitoramento(MonitoramentoAssumido);
    // Files kept waiting meanwhile are looked at now, not at the next safety look.
    TimerOlhada->start(0);
}

void TfrmPrincipal::PlanejarOlhada() {
    // The notifier follows the watch in use (none, or a new one after the folder changed).
    const Plataforma::VigiaDePasta* vigia = agenda->Vigia();
    const qintptr descritor = vigia != nullptr ? static_cast<qintptr>(vigia->Descritor()) : -1;
    if (!avisosDaPasta || avisosDaPasta->socket() != descritor) {
        avisosDaPasta.reset();
        if (descritor >= 0) {
            avisosDaPasta = std::make_unique<QSocketNotifier>(descritor, QSocketNotifier::Read);
            connect(avisosDaPasta.get(), &QSocketNotifier::activated, this,
                    [this] { Protegido([this] { AvisoDaPasta(); }); });
        }
    }
    if (!Timer1->isActive()) {
        TimerOlhada->stop();
        return;
    }
    // Yields to the event loop even with no wait: a click gets in between two files.
    const auto espera = agenda->Espera();
    // A look planned no sooner than Timer1's own (within the twentieth of its interval that Qt
    // may move a coarse timer anyway) is left to Timer1: an idle window then wakes once per
    // safety look, not once for each of two timers a moment apart.
    const int restante = Timer1->remainingTime();
    if (restante < 0 || espera.count() + Timer1->interval() / 20 < restante) {
        TimerOlhada->start(static_cast<int>(espera.count()));
    } else {
        TimerOlhada->stop();
    }
}

void TfrmPrincipal::AvisoDaPasta() {
    // Read even while monitoring is off: a watch left unread would wake the loop over and over.
    agenda->LerEventos();
    PlanejarOlhada();
}

std::string TfrmPrincipal::PastaEnvio() {
    return texto(edtPastaEnvio->text());
}
std::string TfrmPrincipal::PastaRetorno() {
    return texto(edtPastaRetorno->text());
}
std::string TfrmPrincipal::PastaBackup() {
    return texto(edtPastaBackup->text());
}
std::string TfrmPrincipal::URLServidor() {
    return texto(edtURLServidor->text());
}
std::string TfrmPrincipal::Certificado() {
    return texto(edtCertificado->text());
}

// The window is usually hidden in the tray: a folder that stops the work must be seen there.
void TfrmPrincipal::Notificar(const std::string& mensagem) {
    SystrayIcon->showMessage(QStringLiteral("Monitoramento da pasta"), qt(mensagem),
                             QSystemTrayIcon::Warning);
    notificacoesMostradas.push_back(mensagem);
}

void TfrmPrincipal::PararMonitoramento() {
    btnIniciarTimer->setText("Iniciar Monitoramento da Pasta");
    DefinirFlagDeMonitoramento(0);
}

void TfrmPrincipal::MostrarDiretorio(const std::vector<std::string>& nomes) {
    // Every look shows the listing: one that has not changed is not painted again.
    bool igual = LBDiretorio->count() == static_cast<int>(nomes.size());
    for (int i = 0; igual && i < LBDiretorio->count(); ++i) {
        igual = texto(LBDiretorio->item(i)->text()) == nomes[static_cast<std::size_t>(i)];
    }
    if (igual) {
        return;
    }
    LBDiretorio->clear();
    for (const auto& nome : nomes) {
        LBDiretorio->addItem(qt(nome));
    }
}

void TfrmPrincipal::MostrarArquivo(const std::string& caminho) {
    edtArqBlocoX->setText(qt(caminho));
}
void TfrmPrincipal::MostrarAssinado(const std::string& valor) {
    textoAssinado->Mostrar(valor);
}
void TfrmPrincipal::MostrarRetorno(const std::string& valor) {
    textoRetorno->Mostrar(valor);
}

std::string TfrmPrincipal::Assinar(std::string xml, const std::string& elementoDocumento) {
    return AssinarDocumentoBlocoX(*VIDiZadodO1, std::move(xml), elementoDocumento);
}

std::string TfrmPrincipal::Transmitir(const std::string& xmlAssinado) {
    return EnviarDocumentoBlocoX(*VIDiZadodO1, xmlAssinado);
}

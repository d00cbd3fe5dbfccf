#include "uPrincipal.h"

#include "CaminhosDoPrograma.h"
#include "ChaveSenha.h"
#include "Configuracoes.h"
#include "InicioDoMonitor.h"
#include "LinhaDeLog.h"
#include "ListaDeLog.h"
#include "Plataforma.h"
#include "RegistroEmArquivo.h"
#include "Relogio.h"
#include "TRadioGroup.h"
#include "TabelaURL.h"
#include "TextoGrandeDoPainel.h"
#include "TextoQt.h"
#include "VIDiZadodO.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace {
// A radio button of an auto-exclusive pair cannot be cleared while it is the checked one; the
// settings may ask for neither mode, so the rule is lifted for the moment of the change.
void marcar(QRadioButton* botao, bool marcado) {
    botao->setAutoExclusive(false);
    botao->setChecked(marcado);
    botao->setAutoExclusive(true);
}
} // namespace

TfrmPrincipal::TfrmPrincipal(Dialogos& dialogosDoUsuario, std::function<bool()> bandeja, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      TimerValidade(new QTimer(this)), TimerOlhada(new QTimer(this)), TimerTrava(new QTimer(this)),
      dialogos(dialogosDoUsuario), bandejaDisponivel(std::move(bandeja)),
      livro(std::make_unique<LivroDoCaixa>(ArquivoDoLivro(Plataforma::ArquivoDeConfiguracoesDoPrograma()))),
      monitor(std::make_unique<MonitorDePasta>(static_cast<JanelaMonitorada&>(*this))),
      agenda(std::make_unique<AgendaDoMonitor>(*monitor, static_cast<JanelaMonitorada&>(*this))) {
    monitor->UsarLivro(livro.get());
    ConfigurarComponente();
    CriarControles();
    textoAssinado = std::make_unique<TextoGrandeDoPainel>(memArqAssinado);
    textoRetorno = std::make_unique<TextoGrandeDoPainel>(memArqRetorno);
    LigarEventos();
    // Once an hour: the certificate is read only on the first look of a day, and an idle program
    // is not woken up for it more often.
    TimerValidade->setInterval(60 * 60 * 1000);
    TimerOlhada->setObjectName(QStringLiteral("TimerOlhada"));
    TimerOlhada->setSingleShot(true);
    connect(TimerOlhada, &QTimer::timeout, this, [this] {
        // Monitoring is on while Timer1 is.
        if (Timer1->isActive()) {
            Protegido([this] { Timer1Timer(); });
        }
    });
    TimerTrava->setObjectName(QStringLiteral("TimerTrava"));
    TimerTrava->setInterval(2000);
    connect(TimerTrava, &QTimer::timeout, this, [this] { Protegido([this] { TimerTravaTimer(); }); });
    // Before anything in the outbox is touched, every cycle holds its lock (or the folder is left
    // to the process that does).
    agenda->AntesDeTocarAPasta([this] { travaDoMonitor.Garantir(PastaEnvio()); });
    connect(TimerValidade, &QTimer::timeout, this,
            [this] { Protegido([this] { ConferirValidadeDoCertificado(); }); });
    Protegido([this] { FormCreate(); });
}

TfrmPrincipal::~TfrmPrincipal() = default;

bool TfrmPrincipal::BandejaDisponivel() const {
    return bandejaDisponivel ? bandejaDisponivel() : QSystemTrayIcon::isSystemTrayAvailable();
}

int TfrmPrincipal::FlagDeMonitoramento() const {
    return btnIniciarTimer->property("Tag").toInt();
}

// NOLINTNEXTLINE(readability-make-member-function-const): changes the window's widgets
void TfrmPrincipal::DefinirFlagDeMonitoramento(int flag) {
    btnIniciarTimer->setProperty("Tag", flag);
}

namespace {
// The log's file, for support. A folder it cannot be written to is said once in the window's list
// and then left alone, so that a full disk does not double every line with an error.
void RegistrarEmArquivo(TListaDeLog& lista, const std::string& linha) {
    static std::string arquivoQueFalhou;
    RegistroEmArquivo registro = RegistroDoPrograma();
    if (registro.Arquivo() == arquivoQueFalhou) {
        return;
    }
    try {
        registro.Acrescentar(linha);
    } catch (const std::exception& e) {
        arquivoQueFalhou = registro.Arquivo();
        lista.Acrescentar(qt(LinhaDeLog("erro", e.what())));
    }
}
} // namespace

void TfrmPrincipal::FormCreate() {
    EtapasDoInicio etapas;
    etapas.LerConfiguracoes = [this] {
        SystrayIcon->show();
        edtCertificado->clear();
        edtArqBlocoX->clear();
        textoAssinado->Limpar();
        // Looked at before reading: completing the address table writes the file.
        std::error_code erro;
        const bool arquivoExiste =
            std::filesystem::exists(Plataforma::ArquivoDeConfiguracoesDoPrograma(), erro);
        LerConfiguracoes();
        ConferirConfiguracao(arquivoExiste);
        return true;
    };
    etapas.MonitorarAoIniciar = [this] { return cbIniciarAuto->isChecked(); };
    etapas.IniciarMonitoramento = [this](const std::string& como) {
        LigarMonitoramento(como);
        Timer2->start();
    };
    etapas.ConferirValidade = [this] {
        TimerValidade->start();
        ConferirValidadeDoCertificado();
    };
    IniciarPrograma(*this, etapas);
}

void TfrmPrincipal::ConferirValidadeDoCertificado() {
    // The saved settings name the certificate in use; the window's own component is left alone.
    const auto aviso = vigiaDeValidade.Conferir(Relogio::agora(), [] {
        return ValidadeDoCertificadoConfigurado(Plataforma::ArquivoDeConfiguracoesDoPrograma());
    });
    if (!aviso) {
        return;
    }
    AdicionarLog(aviso->tipo, aviso->mensagem);
    SystrayIcon->showMessage(QStringLiteral("Certificado digital"), qt(aviso->mensagem),
                             aviso->tipo == "erro" ? QSystemTrayIcon::Critical : QSystemTrayIcon::Warning);
    notificacoesMostradas.push_back(aviso->mensagem);
}

void TfrmPrincipal::LigarMonitoramento(const std::string& como) {
    btnIniciarTimer->setText("Parar Monitoramento da Pasta");
    DefinirFlagDeMonitoramento(1);
    if (!TomarTrava()) {
        return;
    }
    if (!modoDoMonitorDito) {
        // Said once, before the line that says monitoring started.
        agenda->Iniciar();
        modoDoMonitorDito = true;
        // With the watch, the longest safety look: the agenda plans a sooner one (a share's, a
        // file's) through TimerOlhada.
        const std::chrono::milliseconds intervalo =
            agenda->ComAvisos() ? std::chrono::milliseconds(AgendaDoMonitor::RedeDeSegurancaLocal)
                                : std::chrono::milliseconds(AgendaDoMonitor::Intervalo);
        Timer1->setInterval(intervalo);
    }
    Timer1->start();
    PlanejarOlhada();
    AdicionarLog("info", LinhaDeMonitoramentoIniciado(texto(edtPastaEnvio->text()), como));
}

void TfrmPrincipal::Timer2Timer() {
    Timer2->stop();
    // A program that is not set up stays in sight until it is.
    if (BandejaDisponivel() && avisoDeConfiguracao.empty()) {
        hide();
    }
}

void TfrmPrincipal::changeEvent(QEvent* evento) {
    QWidget::changeEvent(evento);
    if (evento->type() == QEvent::WindowStateChange) {
        Protegido([this] { FormWindowStateChange(); });
    }
}

void TfrmPrincipal::FormWindowStateChange() {
    if (isMinimized() && BandejaDisponivel()) {
        hide();
    }
}

void TfrmPrincipal::SystrayIconDblClick() {
    showNormal();
    raise();
    activateWindow();
}

void TfrmPrincipal::closeEvent(QCloseEvent* evento) {
    if (!dialogos.confirmar("Confirma sair do aplicativo?")) {
        evento->ignore();
        return;
    }
    evento->accept();
    Timer1->stop();
    Timer2->stop();
    TimerOlhada->stop();
    TimerTrava->stop();
    SystrayIcon->hide();
    emit FormularioFechado();
}

void TfrmPrincipal::AdicionarLog(const std::string& tipo, const std::string& mensagem) {
    const std::string linha = LinhaDeLog(tipo, mensagem);
    lbLog->Acrescentar(qt(linha));
    RegistrarEmArquivo(*lbLog, linha);
}

void TfrmPrincipal::LerConfiguracoes() {
    const ArquivoIni ini(Plataforma::ArquivoDeConfiguracoesDoPrograma());
    // A password scrambled under another key is left out of its field, never offered to a token or a
    // PFX file as it would read back; the log says why the field is empty.
    std::vector<std::string> senhasComOutraChave;
    const CamposDeConfiguracao c =
        LerCamposDeConfiguracao(ini, ChaveDeEmbaralhamentoDeSenha(), &senhasComOutraChave);
    for (const std::string& texto : senhasComOutraChave) {
        AdicionarLog("erro", texto);
    }
    // Filling the fields is not the user changing state or environment.
    const QSignalBlocker silencioUF(cbUF);
    const QSignalBlocker silencioAmbiente(rgWsAmbiente);
    edtCertificado->setText(qt(c.certificado));
    edtArqBlocoX->setText(qt(c.ultimoArquivo));
    marcar(rbtTipoCapicom, c.tipoCapicom);
    marcar(rbtTipoOpenSSL, c.tipoOpenSSL);
    edtSenhaCertificado->setText(qt(c.senhaCertificado));
    edProxyHost->setText(qt(c.proxyHost));
    edProxyPorta->setValue(c.proxyPorta);
    edProxyUser->setText(qt(c.proxyUser));
    edProxySenha->setText(qt(c.proxySenha));
    edtPastaEnvio->setText(qt(c.pastaEnvio));
    edtPastaRetorno->setText(qt(c.pastaRetorno));
    edtPastaBackup->setText(qt(c.pastaBackup));
    cbIniciarAuto->setChecked(c.iniciarAuto);
    rgWsAmbiente->DefinirItemIndex(c.ambiente);
    // A code outside the list is shown as typed text.
    const int indiceUF = cbUF->findText(qt(c.uf));
    if (indiceUF >= 0) {
        cbUF->setCurrentIndex(indiceUF);
    }
    cbUF->setEditText(qt(c.uf));
    MostrarTokenECA(ini);
    AtualizarURL();
}

void TfrmPrincipal::GravarConfiguracoes() const {
    CamposDeConfiguracao c;
    c.certificado = texto(edtCertificado->text());
    c.ultimoArquivo = texto(edtArqBlocoX->text());
    c.tipoCapicom = rbtTipoCapicom->isChecked();
    c.tipoOpenSSL = rbtTipoOpenSSL->isChecked();
    c.ambiente = rgWsAmbiente->ItemIndex();
    c.uf = texto(cbUF->currentText());
    c.senhaCertificado = texto(edtSenhaCertificado->text());
    c.proxyHost = texto(edProxyHost->text());
    c.proxyPorta = edProxyPorta->value();
    c.proxyUser = texto(edProxyUser->text());
    c.proxySenha = texto(edProxySenha->text());
    c.pastaEnvio = texto(edtPastaEnvio->text());
    c.pastaRetorno = texto(edtPastaRetorno->text());
    c.pastaBackup = texto(edtPastaBackup->text());
    c.iniciarAuto = cbIniciarAuto->isChecked();
    ArquivoIni ini(Plataforma::ArquivoDeConfiguracoesDoPrograma());
    GravarCamposDeConfiguracao(ini, c, ChaveDeEmbaralhamentoDeSenha());
}

// NOLINTNEXTLINE(readability-make-member-function-const): changes the window's widgets
void TfrmPrincipal::AtualizarURL() {
    ArquivoIni ini(Plataforma::ArquivoDeConfiguracoesDoPrograma());
    edtURLServidor->setText(
        qt(AtualizarTabelaURL(ini, texto(cbUF->currentText()), rgWsAmbiente->ItemIndex())));
}

void TfrmPrincipal::cbUFChange() {
    AtualizarURL();
}

void TfrmPrincipal::rgWsAmbienteClick() {
    AtualizarURL();
}

#pragma once

#include "AgendaDoMonitor.h"
#include "CaminhosDoPrograma.h"
#include "Dialogos.h"
#include "LivroDoCaixa.h"
#include "MonitorDePasta.h"
#include "TravaDoMonitor.h"
#include "ValidadeDoCertificado.h"
#include "VigiaDoEstado.h"

#include <QSystemTrayIcon>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QAction;
class QLineEdit;
class QMenu;
class QListWidget;
class TListaDeLog;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStyle;
class QTabWidget;
class QTimer;
class QSocketNotifier;
class TDUZeEnterTab;
class TextoGrandeDoPainel;
class TRadioGroup;
class ComboDeModulos;
class ArquivoIni;
class DevolucaoDeMemoria;
class TVIDiZadodO;

// The main window: the tray program's only window, its settings fields, the activity log and the
// two timers (monitoring, hide after start). Controls keep the names every other part of the
// program and its documentation use (edtCertificado, lbLog, ...), and are public, as the fields of
// a form are. The monitor cycle sees the window through JanelaMonitorada.
class TfrmPrincipal final : public QWidget, private JanelaMonitorada {
    Q_OBJECT
public:
    // Runs FormCreate. bandejaDisponivel answers whether the desktop has a notification area
    // (QSystemTrayIcon::isSystemTrayAvailable when empty); without one the window is never
    // hidden, since there would be no way back to it.
    explicit TfrmPrincipal(Dialogos& dialogos, std::function<bool()> bandejaDisponivel = {},
                           QWidget* parent = nullptr);
    ~TfrmPrincipal() override;
    Q_DISABLE_COPY_MOVE(TfrmPrincipal)

    // Fills the settings fields from the settings file and picks the reception URL.
    void LerConfiguracoes() override;

    // The monitoring flag carried by btnIniciarTimer: 1 while monitoring is on, 0 while off.
    [[nodiscard]] int FlagDeMonitoramento() const;
    void DefinirFlagDeMonitoramento(int flag);

    QTabWidget* PageControl1 = nullptr;
    // Above the pages: what a program that is not yet set up lacks; hidden once nothing does.
    QLabel* lblAvisoDeConfiguracao = nullptr;

    // Page "Transmissão".
    QWidget* TabSheet1 = nullptr;
    // Shown while another process monitors the outbox and this window waits for it to let go.
    QLabel* lblMonitorOcupado = nullptr;
    TListaDeLog* lbLog = nullptr;
    QPlainTextEdit* memArqAssinado = nullptr;
    QPlainTextEdit* memArqRetorno = nullptr;
    QPushButton* btnConsultar = nullptr;
    QPushButton* btnIniciarTimer = nullptr;
    QLabel* lblArqBlocoX = nullptr;
    QLineEdit* edtArqBlocoX = nullptr;
    QPushButton* btnBuscarArquivo = nullptr;
    QPushButton* btnCriarAssinatura = nullptr;
    QPushButton* btnSalvarArquivo = nullptr;
    QPushButton* btnTransmitir = nullptr;
    QPushButton* btnValidar = nullptr;
    QListWidget* LBDiretorio = nullptr;

    // Page "Configurações".
    QWidget* TabSheet2 = nullptr;
    QLineEdit* edtCertificado = nullptr;
    QLineEdit* edtSenhaCertificado = nullptr;
    QPushButton* btnBuscarCertificado = nullptr;
    QRadioButton* rbtTipoCapicom = nullptr;
    QRadioButton* rbtTipoOpenSSL = nullptr;
    ComboDeModulos* cbModuloPKCS11 = nullptr; // the store's module, kept in the settings file
    QPushButton* btnBuscarModuloPKCS11 = nullptr;
    QLineEdit* edtArquivoCA = nullptr; // further trusted CAs, kept in the settings file
    QPushButton* btnBuscarArquivoCA = nullptr;
    QLineEdit* edtPastaEnvio = nullptr;
    QLineEdit* edtPastaRetorno = nullptr;
    QLineEdit* edtPastaBackup = nullptr;
    QComboBox* cbUF = nullptr;
    TRadioGroup* rgWsAmbiente = nullptr;
    QLabel* lblURLServidor = nullptr;
    QLineEdit* edtURLServidor = nullptr;
    QGroupBox* gbProxy = nullptr;
    QLineEdit* edProxyHost = nullptr;
    QSpinBox* edProxyPorta = nullptr;
    QLineEdit* edProxyUser = nullptr;
    QLineEdit* edProxySenha = nullptr;
    QPushButton* btnSalvarConfiguracoes = nullptr;
    QCheckBox* cbIniciarAuto = nullptr;

    // Non-visual parts.
    std::unique_ptr<TVIDiZadodO> VIDiZadodO1; // the Bloco X component: every signing and request
    TDUZeEnterTab* DUZeEnterTab1 = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* TimerValidade = nullptr; // the certificate's expiry, looked at once a day
    // The next look the folder's watch asked for (a new file, a backlog, a file not old enough
    // yet); Timer1 is then only the slow safety look, or the one-second look without a watch.
    QTimer* TimerOlhada = nullptr;
    // Tries the outbox's lock again every couple of seconds, only while another process holds it.
    QTimer* TimerTrava = nullptr;
    QSystemTrayIcon* SystrayIcon = nullptr;
    QMenu* menuDaBandeja = nullptr; // the tray icon's menu: acaoMostrar, acaoSair
    QAction* acaoMostrar = nullptr;
    QAction* acaoSair = nullptr;
    ConfiguracaoDialogoArquivo OpenDialog1;
    ConfiguracaoDialogoArquivo SaveDialog1;

signals:
    // The user confirmed the exit and the window closed: the program ends.
    void FormularioFechado();

protected:
    void closeEvent(QCloseEvent* evento) override;
    void changeEvent(QEvent* evento) override;

private:
    // Building the controls and connecting their events (uPrincipalTela.cpp).
    void CriarControles();
    void CriarPaginaTransmissao();
    void CriarPaginaConfiguracoes();
    void CriarCamposDoCertificado(QGridLayout* grade, QStyle* estiloSenha);
    int CriarCamposDasPastas(QGridLayout* grade, int linha);
    void CriarCamposDoServico(QGridLayout* grade, int linha);
    QGroupBox* CriarGrupoDoProxy(QStyle* estiloSenha);
    void LigarEventos();

    // Window events. Each is connected in LigarEventos through Protegido; the monitor cycle
    // (Timer1Timer) and the command handlers may live in their own uPrincipal*.cpp files.
    void FormCreate();
    void FormWindowStateChange();
    void SystrayIconDblClick();
    void Timer1Timer();
    void Timer2Timer();
    // Plans the next look after a cycle or a word of the watch, while monitoring is on.
    void PlanejarOlhada();
    void AvisoDaPasta();
    // The certificate's expiry: a warning line and one tray notification per day (ValidadeDoCertificado.h).
    void ConferirValidadeDoCertificado();
    void cbUFChange();
    void rgWsAmbienteClick();

    // The status check in the tray's tooltip and its CRITICAL notices; the token module and CA
    // file fields, saved and applied as soon as they are chosen (uPrincipalEstado.cpp).
    void ConferirEstado();
    void ConferirEstadoSeDevido();
    void PreencherModulosPKCS11();
    void MostrarModuloPKCS11(const std::string& modulo);
    void MostrarTokenECA(const ArquivoIni& ini);
    void cbModuloPKCS11Change();
    void btnBuscarModuloPKCS11Click();
    void btnBuscarArquivoCAClick();
    void edtArquivoCAChange();
    void GravarModuloPKCS11(const std::string& modulo);
    void GravarArquivoCA(const std::string& arquivo);

    // Manual commands (uPrincipalComandos.cpp).
    void btnBuscarCertificadoClick();
    void btnBuscarArquivoClick();
    void btnCriarAssinaturaClick();
    void btnSalvarArquivoClick();
    void btnTransmitirClick();
    void btnValidarClick();
    void btnConsultarClick();
    void btnIniciarTimerClick();
    void btnSalvarConfiguracoesClick();
    bool ConferirAssinatura(const std::string& documento);
    // The signed pane's whole document, when it carries a signature, handed to acao with the
    // settings applied while the command counts as running.
    void ComDocumentoAssinado(const std::function<void(const std::string&, DevolucaoDeMemoria&)>& acao);

    // Monitoring on: caption, Timer1, flag 1 and the log line that says how it started; or, while
    // another process holds the outbox, the wait for it (uPrincipalMonitor.cpp).
    void LigarMonitoramento(const std::string& como);
    // The outbox's lock: false, and the wait begun, when another process holds it.
    bool TomarTrava();
    // No cycle while another process monitors the outbox: said once per holder (log, tray, page),
    // and tried again by TimerTrava.
    void EsperarPelaTrava(const Plataforma::DonoDaTrava& dono);
    void TimerTravaTimer();
    void EncerrarEspera();

    // Copies the settings fields into VIDiZadodO1 before each signing and request.
    void AplicarConfiguracoes() override;
    void ConfigurarComponente();

    // What the monitor cycle reads and shows (uPrincipalMonitor.cpp).
    std::string PastaEnvio() override;
    std::string PastaRetorno() override;
    std::string PastaBackup() override;
    std::string URLServidor() override;
    std::string ChaveDoURLServidor() override;
    std::string Certificado() override;
    void Notificar(const std::string& mensagem) override;
    // Monitoring off: the start/stop caption and the monitoring flag (the timer is the caller's).
    void PararMonitoramento();
    void MostrarDiretorio(const std::vector<std::string>& nomes) override;
    void MostrarArquivo(const std::string& caminho) override;
    void MostrarAssinado(const std::string& valor) override;
    void MostrarRetorno(const std::string& valor) override;
    std::string Assinar(std::string xml, const std::string& elementoDocumento) override;
    std::string Transmitir(const std::string& xmlAssinado) override;

    void AdicionarLog(const std::string& tipo, const std::string& mensagem) override;
    // Shows what the settings lack (no file, no certificate, no reception address): the notice
    // above the pages, the window itself on "Configurações", and the tray's tooltip; or hides the
    // notice once nothing lacks.
    void ConferirConfiguracao(bool arquivoExiste);
    [[nodiscard]] QString DicaComAviso(const QString& resto) const;
    void GravarConfiguracoes() const;
    void AtualizarURL();
    [[nodiscard]] bool BandejaDisponivel() const;

    // Runs a window event; an error it does not handle goes to the standard error box and the
    // program goes on, the window's state unchanged.
    template <class Acao> void Protegido(Acao&& acao) {
        try {
            acao();
        } catch (const std::exception& e) {
            dialogos.erro(e.what());
        }
    }

    // A command that waits in a dialog runs a nested event loop in which timer ticks still
    // arrive; while one runs, monitor ticks are skipped, so the cycle and the command never
    // share the component or the panes halfway through.
    class ComandoEmAndamento {
    public:
        explicit ComandoEmAndamento(int& contador) : contador(contador) { ++contador; }
        ~ComandoEmAndamento() { --contador; }
        ComandoEmAndamento(const ComandoEmAndamento&) = delete;
        ComandoEmAndamento& operator=(const ComandoEmAndamento&) = delete;
        ComandoEmAndamento(ComandoEmAndamento&&) = delete;
        ComandoEmAndamento& operator=(ComandoEmAndamento&&) = delete;

    private:
        int& contador;
    };

    Dialogos& dialogos;
    std::function<bool()> bandejaDisponivel;
    int comandosEmAndamento = 0;
    // What the settings lack, as the notice says it; empty when they lack nothing.
    std::string avisoDeConfiguracao;
    bool cicloAdiado = false; // a tick found a command running and said so
    // Beside the settings file; outlives the monitor that writes it.
    std::unique_ptr<LivroDoCaixa> livro;
    std::unique_ptr<MonitorDePasta> monitor;
    std::unique_ptr<AgendaDoMonitor> agenda;
    // Tells the event loop that the watch has something to say; follows the watch in use.
    std::unique_ptr<QSocketNotifier> avisosDaPasta;
    bool modoDoMonitorDito = false; // the log said how the folder is looked at
    // What memArqAssinado and memArqRetorno stand for: every write to them and every read of
    // their text goes through these, so a large document is read whole though only its first
    // part is shown.
    std::unique_ptr<TextoGrandeDoPainel> textoAssinado;
    std::unique_ptr<TextoGrandeDoPainel> textoRetorno;
    VigiaDeValidade vigiaDeValidade;
    std::vector<std::string> notificacoesMostradas; // texts of the tray notifications shown
    std::unique_ptr<VigiaDoEstado> vigiaDoEstado;
    TravaDoMonitor travaDoMonitor{Plataforma::NomeDoPrograma};
    std::string esperaDita; // what the wait for the outbox's lock said; empty while not waiting

    friend class AcessoAoPrincipal; // tests reach the private operations through it
};

#pragma once

#include "Dialogos.h"

#include <QSystemTrayIcon>
#include <QWidget>
#include <exception>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTimer;
class TDUZeEnterTab;
class TRadioGroup;

// The main window: the tray program's only window, its settings fields, the activity log and the
// two timers (monitoring, hide after start). Controls keep the names every other part of the
// program and its documentation use (edtCertificado, lbLog, ...), and are public, as the fields of
// a form are.
class TfrmPrincipal : public QWidget {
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
    void LerConfiguracoes();

    // The monitoring flag carried by btnIniciarTimer: 1 while monitoring is on, 0 while off.
    [[nodiscard]] int FlagDeMonitoramento() const;
    void DefinirFlagDeMonitoramento(int flag);

    QTabWidget* PageControl1 = nullptr;

    // Page "Transmissão".
    QWidget* TabSheet1 = nullptr;
    QListWidget* lbLog = nullptr;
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
    TDUZeEnterTab* DUZeEnterTab1 = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    QSystemTrayIcon* SystrayIcon = nullptr;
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
    void LigarEventos();

    // Window events. Each is connected in LigarEventos through Protegido; the monitor cycle
    // (Timer1Timer) and the command handlers may live in their own uPrincipal*.cpp files.
    void FormCreate();
    void FormWindowStateChange();
    void SystrayIconDblClick();
    void Timer1Timer();
    void Timer2Timer();
    void cbUFChange();
    void rgWsAmbienteClick();

    void AdicionarLog(const std::string& tipo, const std::string& mensagem);
    void GravarConfiguracoes();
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

    Dialogos& dialogos;
    std::function<bool()> bandejaDisponivel;

    friend class AcessoAoPrincipal; // tests reach the private operations through it
};

/*
 * Builds the program's main window in-process against a settings file of the fixture's and drives
 * its real widgets, timers, tray icon and log list, checking what each shows and what lands in the
 * file. A test writes the settings first, if it needs any, and then calls criar(), because the
 * window reads them, fills its fields and starts monitoring while it is being constructed. Message
 * boxes and confirmations go to the scripted dialogs the fixture owns, which record what was said
 * and hand out prepared answers. Hiding, restoring and the short timer need the event loop, so
 * those steps are waited for with esperarAte or pushed on with processEvents.
 */
#include "AcessoAoPrincipal.h"
#include "AmbienteDeTeste.h"
#include "ArquivoIni.h"
#include "ChaveSenhaPadrao.h"
#include "DUZeEnterTab.h"
#include "EsperarAte.h"
#include "ListaDeLog.h"
#include "LogDoPrograma.h"
#include "TRadioGroup.h"
#include "TabelaURL.h"
#include "uPrincipal.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>

namespace {
// The one address in the default URL table, stored under SC-H. Tests expect it wherever Santa
// Catarina and homologation are chosen together, and an empty URL for the other pairs they try
// without writing an address themselves.
const std::string UrlSC = "http://webservices.sathomologa.sef.sc.gov.br/wsDfeSiv/Recepcao.asmx";

// Copies the log in display order. New lines are inserted on top, so front() is the latest entry
// and a start reads from the bottom up.
std::vector<std::string> linhasDoLog(const TfrmPrincipal& f) {
    std::vector<std::string> linhas;
    for (int i = 0; i < f.lbLog->count(); ++i) {
        linhas.push_back(f.lbLog->texto(i).toStdString());
    }
    return linhas;
}

// Every window is a local of the test body, so it is destroyed before TearDown runs and before the
// dialogs it was given, which are a member of the fixture.
class JanelaPrincipal : public AmbienteDoPrograma {
protected:
    // comBandeja answers the window's question whether the desktop has a notification area; false
    // plays a desktop without one. The lambda holds its own copy of the flag, so the window can
    // still ask after criar has returned.
    std::unique_ptr<TfrmPrincipal> criar(bool comBandeja = true) {
        return std::make_unique<TfrmPrincipal>(dialogos, [comBandeja] { return comBandeja; });
    }
    // A program set up (a certificate, and homologation, which has an address): it hides in the
    // tray without asking for anything.
    // Folders of its own: the default outbox is one for the whole machine, and another test's window
    // monitoring it at the same time would hold it.
    void Configurado() const {
        // Has to run before criar(). No WSUF is given, so the state falls back to SC, and with
        // WSAmbiente=H the address looked up is SC-H, the one filled in by default.
        EscreverIni("[CONFIG]\nCertificado=/c/empresa.pfx\nWSAmbiente=H\n[Monitor]\nPastaEnvio=" +
                    (pasta / "envio").string() + "\nPastaRetorno=" + (pasta / "retorno").string() +
                    "\nPastaBackup=" + (pasta / "Enviados").string() + "\n");
    }
    // An answer still queued here means that a confirmation the test counted on was never asked.
    // The window is already gone by now, so questions from its closing have been counted too.
    void TearDown() override {
        EXPECT_TRUE(dialogos.respostasDeConfirmacao.empty()) << "scripted answers left unused";
        AmbienteDoPrograma::TearDown();
    }

    // Shared by all the windows one test creates, so what an earlier window said stays recorded.
    // Tests that loop over cases clear the list they are about to compare.
    DialogosRoteirizados dialogos;
};

// Looks controls up by object name, so renaming one in the window fails here even if the member
// pointer still works.
TEST_F(JanelaPrincipal, EveryControlWithItsNameCaptionAndVisibility) {
    const auto f = criar();
    struct Case {
        const char* nome;
        QString legenda; // caption, or the text of the label that names the field
        bool mostrado;
    } casos[] = {
        {"lbLog", "", true},
        {"memArqAssinado", "", true},
        {"memArqRetorno", "", true},
        {"btnConsultar", "Consultar", true},
        {"btnIniciarTimer", "Parar Monitoramento da Pasta", false},
        {"edtArqBlocoX", "Arquivo a ser assinado", false},
        {"btnBuscarArquivo", "...", false},
        {"btnCriarAssinatura", "Criar Assinatura", false},
        {"btnSalvarArquivo", "Salvar Arquivo", false},
        {"btnTransmitir", "Transmitir", false},
        {"btnValidar", "Validar", false},
        {"LBDiretorio", "", false},
        {"edtCertificado", "Certificado", true},
        {"edtSenhaCertificado", "Senha", true},
        {"btnBuscarCertificado", "...", true},
        {"rbtTipoCapicom", "Certificao Instaldo no Windows", true},
        {"rbtTipoOpenSSL", "Arquivo *.pfx", true},
        {"edtPastaEnvio", "Pasta Envio", true},
        {"edtPastaRetorno", "Pasta Retorno", true},
        {"edtPastaBackup", "Pasta Backup dos Arquivos Enviados", true},
        {"cbUF", "Web Service", true},
        {"rgWsAmbiente", "Ambiente", true},
        {"edtURLServidor", "URL Servidor", false},
        {"gbProxy", "Proxy", true},
        {"edProxyHost", "Host", true},
        {"edProxyPorta", "Porta", true},
        {"edProxyUser", "Usuario", true},
        {"edProxySenha", "Senha", true},
        {"btnSalvarConfiguracoes", "Salvar Configuração", true},
        {"cbIniciarAuto", "Iniciar Timer Automaticamente", false},
    };
    // SCOPED_TRACE puts the control's name in each failure message; without it a mismatch would
    // not say which row of the table it came from.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        auto* controle = f->findChild<QWidget*>(QString::fromLatin1(c.nome));
        ASSERT_NE(controle, nullptr);
        // A control not on the first page is taken to be on the second. isVisibleTo(pagina) asks
        // whether the control would show if its page did; plain isVisible() would be false for all
        // of them here, as the window and the unselected page are not on screen.
        const QWidget* pagina = f->TabSheet1->isAncestorOf(controle) ? f->TabSheet1 : f->TabSheet2;
        EXPECT_EQ(controle->isVisibleTo(pagina), c.mostrado);
        QString legenda;
        // Push buttons, radio buttons and check boxes are all QAbstractButton and carry their own
        // text, so this one branch covers the three kinds.
        if (auto* botao = qobject_cast<QAbstractButton*>(controle)) {
            legenda = botao->text();
        } else if (auto* grupo = qobject_cast<QGroupBox*>(controle)) {
            legenda = grupo->title();
        } else {
            // A field has no caption of its own: it is named by the label whose buddy it is. The
            // label must be shown or hidden together with its field, or a caption would stand
            // alone on the page. With no buddy label the caption stays empty, which is what lbLog
            // and the two text panels expect.
            for (auto* rotulo : f->findChildren<QLabel*>()) {
                if (rotulo->buddy() == controle) {
                    legenda = rotulo->text();
                    EXPECT_EQ(rotulo->isVisibleTo(pagina), c.mostrado) << "its label";
                }
            }
        }
        EXPECT_EQ(legenda, c.legenda);
    }
    // The loop above accepts either page for a control, so these checks pin the certificate field
    // to the settings page and the log to the transmission page.
    EXPECT_TRUE(f->TabSheet2->isAncestorOf(f->edtCertificado));
    EXPECT_TRUE(f->TabSheet1->isAncestorOf(f->lbLog));
    // The casts give the braced list a single element type. The port is a spin box and the others
    // are line edits, and the loop cannot deduce a type from mixed pointers.
    for (QWidget* campo : {static_cast<QWidget*>(f->edProxyHost), static_cast<QWidget*>(f->edProxyPorta),
                           static_cast<QWidget*>(f->edProxyUser), static_cast<QWidget*>(f->edProxySenha)}) {
        EXPECT_TRUE(f->gbProxy->isAncestorOf(campo)) << campo->objectName().toStdString();
    }
}

// Starts from a set-up program, so the first page is the current one and the tooltip is the bare
// program name, with no notice about missing settings.
TEST_F(JanelaPrincipal, TheWindowPagesAndFieldSettings) {
    Configurado();
    const auto f = criar();
    EXPECT_EQ(f->objectName(), "frmPrincipal");
    EXPECT_EQ(f->windowTitle(), "Bloco X - Dovezovov");
    EXPECT_EQ(f->size(), QSize(819, 484));
    EXPECT_FALSE(f->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(f->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(f->windowFlags() & Qt::WindowSystemMenuHint);
    ASSERT_EQ(f->PageControl1->count(), 2);
    EXPECT_EQ(f->PageControl1->tabText(0), "Transmissão");
    EXPECT_EQ(f->PageControl1->tabText(1), "Configurações");
    EXPECT_EQ(f->PageControl1->currentIndex(), 0);
    EXPECT_EQ(f->PageControl1->widget(0), f->TabSheet1);

    for (QPlainTextEdit* painel : {f->memArqAssinado, f->memArqRetorno}) {
        EXPECT_TRUE(painel->isReadOnly());
        EXPECT_EQ(painel->palette().color(QPalette::Text), QColor(Qt::blue));
        EXPECT_EQ(painel->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        EXPECT_EQ(painel->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    }
    EXPECT_EQ(f->edtArqBlocoX->palette().color(QPalette::Text), QColor(Qt::blue));
    EXPECT_TRUE(f->edtCertificado->isReadOnly());
    // Password mode alone leaves the masking character to the style, so the hint is asked for with
    // the field itself passed in, and must come back as an asterisk.
    for (QLineEdit* senha : {f->edtSenhaCertificado, f->edProxySenha}) {
        EXPECT_EQ(senha->echoMode(), QLineEdit::Password);
        EXPECT_EQ(senha->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, senha), '*');
    }
    EXPECT_EQ(f->edProxyPorta->minimum(), 0);
    EXPECT_EQ(f->edProxyPorta->maximum(), 999999);

    // The order matters as well as the content: the 27 codes are compared as a sequence, sorted
    // alphabetically.
    QStringList ufs;
    for (int i = 0; i < f->cbUF->count(); ++i) {
        ufs << f->cbUF->itemText(i);
    }
    EXPECT_EQ(ufs,
              QStringList({"AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT", "PA",
                           "PB", "PE", "PI", "PR", "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"}));
    // Editable, so a state that is not on the list can be typed or read from the file; other tests
    // do so with XX.
    EXPECT_TRUE(f->cbUF->isEditable());

    // The position carries the meaning: index 0 is saved as H and index 1 as P. Swapping the two
    // items would make a saved homologation come back as production.
    ASSERT_EQ(f->rgWsAmbiente->Quantidade(), 2);
    EXPECT_EQ(f->rgWsAmbiente->Item(0)->text(), "Homologação");
    EXPECT_EQ(f->rgWsAmbiente->Item(1)->text(), "Produção");
    EXPECT_EQ(f->rgWsAmbiente->findChildren<QRadioButton*>().size(), 2);

    // The outbox is watched: Timer1 is the longest safety look (the one-second look where no watch
    // can be set up); the sooner ones a share needs come through TimerOlhada.
    EXPECT_EQ(f->Timer1->interval(), 300000);
    // Timer1 must repeat by itself, as it is what keeps looking at the folder for as long as the
    // program runs.
    EXPECT_FALSE(f->Timer1->isSingleShot());
    EXPECT_EQ(f->Timer2->interval(), 1);
    EXPECT_EQ(f->SystrayIcon->toolTip(), "Virodized Ozure Z - Quorivel");
    EXPECT_FALSE(f->SystrayIcon->icon().isNull());
    EXPECT_TRUE(f->DUZeEnterTab1->EnterAsTab);
    EXPECT_EQ(f->DUZeEnterTab1->objectName(), "DUZeEnterTab1");

    // The filter is a flat list of pairs, a description and then its patterns, all separated by a
    // bar; several patterns within a pair are separated by semicolons.
    EXPECT_EQ(f->OpenDialog1.titulo, "Abrir arquivo de Certificado");
    EXPECT_EQ(f->OpenDialog1.extensaoPadrao, ".pfx");
    EXPECT_EQ(
        f->OpenDialog1.filtro,
        "Arquivos de certificado|*.pfx;*.p12|Arquivos XML|*.xml|Arquivos TXT|*.txt|Todos os arquivos|*.*");
    EXPECT_TRUE(f->OpenDialog1.manterPastaAtual);
    EXPECT_TRUE(f->OpenDialog1.redimensionavel);
    EXPECT_TRUE(f->OpenDialog1.visaoDetalhada);
    EXPECT_TRUE(f->SaveDialog1.titulo.empty() && f->SaveDialog1.filtro.empty());
}

// A password the key in force cannot read back is left out of its field, never shown or used as
// it would read; the log says why, and the rest of the settings are shown as saved.
TEST_F(JanelaPrincipal, APasswordWrittenUnderAnotherKeyIsLeftOutAndTheLogSaysWhy) {
    {
        // The inner block ends the life of this ArquivoIni before the window opens the same file.
        ArquivoIni ini(ArquivoIniDoPrograma());
        ini.GravarTexto("CONFIG", "Certificado", "/c/empresa.pfx");
        ini.GravarTexto("CONFIG", "WSAmbiente", "H");
        // One password is written under a foreign key and the other under the key in force, which
        // shows that a password is rejected on its own: the proxy's still appears in its field.
        GravarSenha(ini, "Certificado", "Senha", "senha-teste", "outra chave");
        GravarSenha(ini, "Proxy", "Senha", "do proxy", ChaveDeEmbaralhamentoDeSenha());
    }
    const auto f = criar();
    EXPECT_EQ(f->edtCertificado->text(), "/c/empresa.pfx");
    EXPECT_EQ(f->edtSenhaCertificado->text(), "");
    EXPECT_EQ(f->edProxySenha->text(), "do proxy");
    const std::string linha = "(erro) " + Agora +
                              " - A senha [Certificado] Senha do arquivo de configura\xC3\xA7\xC3\xB5"
                              "es foi gravada com outra chave de embaralhamento (BLOCOX_CHAVE_SENHA). Use a "
                              "mesma chave na janela e em todos os comandos, ou grave a senha de novo.";
    // Counted rather than looked for at a fixed position, since the lines about monitoring are in
    // the log too. Exactly one is expected, so a second reading of the password during the start
    // must not repeat it.
    const auto linhas = linhasDoLog(*f);
    EXPECT_EQ(std::count(linhas.begin(), linhas.end(), linha), 1) << ::testing::PrintToString(linhas);
}

TEST_F(JanelaPrincipal, AStartWithNoSettingsFileShowsTheDefaultsStartsMonitoringAndAsksToBeSetUp) {
    // The premise of the whole test: a file left there beforehand would make the defaults below
    // meaningless.
    ASSERT_FALSE(std::filesystem::exists(ArquivoIniDoPrograma()));
    const auto f = criar();

    // Only the URL table is written, all 54 keys, all empty but the homologation of Santa Catarina.
    std::vector<std::string> esperadas = {"[URL]"};
    // Each of the 27 states has a homologation key and a production key, such as SC-H and SC-P,
    // which makes the 54. The expected list follows the table's order, so the file must be written
    // in that order too.
    for (const auto& chave : ChavesDaTabelaURL()) {
        esperadas.push_back(chave + "=" + (chave == "SC-H" ? UrlSC : ""));
    }
    std::vector<std::string> linhas;
    // Blank lines are dropped before comparing, so spacing between entries is free, but any
    // additional section or key makes the lists differ.
    for (const auto& linha : QString::fromStdString(TextoDoIni()).split('\n', Qt::SkipEmptyParts)) {
        linhas.push_back(linha.toStdString());
    }
    EXPECT_EQ(linhas, esperadas);
    // Only the owner may read or write the file, since passwords are stored in it as well. Masking
    // with perms::all leaves the nine permission bits and ignores special ones such as
    // set-user-ID.
    EXPECT_EQ(std::filesystem::status(ArquivoIniDoPrograma()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // The defaults when no key is found: the store mode, production and SC. Together they select
    // SC-P, which is empty in the default table, and that is why the URL field further down is
    // empty.
    EXPECT_TRUE(f->rbtTipoCapicom->isChecked());
    EXPECT_FALSE(f->rbtTipoOpenSSL->isChecked());
    EXPECT_EQ(f->rgWsAmbiente->ItemIndex(), 1);
    EXPECT_EQ(f->cbUF->currentText(), "SC");
    EXPECT_EQ(f->edProxyPorta->value(), 0);
    EXPECT_EQ(f->edProxyPorta->text(), "0");
    EXPECT_EQ(f->edtSenhaCertificado->text(), "");
    EXPECT_EQ(f->edProxySenha->text(), "");
    EXPECT_EQ(f->edtPastaEnvio->text(), "/opt/Tarvosk/PDV/Dovezovov/envio");
    EXPECT_EQ(f->edtPastaRetorno->text(), "/opt/Tarvosk/PDV/Dovezovov/retorno");
    EXPECT_EQ(f->edtPastaBackup->text(), "/opt/Tarvosk/PDV/Dovezovov/Enviados");
    EXPECT_EQ(f->edtCertificado->text(), "");
    EXPECT_EQ(f->edtArqBlocoX->text(), "");
    EXPECT_EQ(f->edtURLServidor->text(), "") << "production in Santa Catarina has no service out of the box";
    EXPECT_TRUE(f->cbIniciarAuto->isChecked());

    // Read from the bottom: the program starts, the folder's watch is reported, and then
    // monitoring is announced. The whole log is compared, so an extra line at the start fails
    // here.
    EXPECT_EQ(linhasDoLog(*f),
              (std::vector<std::string>{
                  "(info) " + Agora +
                      " - Monitoramento da Pasta /opt/Tarvosk/PDV/Dovezovov/envio Iniciado "
                      "Automaticamente!",
                  "(info) " + Agora + " - " + LinhaDaPastaVigiada("/opt/Tarvosk/PDV/Dovezovov/envio"),
                  "(info) " + Agora + " - Inicializando Aplicativo!"}));
    EXPECT_EQ(f->btnIniciarTimer->text(), "Parar Monitoramento da Pasta");
    EXPECT_EQ(f->FlagDeMonitoramento(), 1);
    EXPECT_TRUE(f->Timer1->isActive());
    EXPECT_TRUE(f->Timer2->isActive());
    EXPECT_TRUE(f->SystrayIcon->isVisible());

    // Not set up: the window shows itself on its settings page with one line saying what to fill
    // in, the tray says the same, and the 1 ms timer does not hide it.
    const std::string aviso =
        "Programa ainda n\xC3\xA3o configurado. Escolha o certificado digital e clique em \"Salvar "
        "Configura\xC3\xA7\xC3\xA3o\". Sem endere\xC3\xA7o do servi\xC3\xA7o para SC em "
        "Produ\xC3\xA7\xC3\xA3o: grave URL/SC-P no arquivo de configura\xC3\xA7\xC3\xB5"
        "es.";
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->PageControl1->currentWidget(), f->TabSheet2);
    EXPECT_TRUE(f->lblAvisoDeConfiguracao->isVisible());
    EXPECT_EQ(f->lblAvisoDeConfiguracao->text().toStdString(), aviso);
    // Read whole in the window's fixed width, not cut off at its edge.
    const QLabel& rotulo = *f->lblAvisoDeConfiguracao;
    // A wrapped label is fully readable if it is at least as high as its text needs at the present
    // width; an unwrapped one if it is at least as wide as its size hint.
    EXPECT_TRUE(rotulo.wordWrap() ? rotulo.height() >= rotulo.heightForWidth(rotulo.width())
                                  : rotulo.width() >= rotulo.sizeHint().width())
        << rotulo.width() << "x" << rotulo.height() << ", needs " << rotulo.sizeHint().width() << " or "
        << rotulo.heightForWidth(rotulo.width());
    EXPECT_EQ(f->SystrayIcon->toolTip().toStdString(), "Virodized Ozure Z - Quorivel\n" + aviso);
    // Timer2 is what hides a set-up window. Only once it has fired, and the pending events have
    // been handled, does a window still on screen show that it decided not to hide.
    EXPECT_TRUE(esperarAte([&] { return !f->Timer2->isActive(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(f->Timer1->isActive());
    EXPECT_TRUE(f->SystrayIcon->isVisible());
    EXPECT_TRUE(dialogos.erros.empty() && dialogos.perguntas.empty());

    // A certificate saved: what is left is the address of the chosen environment...
    f->edtCertificado->setText("/c/empresa.pfx");
    // Saving works out the notice again at once, without a restart. With the certificate given,
    // both the request for it and the opening sentence about the program not being configured
    // disappear, leaving the address alone.
    f->btnSalvarConfiguracoes->click();
    EXPECT_EQ(f->lblAvisoDeConfiguracao->text().toStdString(),
              "Sem endere\xC3\xA7o do servi\xC3\xA7o para SC em Produ\xC3\xA7\xC3\xA3o: grave URL/SC-P no "
              "arquivo de configura\xC3\xA7\xC3\xB5"
              "es.");
    // ...and homologation, which has one, leaves nothing to fill in.
    f->rgWsAmbiente->Item(0)->click();
    // The click above only changes the selection; the notice is expected to go after this save.
    // With SC and homologation the address is found, so the label is hidden and the tooltip is
    // back to the bare name.
    f->btnSalvarConfiguracoes->click();
    EXPECT_FALSE(f->lblAvisoDeConfiguracao->isVisible());
    EXPECT_EQ(f->SystrayIcon->toolTip().toStdString(), "Virodized Ozure Z - Quorivel");
    // The streamed front() is evaluated only when the expectation fails, that is, when the list
    // has at least one entry.
    EXPECT_TRUE(dialogos.erros.empty()) << dialogos.erros.front();
}

TEST_F(JanelaPrincipal, ASetUpProgramHidesInTheTrayWithoutNotice) {
    Configurado();
    const auto f = criar();
    EXPECT_FALSE(f->lblAvisoDeConfiguracao->isVisible());
    EXPECT_EQ(f->PageControl1->currentIndex(), 0);
    // Shown on purpose, so that the hiding by the timer can be observed as a change.
    f->show();
    EXPECT_TRUE(esperarAte([&] { return !f->isVisible(); })) << "the 1 ms timer hides the window";
    EXPECT_EQ(f->SystrayIcon->toolTip().toStdString(), "Virodized Ozure Z - Quorivel");
}

// Hiding without a tray icon would leave the user no way to bring the window back, so both ways of
// hiding are tried here: the timer at the start and minimising.
TEST_F(JanelaPrincipal, WithoutANotificationAreaTheWindowIsNeverHidden) {
    const auto f = criar(false);
    f->show();
    EXPECT_TRUE(esperarAte([&] { return !f->Timer2->isActive(); }));
    EXPECT_TRUE(f->isVisible());
    f->setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    // For Qt a minimised window still counts as visible, so isVisible() tells plain minimising
    // from the hiding done when there is a tray.
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(f->isMinimized());
    EXPECT_TRUE(f->Timer1->isActive());
}

TEST_F(JanelaPrincipal, MinimisingHidesAndTheTrayRestoresInNormalState) {
    // A click (all a D-Bus tray sends), a double click, and the tray menu's "Mostrar".
    struct Case {
        const char* caso;
        std::function<void(TfrmPrincipal&)> restaurar;
    };
    // The tray's signals are emitted directly, so no real tray has to deliver a click. Action 0 of
    // the menu is Mostrar, as the menu's own test checks.
    const Case casos[] = {
        {"clique", [](TfrmPrincipal& f) { emit f.SystrayIcon->activated(QSystemTrayIcon::Trigger); }},
        {"duplo clique",
         [](TfrmPrincipal& f) { emit f.SystrayIcon->activated(QSystemTrayIcon::DoubleClick); }},
        {"menu Mostrar", [](TfrmPrincipal& f) { f.SystrayIcon->contextMenu()->actions().at(0)->trigger(); }},
    };
    Configurado();
    const auto f = criar();
    f->show();
    // The loop's first pass starts from a hidden window; were it still visible, the check after
    // the context click would fail for the wrong reason.
    ASSERT_TRUE(esperarAte([&] { return !f->isVisible(); }));
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // The second round proves that a restored window can be minimised and restored again, so
        // no state is left over from the first.
        for (int vez = 0; vez < 2; ++vez) {
            SCOPED_TRACE(vez);
            emit f->SystrayIcon->activated(QSystemTrayIcon::Context);
            EXPECT_FALSE(f->isVisible()) << "opening the menu does not restore";
            c.restaurar(*f);
            EXPECT_TRUE(f->isVisible());
            EXPECT_FALSE(f->isMinimized());
            // Only the two bits of interest are compared, because the state may also carry the
            // flag of an active window.
            EXPECT_EQ(f->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized), Qt::WindowNoState);

            // Minimising reaches the window as an event and the hiding follows from it, hence the
            // wait. It also puts the window back in the tray for the next round or case.
            f->setWindowState(Qt::WindowMinimized);
            EXPECT_TRUE(esperarAte([&] { return !f->isVisible(); }));
            EXPECT_TRUE(f->SystrayIcon->isVisible());
            EXPECT_TRUE(f->Timer1->isActive());
        }
    }
}

TEST_F(JanelaPrincipal, TheTrayMenuOffersMostrarAndSairAndSairAsksFirst) {
    struct Case {
        bool resposta;
        bool fecha;
    } casos[] = {{false, false}, {true, true}};
    Configurado();
    for (const auto& c : casos) {
        SCOPED_TRACE(c.resposta);
        // A new window for each case, since the accepted exit ends the previous one's monitoring.
        const auto f = criar();
        int fechamentos = 0;
        QObject::connect(f.get(), &TfrmPrincipal::FormularioFechado, [&] { ++fechamentos; });
        QMenu* menu = f->SystrayIcon->contextMenu();
        ASSERT_NE(menu, nullptr);
        std::vector<std::string> textos;
        for (const QAction* acao : menu->actions()) {
            textos.push_back(acao->text().toStdString());
        }
        ASSERT_EQ(textos, (std::vector<std::string>{"Mostrar", "Sair"}));
        f->show();
        // The exit is requested with the window already hidden, so the question must come up from
        // the tray as well, without restoring the window first.
        ASSERT_TRUE(esperarAte([&] { return !f->isVisible(); }));
        dialogos.perguntas.clear();
        // Exactly one answer is queued. If the window did not ask, the answer would remain and
        // TearDown would report it.
        dialogos.respostasDeConfirmacao = {c.resposta};
        menu->actions().at(1)->trigger();
        EXPECT_EQ(dialogos.perguntas, std::vector<std::string>{"Confirma sair do aplicativo?"});
        EXPECT_EQ(fechamentos, c.fecha ? 1 : 0);
        EXPECT_EQ(f->Timer1->isActive(), !c.fecha) << "monitoring goes on unless the program ends";
    }
}

TEST_F(JanelaPrincipal, ClosingAsksAndCancelKeepsTheProgramRunning) {
    struct Case {
        bool resposta;
        bool fecha;
    } casos[] = {{false, false}, {true, true}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.resposta);
        const auto f = criar();
        int fechamentos = 0;
        QObject::connect(f.get(), &TfrmPrincipal::FormularioFechado, [&] { ++fechamentos; });
        f->show();
        dialogos.perguntas.clear();
        dialogos.respostasDeConfirmacao = {c.resposta};
        // close() returns false when the window refuses the close event, which is how a "no" keeps
        // the program running.
        EXPECT_EQ(f->close(), c.fecha);
        EXPECT_EQ(dialogos.perguntas, std::vector<std::string>{"Confirma sair do aplicativo?"});
        EXPECT_EQ(fechamentos, c.fecha ? 1 : 0);
        EXPECT_EQ(f->isVisible(), !c.fecha);
        EXPECT_EQ(f->Timer1->isActive(), !c.fecha) << "monitoring goes on unless the program ends";
        // The flag stays at 1 in both cases, even after the accepted close has stopped Timer1, so
        // it does not tell whether the timer is running.
        EXPECT_EQ(f->FlagDeMonitoramento(), 1);
    }
}

TEST_F(JanelaPrincipal, TheLogKeepsTheNewestLineOnTopAndAtMost9999AfterAnAddition) {
    const auto f = criar();
    // Removes the lines written by the start, so that the 9999 additions below fill the log
    // exactly to its limit without dropping any.
    f->lbLog->clear();
    for (int i = 1; i <= 9999; ++i) {
        AcessoAoPrincipal::AdicionarLog(*f, "info", "linha " + std::to_string(i));
    }
    ASSERT_EQ(f->lbLog->count(), 9999);
    for (int i = 10000; i <= 10001; ++i) {
        AcessoAoPrincipal::AdicionarLog(*f, i % 2 == 0 ? "erro" : "info", "linha " + std::to_string(i));
        EXPECT_EQ(f->lbLog->count(), 9999);
        EXPECT_EQ(f->lbLog->texto(0).toStdString(),
                  std::string(i % 2 == 0 ? "(erro) " : "(info) ") + Agora + " - linha " + std::to_string(i));
    }
    EXPECT_EQ(f->lbLog->texto(9998).toStdString(), "(info) " + Agora + " - linha 3");
    const std::vector<std::string> linhas = linhasDoLog(*f);
    EXPECT_EQ(std::find(linhas.begin(), linhas.end(), "(info) " + Agora + " - linha 1"), linhas.end());
    EXPECT_EQ(std::find(linhas.begin(), linhas.end(), "(info) " + Agora + " - linha 2"), linhas.end());
}

// Here the start's own lines are left in and must go first, being the oldest. Of the 10000
// additions the newest 9999 remain, numbers 2 to 10000, so number 2 is on the bottom row.
TEST_F(JanelaPrincipal, TenThousandAdditionsAfterTheStartLeave9999Lines) {
    const auto f = criar();
    for (int i = 1; i <= 10000; ++i) {
        AcessoAoPrincipal::AdicionarLog(*f, "info", "adicao " + std::to_string(i));
    }
    EXPECT_EQ(f->lbLog->count(), 9999);
    EXPECT_EQ(f->lbLog->texto(0).toStdString(), "(info) " + Agora + " - adicao 10000");
    EXPECT_EQ(f->lbLog->texto(9998).toStdString(), "(info) " + Agora + " - adicao 2");
}

TEST_F(JanelaPrincipal, TheLogsSelectionStaysOnItsLineAsNewLinesComeOnTopAndTheScrollStays) {
    const auto f = criar();
    // No settings are written, so the short timer does not hide the window and the mouse and keys
    // reach the list. A hundred lines are more than fit at this size, which gives the scroll bar a
    // range to work with.
    f->resize(800, 600);
    f->show();
    for (int i = 1; i <= 100; ++i) {
        AcessoAoPrincipal::AdicionarLog(*f, "info", "linha " + std::to_string(i));
    }
    QTest::mouseClick(f->lbLog->viewport(), Qt::LeftButton, {}, QPoint(5, 2));
    EXPECT_EQ(f->lbLog->linhaSelecionada(), 0);
    QTest::keyClick(f->lbLog, Qt::Key_Down);
    ASSERT_EQ(f->lbLog->linhaSelecionada(), 1);
    EXPECT_EQ(f->lbLog->texto(1).toStdString(), "(info) " + Agora + " - linha 99");
    // Scrolled halfway down, away from the selection, so that a list that jumped to the top or to
    // the selected row on an addition would be noticed.
    f->lbLog->verticalScrollBar()->setValue(f->lbLog->verticalScrollBar()->maximum() / 2);
    const int rolagem = f->lbLog->verticalScrollBar()->value();
    ASSERT_GT(rolagem, 0);
    AcessoAoPrincipal::AdicionarLog(*f, "erro", "linha 101");
    EXPECT_EQ(f->lbLog->linhaSelecionada(), 2);
    EXPECT_EQ(f->lbLog->texto(f->lbLog->linhaSelecionada()).toStdString(), "(info) " + Agora + " - linha 99");
    EXPECT_EQ(f->lbLog->verticalScrollBar()->value(), rolagem);
    // Rendering into a pixmap makes the list paint itself with a selection and a scroll offset in
    // place.
    EXPECT_FALSE(f->lbLog->grab().isNull());
    for (int i = 102; i <= 10100; ++i) {
        AcessoAoPrincipal::AdicionarLog(*f, "info", "linha " + std::to_string(i));
    }
    EXPECT_EQ(f->lbLog->count(), 9999);
    EXPECT_EQ(f->lbLog->linhaSelecionada(), -1) << "its line left the log";
    f->lbLog->clear();
    EXPECT_EQ(f->lbLog->count(), 0);
    EXPECT_EQ(f->lbLog->verticalScrollBar()->maximum(), 0);
}

TEST_F(JanelaPrincipal, SavingAndReadingGivesBackEveryField) {
    // The key is fixed because the test compares the scrambled certificate password literally:
    // 5240 for R1 holds for this key only.
    DefinirChaveDeEmbaralhamentoDeSenha(ChaveSenhaPadrao);
    const auto f = criar();
    // Accents, spaces and symbols are used on purpose in this path, the proxy user and the proxy
    // password, to show that they survive being written and read back.
    f->edtCertificado->setText("/certs/empresa ção.pfx");
    f->edtArqBlocoX->setText("/pdv/envio/Z20160502.xml");
    f->rbtTipoOpenSSL->setChecked(true);
    f->rgWsAmbiente->DefinirItemIndex(0);
    f->cbUF->setEditText("SP");
    f->edtSenhaCertificado->setText("R1");
    f->edProxyHost->setText("proxy.local");
    f->edProxyPorta->setValue(3128);
    f->edProxyUser->setText("usuário");
    f->edProxySenha->setText("s3nh@ de prox¥ com espaço");
    f->edtPastaEnvio->setText("/srv/envio");
    f->edtPastaRetorno->setText("/srv/retorno");
    f->edtPastaBackup->setText("/srv/enviados");
    AcessoAoPrincipal::GravarConfiguracoes(*f);

    const std::string texto = TextoDoIni();
    // Searching with the line breaks included matches whole lines, so Porta=3128 would not be
    // satisfied by a longer number. The password is searched with its section header, because the
    // proxy section has a Senha key too.
    for (const char* trecho :
         {"\nTipo=OPENSSL\n", "\nWSAmbiente=H\n", "\nWSUF=SP\n", "[Certificado]\nSenha=5240\n",
          "\nPorta=3128\n", "\nCertificado=/certs/empresa ção.pfx\n"}) {
        EXPECT_NE(texto.find(trecho), std::string::npos) << trecho << "\n" << texto;
    }
    EXPECT_EQ(texto.find("s3nh@"), std::string::npos) << "the proxy password is not stored readable";
    EXPECT_EQ(ArquivoIni(ArquivoIniDoPrograma()).LerTexto("URL", "SC-H", ""), UrlSC) << "the table stays";

    // A second window reads the file from scratch, so what it shows can only have come from the
    // file and not from the first window's fields.
    const auto g = criar();
    EXPECT_EQ(g->edtCertificado->text(), "/certs/empresa ção.pfx");
    EXPECT_EQ(g->edtArqBlocoX->text(), "/pdv/envio/Z20160502.xml");
    EXPECT_FALSE(g->rbtTipoCapicom->isChecked());
    EXPECT_TRUE(g->rbtTipoOpenSSL->isChecked());
    EXPECT_EQ(g->rgWsAmbiente->ItemIndex(), 0);
    EXPECT_EQ(g->cbUF->currentText(), "SP");
    EXPECT_EQ(g->edtSenhaCertificado->text(), "R1");
    EXPECT_EQ(g->edProxyHost->text(), "proxy.local");
    EXPECT_EQ(g->edProxyPorta->value(), 3128);
    EXPECT_EQ(g->edProxyUser->text(), "usuário");
    EXPECT_EQ(g->edProxySenha->text(), "s3nh@ de prox¥ com espaço");
    EXPECT_EQ(g->edtPastaEnvio->text(), "/srv/envio");
    EXPECT_EQ(g->edtPastaRetorno->text(), "/srv/retorno");
    EXPECT_EQ(g->edtPastaBackup->text(), "/srv/enviados");
    EXPECT_EQ(g->edtURLServidor->text(), "") << "SP has no homologation service in the default table";
    // The saved folder is already in use by this start: monitoring is announced for /srv/envio and
    // not for the default outbox.
    EXPECT_EQ(linhasDoLog(*g).front(),
              "(info) " + Agora + " - Monitoramento da Pasta /srv/envio Iniciado Automaticamente!");

    // Saving the store mode and production back.
    g->rbtTipoCapicom->setChecked(true);
    g->rgWsAmbiente->DefinirItemIndex(1);
    g->edtSenhaCertificado->clear();
    AcessoAoPrincipal::GravarConfiguracoes(*g);
    const ArquivoIni ini(ArquivoIniDoPrograma());
    EXPECT_EQ(ini.LerTexto("CONFIG", "Tipo", ""), "CAPICOM");
    EXPECT_EQ(ini.LerTexto("CONFIG", "WSAmbiente", ""), "P");
    // Clearing the password writes an empty value and keeps the key. The default "?" tells the two
    // apart: it would be returned if the key were missing.
    EXPECT_TRUE(ini.ExisteChave("Certificado", "Senha"));
    EXPECT_EQ(ini.LerTexto("Certificado", "Senha", "?"), "");
}

TEST_F(JanelaPrincipal, ReadingFollowsTheOldFilesRules) {
    // Row 1: values are case sensitive, so openssl selects neither mode and p, not being P, gives
    // homologation. Row 2: a written address is taken as it is. Row 3: missing mode and
    // environment fall back to the store and production, an unknown state is kept, and a port that
    // is not a number becomes 0. Row 4: names of sections and keys match in any case.
    struct Case {
        std::string conteudo;
        bool capicom, openssl;
        int ambiente;
        QString uf;
        int porta;
        std::string url;
    } casos[] = {
        {"[CONFIG]\nTipo=openssl\nWSAmbiente=p\n", false, false, 0, "SC", 0, UrlSC},
        {"[CONFIG]\nTipo=OPENSSL\nWSAmbiente=H\nWSUF=RS\n[URL]\nRS-H=https://rs\n", false, true, 0, "RS", 0,
         "https://rs"},
        {"[CONFIG]\nWSUF=XX\n[Proxy]\nPorta=abc\n", true, false, 1, "XX", 0, ""},
        {"[config]\nwsambiente=P\nwsuf=SP\n[url]\nsp-p=https://sp\n[proxy]\nporta=8080\n", true, false, 1,
         "SP", 8080, "https://sp"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.conteudo);
        EscreverIni(c.conteudo);
        const auto f = criar();
        EXPECT_EQ(f->rbtTipoCapicom->isChecked(), c.capicom);
        EXPECT_EQ(f->rbtTipoOpenSSL->isChecked(), c.openssl);
        EXPECT_EQ(f->rgWsAmbiente->ItemIndex(), c.ambiente);
        EXPECT_EQ(f->cbUF->currentText(), c.uf);
        EXPECT_EQ(f->edProxyPorta->value(), c.porta);
        EXPECT_EQ(f->edtURLServidor->text().toStdString(), c.url);
        // Looking up the address of an unknown state must not add a key for it to the table.
        EXPECT_FALSE(ArquivoIni(ArquivoIniDoPrograma()).ExisteChave("URL", "XX-P"));
        EXPECT_TRUE(dialogos.erros.empty());
        if (!c.capicom && !c.openssl) {
            // Neither mode selected is saved as the PFX mode.
            AcessoAoPrincipal::GravarConfiguracoes(*f);
            EXPECT_EQ(ArquivoIni(ArquivoIniDoPrograma()).LerTexto("CONFIG", "Tipo", ""), "OPENSSL");
        }
    }
}

// Follows the URL field through SC-P, SC-H, XX-H, SC-H again and back to SC-P; only the SC-H steps
// have an address. The state is changed once by typing and once by picking from the list, as both
// ways must refresh the field.
TEST_F(JanelaPrincipal, ChangingStateOrEnvironmentPicksTheURLAtOnceAndSavesNothingElse) {
    const auto f = criar();
    EXPECT_EQ(f->edtURLServidor->text(), "");
    f->rgWsAmbiente->Item(0)->click();
    EXPECT_EQ(f->edtURLServidor->text().toStdString(), UrlSC);
    f->cbUF->setEditText("XX");
    EXPECT_EQ(f->edtURLServidor->text(), "");
    f->cbUF->setCurrentIndex(f->cbUF->findText("SC"));
    EXPECT_EQ(f->edtURLServidor->text().toStdString(), UrlSC);
    f->rgWsAmbiente->Item(1)->click();
    EXPECT_EQ(f->edtURLServidor->text(), "");
    const ArquivoIni ini(ArquivoIniDoPrograma());
    // The choices live in the window until the settings are saved. Had they been written on each
    // change, a user merely trying out an environment would alter the next start.
    EXPECT_FALSE(ini.ExisteChave("CONFIG", "WSUF"));
    EXPECT_FALSE(ini.ExisteChave("CONFIG", "WSAmbiente"));
    EXPECT_FALSE(ini.ExisteChave("URL", "XX-H"));
}

TEST_F(JanelaPrincipal, AnErrorDuringTheStartGoesToTheErrorBoxAndTheWindowGoesOn) {
    struct Case {
        // Each case breaks the start before the window is created: the first with an empty
        // scrambling key, the second with a program path inside a folder that does not exist,
        // where the settings file cannot be created.
        std::function<void(AmbienteDoPrograma&)> preparar;
        std::string inicioDaMensagem;
    } casos[] = {
        {[](AmbienteDoPrograma&) { DefinirChaveDeEmbaralhamentoDeSenha(""); },
         "A chave de embaralhamento das senhas está vazia"},
        {[](AmbienteDoPrograma&) {
             Plataforma::DefinirCaminhoDoExecutavel(
                 (std::filesystem::temp_directory_path() / "app_tests_nao_existe" / "VirodizedOzureZ")
                     .string());
         },
         "Não foi possível criar o arquivo"},
    };
    for (const auto& c : casos) {
        c.preparar(*this);
        // The list still holds the previous case's message, and exactly one is expected below.
        dialogos.erros.clear();
        const auto f = criar();
        ASSERT_EQ(dialogos.erros.size(), 1U);
        EXPECT_EQ(dialogos.erros[0].rfind(c.inicioDaMensagem, 0), 0U) << dialogos.erros[0];
        // The error interrupts the start right after its first log line, so monitoring is never
        // announced, the flag stays 0 and neither timer runs, yet the window itself exists and can
        // be used.
        EXPECT_EQ(linhasDoLog(*f),
                  std::vector<std::string>{"(info) " + Agora + " - Inicializando Aplicativo!"});
        EXPECT_EQ(f->FlagDeMonitoramento(), 0);
        EXPECT_FALSE(f->Timer1->isActive());
        EXPECT_FALSE(f->Timer2->isActive());
        // Undoes both preparations whichever case ran, so that the next one fails for its own
        // cause alone and the fixture finds its own program path again at the end.
        DefinirChaveDeEmbaralhamentoDeSenha(std::nullopt);
        Plataforma::DefinirCaminhoDoExecutavel((pasta / "VirodizedOzureZ").string());
    }
}

TEST_F(JanelaPrincipal, EnterMovesTheFocusLikeTabAndPressesAFocusedButton) {
    // Without a notification area the window is not hidden by the timer, which would take the
    // focus away in the middle of the test.
    const auto f = criar(false);
    f->show();
    f->activateWindow();
    // A widget has focus only while its window is active, so nothing below could be judged if the
    // activation did not happen.
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));
    // The fields are on the settings page, and a widget on a page that is not showing cannot take
    // the focus.
    f->PageControl1->setCurrentIndex(1);
    int cliques = 0;
    QObject::connect(f->btnSalvarConfiguracoes, &QPushButton::clicked, [&] { ++cliques; });
    // Both Enter keys are covered: Key_Return is the main one and Key_Enter the keypad's. From a
    // field the focus moves to the next in tab order with no click; on the button, Enter clicks
    // once and the focus stays.
    struct Case {
        QWidget* origem;
        Qt::Key tecla;
        QWidget* destino;
        int cliques;
    } casos[] = {
        {f->edtPastaEnvio, Qt::Key_Return, f->edtPastaRetorno, 0},
        {f->edtPastaRetorno, Qt::Key_Enter, f->edtPastaBackup, 0},
        {f->edProxyHost, Qt::Key_Return, f->edProxyPorta, 0},
        {f->edProxyPorta, Qt::Key_Return, f->edProxyUser, 0},
        {f->btnSalvarConfiguracoes, Qt::Key_Return, f->btnSalvarConfiguracoes, 1},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.origem->objectName().toStdString());
        cliques = 0;
        c.origem->setFocus();
        ASSERT_TRUE(esperarAte([&] { return c.origem->hasFocus(); }));
        // Sent to whichever widget holds the focus, as a real keystroke would be, and not straight
        // to the case's origin.
        QTest::keyClick(QApplication::focusWidget(), c.tecla);
        QCoreApplication::processEvents();
        EXPECT_TRUE(c.destino->hasFocus()) << QApplication::focusWidget()->objectName().toStdString();
        EXPECT_EQ(cliques, c.cliques);
    }
    // With the component switched off, the same key in the same field leaves the focus where it
    // is, which shows that the moves above come from it and not from Qt's own handling.
    f->DUZeEnterTab1->EnterAsTab = false;
    f->edtPastaEnvio->setFocus();
    QTest::keyClick(f->edtPastaEnvio, Qt::Key_Return);
    EXPECT_TRUE(f->edtPastaEnvio->hasFocus());
}
} // namespace

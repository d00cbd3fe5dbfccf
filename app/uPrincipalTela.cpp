// The controls of the main window, their settings and layout, and the wiring of their events.

#include "ComboDeModulos.h"
#include "DUZeEnterTab.h"
#include "EstiloSenha.h"
#include "IconeDoAplicativo.h"
#include "ListaDeLog.h"
#include "TRadioGroup.h"
#include "uPrincipal.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <array>

namespace {
// The parent goes last, after the forwarded arguments, as Qt widget constructors expect:
// criar<QLabel>(pai, nome, texto) becomes new QLabel(texto, pai). The parent then owns the
// control, so callers keep plain pointers and delete nothing. With a null parent the caller must
// hand the control to an owner itself, as the two tab pages do through addTab.
template <class Controle, class... Argumentos>
Controle* criar(QWidget* pai, const char* nome, Argumentos&&... argumentos) {
    auto* controle = new Controle(std::forward<Argumentos>(argumentos)..., pai);
    controle->setObjectName(QString::fromLatin1(nome));
    return controle;
}

// The field has to exist before its label, because the label keeps a pointer to it as its buddy.
// That is why each field in this file is created before the call that labels it.
QLabel* rotulo(QWidget* pai, const char* nome, const QString& texto, QWidget* dono) {
    auto* r = criar<QLabel>(pai, nome, texto);
    r->setBuddy(dono);
    return r;
}

// Changes a copy of the control's own palette and sets it back, so the other colours stay as they
// were. Given without a colour group, the blue applies to the active, inactive and disabled states
// alike.
void textoAzul(QWidget* controle) {
    QPalette paleta = controle->palette();
    paleta.setColor(QPalette::Text, Qt::blue);
    controle->setPalette(paleta);
}

// Without wrapping, each line of the text stays on one line of the panel, and a long one is
// reached with the horizontal scroll bar.
QPlainTextEdit* painelSomenteLeitura(QWidget* pai, const char* nome) {
    auto* painel = criar<QPlainTextEdit>(pai, nome);
    painel->setReadOnly(true);
    painel->setLineWrapMode(QPlainTextEdit::NoWrap);
    painel->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    painel->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    textoAzul(painel);
    return painel;
}

// A row of the settings grid: the field's label, the field over three columns and its "..." button.
QPushButton* linhaComBusca(QGridLayout* grade, int linha, QWidget* campo, const char* nomeDoBotao,
                           const char* nomeDoRotulo, const QString& texto) {
    // The label and the button take the field's parent, so the field must already have been
    // created inside its page. The row fills columns 0 to 4: label in 0, field in 1 to 3, button
    // in 4.
    QWidget* pai = campo->parentWidget();
    auto* botao = criar<QPushButton>(pai, nomeDoBotao, QStringLiteral("..."));
    botao->setMaximumWidth(40);
    grade->addWidget(rotulo(pai, nomeDoRotulo, texto, campo), linha, 0);
    grade->addWidget(campo, linha, 1, 1, 3);
    grade->addWidget(botao, linha, 4);
    return botao;
}

// setStyle does not take ownership: the caller must keep the style alive for as long as the field
// uses it.
QLineEdit* campoDeSenha(QWidget* pai, const char* nome, QStyle* estilo) {
    auto* campo = criar<QLineEdit>(pai, nome);
    campo->setEchoMode(QLineEdit::Password);
    campo->setStyle(estilo);
    return campo;
}
} // namespace

// Builds the controls but connects none of the handlers that LigarEventos wires. It has to run
// before LigarEventos, which uses the pointers filled here, and defaults set along the way
// therefore do not run those handlers.
void TfrmPrincipal::CriarControles() {
    setObjectName(QStringLiteral("frmPrincipal"));
    setWindowTitle(QStringLiteral("Bloco X - Dovezovov"));
    setWindowIcon(IconeDoAplicativo());
    setFixedSize(819, 484);
    // Relies on the fixed size set just above, since rect() gives the window's own centre. On an
    // available area of 1920 by 1080 at the origin, the centres are (959, 539) and (409, 241), so
    // the window moves to (550, 298). With no screen it stays where the system puts it.
    if (const QScreen* tela = screen(); tela != nullptr) {
        move(tela->availableGeometry().center() - rect().center());
    }

    auto* layout = new QVBoxLayout(this);
    // While hidden, the notice takes no room in the layout. Once shown, its height comes out of
    // the tabs, because the window cannot grow.
    lblAvisoDeConfiguracao = criar<QLabel>(this, "lblAvisoDeConfiguracao");
    lblAvisoDeConfiguracao->setStyleSheet(QStringLiteral("QLabel { color: #8a1f11; font-weight: bold; }"));
    // The window's width is fixed and the notice may be longer: it wraps, never cut off.
    lblAvisoDeConfiguracao->setWordWrap(true);
    lblAvisoDeConfiguracao->setVisible(false);
    layout->addWidget(lblAvisoDeConfiguracao);
    PageControl1 = criar<QTabWidget>(this, "PageControl1");
    layout->addWidget(PageControl1);
    // Both page builders add their page to PageControl1, so it must exist by now. The order of the
    // calls is the order of the tabs, and index 0 below is the transmission page.
    CriarPaginaTransmissao();
    CriarPaginaConfiguracoes();
    PageControl1->setCurrentIndex(0);

    DUZeEnterTab1 = new TDUZeEnterTab(this);
    DUZeEnterTab1->setObjectName(QStringLiteral("DUZeEnterTab1"));
    DUZeEnterTab1->EnterAsTab = true;
    DUZeEnterTab1->Monitorar(this);

    // Only the interval is set here; the timer is not started. It repeats, so Timer1Timer stops it
    // during a cycle and starts it again afterwards. PlanejarOlhada derives its margin from this
    // interval: at 1000 ms a twentieth is 50 ms.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    // Fires once per start, about a millisecond later, when control is back in the event loop.
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(1);
    Timer2->setSingleShot(true);

    SystrayIcon = new QSystemTrayIcon(IconeDoAplicativo(), this);
    SystrayIcon->setObjectName(QStringLiteral("SystrayIcon"));
    SystrayIcon->setToolTip(QStringLiteral("Virodized Ozure Z - Quorivel"));
    // setContextMenu does not take ownership of the menu, so the window is made its parent and
    // deletes it.
    menuDaBandeja = new QMenu(this);
    acaoMostrar = menuDaBandeja->addAction(QStringLiteral("Mostrar"));
    acaoSair = menuDaBandeja->addAction(QStringLiteral("Sair"));
    SystrayIcon->setContextMenu(menuDaBandeja);

    OpenDialog1.titulo = "Abrir arquivo de Certificado";
    OpenDialog1.extensaoPadrao = ".pfx";
    // Descriptions and patterns alternate between the bars, and a semicolon separates patterns of
    // one entry. An entry added here needs both halves, or the pairs after it shift.
    OpenDialog1.filtro =
        "Arquivos de certificado|*.pfx;*.p12|Arquivos XML|*.xml|Arquivos TXT|*.txt|Todos os arquivos|*.*";
    OpenDialog1.manterPastaAtual = true;
    OpenDialog1.redimensionavel = true;
    OpenDialog1.visaoDetalhada = true;
    SaveDialog1 = ConfiguracaoDialogoArquivo{};
}

void TfrmPrincipal::CriarPaginaTransmissao() {
    // Created without a parent because addTab gives the page to the tab control, which owns it
    // from then on.
    TabSheet1 = criar<QWidget>(nullptr, "TabSheet1");
    PageControl1->addTab(TabSheet1, QStringLiteral("Transmissão"));
    auto* pagina = new QVBoxLayout(TabSheet1);

    // EsperarPelaTrava fills and shows this label while another process holds the outbox, and
    // EncerrarEspera hides it again. It wraps because its text is built from a folder path and may
    // be longer than the fixed width.
    lblMonitorOcupado = criar<QLabel>(TabSheet1, "lblMonitorOcupado");
    lblMonitorOcupado->setStyleSheet(QStringLiteral("QLabel { color: #8a1f11; font-weight: bold; }"));
    lblMonitorOcupado->setWordWrap(true);
    lblMonitorOcupado->setVisible(false);
    pagina->addWidget(lblMonitorOcupado);
    lbLog = criar<TListaDeLog>(TabSheet1, "lbLog");
    // The stretch of 3 here against 2 for the two panels below shares the spare height: about
    // three fifths go to the log.
    pagina->addWidget(lbLog, 3);
    // For support: the selected line, or the whole log (oldest first, as a file reads), to paste.
    lbLog->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copiar = new QAction(QStringLiteral("Copiar"), lbLog);
    copiar->setObjectName(QStringLiteral("acaoCopiarLog"));
    // The list is captured by value and is also the connection's context, so the connection ends
    // when the list is destroyed.
    QObject::connect(copiar, &QAction::triggered, lbLog, [lista = lbLog] {
        // A negative line means that nothing is selected; the clipboard then keeps what it had.
        if (const int linha = lista->linhaSelecionada(); linha >= 0) {
            QGuiApplication::clipboard()->setText(lista->texto(linha));
        }
    });
    auto* copiarTudo = new QAction(QStringLiteral("Copiar tudo"), lbLog);
    copiarTudo->setObjectName(QStringLiteral("acaoCopiarTodoOLog"));
    QObject::connect(copiarTudo, &QAction::triggered, lbLog, [lista = lbLog] {
        QStringList linhas;
        // Walks from the last row up to row 0 to put the oldest entry first: with three rows it
        // takes 2, 1, 0.
        for (int i = lista->count() - 1; i >= 0; --i) {
            linhas.append(lista->texto(i));
        }
        // The final line break ends the last line as in a text file. An empty log therefore copies
        // a single line break.
        QGuiApplication::clipboard()->setText(linhas.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    });
    lbLog->addActions({copiar, copiarTudo});

    auto* paineis = new QHBoxLayout;
    memArqAssinado = painelSomenteLeitura(TabSheet1, "memArqAssinado");
    memArqRetorno = painelSomenteLeitura(TabSheet1, "memArqRetorno");
    paineis->addWidget(memArqAssinado);
    paineis->addWidget(memArqRetorno);
    pagina->addLayout(paineis, 2);

    // The single steps of the monitor cycle, kept on the page but not shown.
    auto* arquivo = new QHBoxLayout;
    // Still in use although hidden: MostrarArquivo writes the path of the current file here.
    edtArqBlocoX = criar<QLineEdit>(TabSheet1, "edtArqBlocoX");
    textoAzul(edtArqBlocoX);
    lblArqBlocoX = rotulo(TabSheet1, "lblArqBlocoX", QStringLiteral("Arquivo a ser assinado"), edtArqBlocoX);
    btnBuscarArquivo = criar<QPushButton>(TabSheet1, "btnBuscarArquivo", QStringLiteral("..."));
    btnCriarAssinatura =
        criar<QPushButton>(TabSheet1, "btnCriarAssinatura", QStringLiteral("Criar Assinatura"));
    btnSalvarArquivo = criar<QPushButton>(TabSheet1, "btnSalvarArquivo", QStringLiteral("Salvar Arquivo"));
    btnTransmitir = criar<QPushButton>(TabSheet1, "btnTransmitir", QStringLiteral("Transmitir"));
    btnValidar = criar<QPushButton>(TabSheet1, "btnValidar", QStringLiteral("Validar"));
    // The list type is spelled out because the controls have different pointer types, from which
    // no common one could be deduced. Hidden controls take no room in the row.
    for (QWidget* oculto :
         std::initializer_list<QWidget*>{lblArqBlocoX, edtArqBlocoX, btnBuscarArquivo, btnCriarAssinatura,
                                         btnSalvarArquivo, btnTransmitir, btnValidar}) {
        arquivo->addWidget(oculto);
        oculto->setVisible(false);
    }
    pagina->addLayout(arquivo);

    auto* rodape = new QHBoxLayout;
    btnIniciarTimer =
        criar<QPushButton>(TabSheet1, "btnIniciarTimer", QStringLiteral("Iniciar Monitoramento da Pasta"));
    btnIniciarTimer->setVisible(false);
    // Matches the caption given to the button above: PararMonitoramento sets the same pair, the
    // "Iniciar" text and flag 0. Change them together.
    DefinirFlagDeMonitoramento(0);
    // Hidden, yet it holds the last listing shown: MostrarDiretorio compares new names with these
    // items to decide whether to refill it.
    LBDiretorio = criar<QListWidget>(TabSheet1, "LBDiretorio");
    LBDiretorio->setVisible(false);
    btnConsultar = criar<QPushButton>(TabSheet1, "btnConsultar", QStringLiteral("Consultar"));
    rodape->addWidget(btnIniciarTimer);
    rodape->addWidget(LBDiretorio);
    rodape->addStretch();
    rodape->addWidget(btnConsultar);
    pagina->addLayout(rodape);
}

// The three field builders share one grid and must agree on its rows: the certificate takes 0 to
// 3, the folders start at 4 and return 7, and the service uses 7 and 8. A row added to the
// certificate block means raising the 4 passed below.
void TfrmPrincipal::CriarPaginaConfiguracoes() {
    TabSheet2 = criar<QWidget>(nullptr, "TabSheet2");
    PageControl1->addTab(TabSheet2, QStringLiteral("Configurações"));
    auto* pagina = new QVBoxLayout(TabSheet2);
    auto* grade = new QGridLayout;
    pagina->addLayout(grade);
    // One style serves both password fields. As setStyle leaves ownership with the caller, the
    // window is made its parent, which keeps it alive while the page is in use.
    auto* estiloSenha = new EstiloSenha;
    estiloSenha->setParent(this);

    CriarCamposDoCertificado(grade, estiloSenha);
    const int linha = CriarCamposDasPastas(grade, 4);
    CriarCamposDoServico(grade, linha);
    pagina->addWidget(CriarGrupoDoProxy(estiloSenha));

    auto* rodape = new QHBoxLayout;
    cbIniciarAuto =
        criar<QCheckBox>(TabSheet2, "cbIniciarAuto", QStringLiteral("Iniciar Timer Automaticamente"));
    cbIniciarAuto->setVisible(false);
    btnSalvarConfiguracoes =
        criar<QPushButton>(TabSheet2, "btnSalvarConfiguracoes", QStringLiteral("Salvar Configuração"));
    rodape->addWidget(cbIniciarAuto);
    rodape->addStretch();
    rodape->addWidget(btnSalvarConfiguracoes);
    pagina->addStretch();
    pagina->addLayout(rodape);
}

// Rows 0 to 3: the certificate, its password and kind, the token module and the server's CAs.
void TfrmPrincipal::CriarCamposDoCertificado(QGridLayout* grade, QStyle* estiloSenha) {
    edtCertificado = criar<QLineEdit>(TabSheet2, "edtCertificado");
    // Stops typing only; code can still set the text. AplicarConfiguracoes and Certificado() read
    // the certificate from here.
    edtCertificado->setReadOnly(true);
    btnBuscarCertificado = linhaComBusca(grade, 0, edtCertificado, "btnBuscarCertificado", "lblCertificado",
                                         QStringLiteral("Certificado"));

    edtSenhaCertificado = campoDeSenha(TabSheet2, "edtSenhaCertificado", estiloSenha);
    grade->addWidget(rotulo(TabSheet2, "lblSenhaCertificado", QStringLiteral("Senha"), edtSenhaCertificado),
                     1, 0);
    grade->addWidget(edtSenhaCertificado, 1, 1);
    // The two radio buttons exclude each other because they share TabSheet2 as parent; another one
    // created directly on that page would join them. AplicarConfiguracoes reads only this button
    // and takes unchecked as the other kind.
    rbtTipoCapicom =
        criar<QRadioButton>(TabSheet2, "rbtTipoCapicom", QStringLiteral("Certificao Instaldo no Windows"));
    rbtTipoCapicom->setChecked(true);
    rbtTipoOpenSSL = criar<QRadioButton>(TabSheet2, "rbtTipoOpenSSL", QStringLiteral("Arquivo *.pfx"));
    grade->addWidget(rbtTipoCapicom, 1, 2);
    grade->addWidget(rbtTipoOpenSSL, 1, 3);

    cbModuloPKCS11 = criar<ComboDeModulos>(TabSheet2, "cbModuloPKCS11");
    // The module list is not filled here: that is left to this hook, which goes through Protegido
    // like the handlers in LigarEventos.
    cbModuloPKCS11->AntesDeAbrir = [this] { Protegido([this] { PreencherModulosPKCS11(); }); };
    btnBuscarModuloPKCS11 = linhaComBusca(grade, 2, cbModuloPKCS11, "btnBuscarModuloPKCS11",
                                          "lblModuloPKCS11", QStringLiteral("Módulo PKCS#11"));
    // AplicarConfiguracoes takes the CA file from the settings file and not from this field, so
    // text entered here does not reach the component by itself.
    edtArquivoCA = criar<QLineEdit>(TabSheet2, "edtArquivoCA");
    edtArquivoCA->setClearButtonEnabled(true);
    btnBuscarArquivoCA = linhaComBusca(grade, 3, edtArquivoCA, "btnBuscarArquivoCA", "lblArquivoCA",
                                       QStringLiteral("ACs do servidor (PEM)"));
}

// The outbox, return and backup folders, one row each from the given one; returns the next row.
int TfrmPrincipal::CriarCamposDasPastas(QGridLayout* grade, int linha) {
    // Holds the address of the member pointer, not its value, because the fields do not exist yet:
    // the loop creates each one and stores it in the member through campo.
    struct Pasta {
        QLineEdit** campo;
        const char* nome;
        const char* nomeDoRotulo;
        const char* texto;
    };
    // The order here is the order of the rows. The array size, the row returned and the rows of
    // the service fields all follow from the number of entries.
    const std::array<Pasta, 3> pastas = {{
        {&edtPastaEnvio, "edtPastaEnvio", "lblPastaEnvio", "Pasta Envio"},
        {&edtPastaRetorno, "edtPastaRetorno", "lblPastaRetorno", "Pasta Retorno"},
        {&edtPastaBackup, "edtPastaBackup", "lblPastaBackup", "Pasta Backup dos Arquivos Enviados"},
    }};
    for (const auto& p : pastas) {
        *p.campo = criar<QLineEdit>(TabSheet2, p.nome);
        grade->addWidget(rotulo(TabSheet2, p.nomeDoRotulo, QString::fromUtf8(p.texto), *p.campo), linha, 0);
        grade->addWidget(*p.campo, linha, 1, 1, 4);
        ++linha;
    }
    // Starting at 4, the three folders use rows 4, 5 and 6, and 7 is returned.
    return linha;
}

// The web service's state and environment on the given row, the hidden server URL below them.
void TfrmPrincipal::CriarCamposDoServico(QGridLayout* grade, int linha) {
    cbUF = criar<QComboBox>(TabSheet2, "cbUF");
    // A state can also be typed. With NoInsert the typed text is not added to the list but is
    // still the current text, so AplicarConfiguracoes may receive a value that is not among the
    // items.
    cbUF->setEditable(true);
    cbUF->setInsertPolicy(QComboBox::NoInsert);
    cbUF->addItems({"AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT", "PA",
                    "PB", "PE", "PI", "PR", "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"});
    // Looked up by text so that the default survives a change in the list; it is now at index 23.
    // If "SC" were removed, findText would give -1 and nothing would be selected.
    cbUF->setCurrentIndex(cbUF->findText(QStringLiteral("SC")));
    grade->addWidget(rotulo(TabSheet2, "lblUF", QStringLiteral("Web Service"), cbUF), linha, 0);
    grade->addWidget(cbUF, linha, 1);
    rgWsAmbiente = new TRadioGroup(QStringLiteral("Ambiente"),
                                   {QStringLiteral("Homologação"), QStringLiteral("Produção")}, 2, TabSheet2);
    rgWsAmbiente->setObjectName(QStringLiteral("rgWsAmbiente"));
    // Position 0 is "Homologação", so a new window starts outside production. The positions follow
    // the order of the texts above, and reordering them would change this default.
    rgWsAmbiente->DefinirItemIndex(0);
    grade->addWidget(rgWsAmbiente, linha, 2, 1, 3);
    ++linha;

    // The field stays hidden, but URLServidor() still reads its text.
    edtURLServidor = criar<QLineEdit>(TabSheet2, "edtURLServidor");
    lblURLServidor = rotulo(TabSheet2, "lblURLServidor", QStringLiteral("URL Servidor"), edtURLServidor);
    grade->addWidget(lblURLServidor, linha, 0);
    grade->addWidget(edtURLServidor, linha, 1, 1, 4);
    lblURLServidor->setVisible(false);
    edtURLServidor->setVisible(false);
}

// Builds the group in a grid of its own and returns it for the caller to place. The fields are
// children of the group, so they are shown, hidden and disabled with it.
QGroupBox* TfrmPrincipal::CriarGrupoDoProxy(QStyle* estiloSenha) {
    gbProxy = criar<QGroupBox>(TabSheet2, "gbProxy", QStringLiteral("Proxy"));
    auto* proxy = new QGridLayout(gbProxy);
    edProxyHost = criar<QLineEdit>(gbProxy, "edProxyHost");
    edProxyPorta = criar<QSpinBox>(gbProxy, "edProxyPorta");
    // A spin box stops at 99 unless told otherwise, so without this a port such as 8080 would be
    // cut to 99.
    edProxyPorta->setRange(0, 999999);
    edProxyUser = criar<QLineEdit>(gbProxy, "edProxyUser");
    edProxySenha = campoDeSenha(gbProxy, "edProxySenha", estiloSenha);
    proxy->addWidget(rotulo(gbProxy, "lblProxyHost", QStringLiteral("Host"), edProxyHost), 0, 0);
    proxy->addWidget(edProxyHost, 0, 1);
    proxy->addWidget(rotulo(gbProxy, "lblProxyPorta", QStringLiteral("Porta"), edProxyPorta), 0, 2);
    proxy->addWidget(edProxyPorta, 0, 3);
    proxy->addWidget(rotulo(gbProxy, "lblProxyUser", QStringLiteral("Usuario"), edProxyUser), 1, 0);
    proxy->addWidget(edProxyUser, 1, 1);
    proxy->addWidget(rotulo(gbProxy, "lblProxySenha", QStringLiteral("Senha"), edProxySenha), 1, 2);
    proxy->addWidget(edProxySenha, 1, 3);
    return gbProxy;
}

// Call it once, after CriarControles: a second call would connect the handlers again and run them
// twice per event. Each handler here is called through Protegido, and a new one should be too. The
// window is the context of the connections, so they end with it.
void TfrmPrincipal::LigarEventos() {
    connect(Timer1, &QTimer::timeout, this, [this] { Protegido([this] { Timer1Timer(); }); });
    connect(Timer2, &QTimer::timeout, this, [this] { Protegido([this] { Timer2Timer(); }); });
    connect(SystrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason motivo) {
        // Desktops with the D-Bus tray send a click as Trigger and never a double click.
        if (motivo == QSystemTrayIcon::DoubleClick || motivo == QSystemTrayIcon::Trigger) {
            Protegido([this] { SystrayIconDblClick(); });
        }
    });
    connect(acaoMostrar, &QAction::triggered, this, [this] { Protegido([this] { SystrayIconDblClick(); }); });
    // Through close(), so the exit is confirmed as from the window's own close button.
    connect(acaoSair, &QAction::triggered, this, [this] { Protegido([this] { close(); }); });
    // Follows the text itself, typed or picked, so cbUFChange can run while a state is only half
    // typed.
    connect(cbUF, &QComboBox::editTextChanged, this, [this] { Protegido([this] { cbUFChange(); }); });
    connect(rgWsAmbiente, &TRadioGroup::Click, this, [this] { Protegido([this] { rgWsAmbienteClick(); }); });

    struct Comando {
        QPushButton* botao;
        void (TfrmPrincipal::*acao)();
    };
    // The size must match the entries: a missing one would leave a null button and handler at the
    // end of the array, while one too many does not compile.
    const std::array<Comando, 9> comandos = {{
        {btnBuscarCertificado, &TfrmPrincipal::btnBuscarCertificadoClick},
        {btnBuscarArquivo, &TfrmPrincipal::btnBuscarArquivoClick},
        {btnCriarAssinatura, &TfrmPrincipal::btnCriarAssinaturaClick},
        {btnSalvarArquivo, &TfrmPrincipal::btnSalvarArquivoClick},
        {btnTransmitir, &TfrmPrincipal::btnTransmitirClick},
        {btnValidar, &TfrmPrincipal::btnValidarClick},
        {btnConsultar, &TfrmPrincipal::btnConsultarClick},
        {btnIniciarTimer, &TfrmPrincipal::btnIniciarTimerClick},
        {btnSalvarConfiguracoes, &TfrmPrincipal::btnSalvarConfiguracoesClick},
    }};
    for (const auto& c : comandos) {
        // The handler is copied into the lambda because the table is local and is gone by the time
        // a button is clicked.
        connect(c.botao, &QPushButton::clicked, this,
                [this, acao = c.acao] { Protegido([this, acao] { (this->*acao)(); }); });
    }
    // The activated signal comes only from a choice made by the user, so filling the list or
    // selecting an item from code does not run the handler.
    connect(cbModuloPKCS11, &QComboBox::activated, this,
            [this] { Protegido([this] { cbModuloPKCS11Change(); }); });
    connect(btnBuscarModuloPKCS11, &QPushButton::clicked, this,
            [this] { Protegido([this] { btnBuscarModuloPKCS11Click(); }); });
    connect(btnBuscarArquivoCA, &QPushButton::clicked, this,
            [this] { Protegido([this] { btnBuscarArquivoCAClick(); }); });
    // Runs when Return is pressed or the field loses focus, not at each key, so a half-typed path
    // is not handled. The clear button only empties the text; the handler follows when editing
    // ends.
    connect(edtArquivoCA, &QLineEdit::editingFinished, this,
            [this] { Protegido([this] { edtArquivoCAChange(); }); });
}

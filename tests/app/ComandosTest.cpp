// The manual commands of the window, clicked on the real window (offscreen) with scripted
// dialogs; signing with the test PKI's PFX and the requests against the local reception service
// over HTTPS.
#include "AcessoAoPrincipal.h"
#include "AmbienteDeTeste.h"
#include "ApoioTransporte.h"
#include "ArquivoIni.h"
#include "ArquivosDeTeste.h"
#include "DUZeDFeUtil.h"
#include "DialogosDoRepositorio.h"
#include "DocumentoBlocoX.h"
#include "EsperarAte.h"
#include "ListaDeLog.h"
#include "Processo.h"
#include "TextoGrandeDoPainel.h"
#include "TokensDeTeste.h"
#include "VIDiZadodO.h"
#include "uPrincipal.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {
namespace fs = std::filesystem;

QString qt(const std::string& texto) {
    return QString::fromStdString(texto);
}

// The widget gives line breaks as LF; converting them to CR LF makes the text comparable, byte for
// byte, with saved files and with what the service received.
std::string Painel(const QPlainTextEdit* painel) {
    return NormalizarQuebrasCrLf(painel->toPlainText().toStdString());
}

void Gravar(const std::string& caminho, const std::string& conteudo) {
    std::ofstream f(caminho, std::ios::binary);
    f << conteudo;
}

// What xmlsec1 says of a signed document, trusting the test CA.
std::pair<int, std::string> VerificarComXmlsec1(const std::string& documento, const PastaTemporaria& pasta) {
    // The same file name is reused, so a later call in the same folder replaces the document
    // checked before. It also means the folder is no longer empty after a check.
    Gravar(pasta.Em("verificar.xml"), documento);
    std::string saida;
    const int status = ExecutarPrograma(
        {"xmlsec1", "--verify", "--trusted-pem", Pki("ca.pem"), pasta.Em("verificar.xml")}, saida);
    return {status, saida};
}

// Points TMPDIR at a folder for the life of the object.
class PastaTemporariaDoSistema {
public:
    explicit PastaTemporariaDoSistema(const fs::path& pasta) {
        // The value is copied into a string because the pointer from getenv may stop being valid
        // once setenv changes the variable.
        if (const char* valor = std::getenv("TMPDIR")) {
            anterior = valor;
        }
        fs::create_directories(pasta);
        setenv("TMPDIR", pasta.c_str(), 1);
    }
    // The two cases are kept apart so that a variable that did not exist is absent again, not
    // present and empty.
    ~PastaTemporariaDoSistema() {
        if (anterior) {
            setenv("TMPDIR", anterior->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
    PastaTemporariaDoSistema(const PastaTemporariaDoSistema&) = delete;
    PastaTemporariaDoSistema& operator=(const PastaTemporariaDoSistema&) = delete;
    PastaTemporariaDoSistema(PastaTemporariaDoSistema&&) = delete;
    PastaTemporariaDoSistema& operator=(PastaTemporariaDoSistema&&) = delete;

private:
    std::optional<std::string> anterior;
};

// The files of a folder this process holds open, unnamed ones included: what /proc/self/fd says.
int ArquivosAbertosEm(const fs::path& pasta) {
    int abertos = 0;
    for (const auto& entrada : fs::directory_iterator("/proc/self/fd")) {
        // A descriptor whose link cannot be read is skipped through the error code instead of
        // ending the test with an exception.
        std::error_code erro;
        const std::string alvo = fs::read_symlink(entrada.path(), erro).string();
        // A file without a name still has a link target that begins with its folder, so it is
        // counted. The added "/" keeps a sibling such as "tmp2" from matching "tmp".
        if (!erro && alvo.starts_with(pasta.string() + "/")) {
            ++abertos;
        }
    }
    return abertos;
}

// What a pane shows of a kept document: its first part, a line break and the notice. Returns
// the number of bytes shown, or -1 when the pane does not end in the notice for `bytes`.
long ExibidosDoDocumento(const std::string& painel, std::size_t bytes) {
    const std::string inicio =
        "\r\n[... documento com " + std::to_string(bytes) + " bytes; exibidos os primeiros ";
    // Searched from the end, because the notice comes after the shown part and the document's own
    // text could contain similar words.
    const std::size_t onde = painel.rfind(inicio);
    if (onde == std::string::npos || !painel.ends_with("]")) {
        return -1;
    }
    // Takes what lies between the notice's fixed text and the closing "]", which the extra -1
    // leaves out.
    const std::string exibidos =
        painel.substr(onde + inicio.size(), painel.size() - 1 - onde - inicio.size());
    // The number in the notice must equal the bytes that really precede it. With "abc" shown, the
    // notice starts at position 3 and must say 3, and the result is 3; a notice that says 4 gives
    // -1.
    return exibidos == std::to_string(onde) ? static_cast<long>(onde) : -1;
}

// The scripted answers, and something the test does while a dialog is "open": the moment a
// real dialog would be running its nested event loop.
class DialogosComAcao : public DialogosRoteirizados {
public:
    // Runs at the start of each box overridden here, before the box is recorded and before its
    // scripted answer is taken, so it sees the state the command had when the box opened. Error
    // boxes are not overridden and do not run it.
    std::function<void()> aoAbrir;

    bool confirmar(const std::string& pergunta) override {
        abrir();
        return DialogosRoteirizados::confirmar(pergunta);
    }
    void mensagem(const std::string& titulo, const std::string& texto, Tipo tipo) override {
        abrir();
        DialogosRoteirizados::mensagem(titulo, texto, tipo);
    }
    void avisar(const std::string& texto) override {
        abrir();
        DialogosRoteirizados::avisar(texto);
    }
    std::optional<std::string> pedirTexto(const std::string& titulo, const std::string& rotulo,
                                          const std::string& inicial) override {
        abrir();
        // The base class ignores the initial text of the field, so it is recorded here along with
        // the title and label.
        titulosDePedido.push_back(titulo + "|" + rotulo + "|" + inicial);
        return DialogosRoteirizados::pedirTexto(titulo, rotulo, inicial);
    }
    std::optional<std::string> abrirArquivo(const ConfiguracaoDialogoArquivo& c) override {
        abrir();
        return DialogosRoteirizados::abrirArquivo(c);
    }
    std::optional<std::string> salvarArquivo(const ConfiguracaoDialogoArquivo& c) override {
        abrir();
        return DialogosRoteirizados::salvarArquivo(c);
    }

    std::vector<std::string> titulosDePedido;

private:
    void abrir() const {
        if (aoAbrir) {
            aoAbrir();
        }
    }
};

// The window set up for the PFX in file mode, homologation in "SC" pointing at the local
// service, folders under the test's own folder; the password saved, as a user would have.
class Comandos : public AmbienteDoPrograma {
protected:
    // The settings are on disk before the window is created, so it starts from them. The password
    // is not part of that text: it goes through the window's field and is stored by the window's
    // own saving code. The sample documents are copied into the test's folder, where tests refer
    // to them by short names.
    void SetUp() override {
        AmbienteDoPrograma::SetUp();
        envio = (pasta / "envio").string();
        retorno = (pasta / "retorno").string();
        backup = (pasta / "backup").string();
        EscreverIni("[CONFIG]\nCertificado=" + Pki("ecnpj.pfx") +
                    "\nTipo=OPENSSL\nWSAmbiente=H\nWSUF=SC\n"
                    "[Certificado]\nArquivoCA=" +
                    Pki("ca.pem") + "\n[Monitor]\nPastaEnvio=" + envio + "\nPastaRetorno=" + retorno +
                    "\nPastaBackup=" + backup + "\n[URL]\nSC-H=" + servico.Url() + "\n");
        f = std::make_unique<TfrmPrincipal>(dialogos, [] { return true; });
        f->edtSenhaCertificado->setText(qt(SenhaPki));
        AcessoAoPrincipal::GravarConfiguracoes(*f);
        Gravar(Documento("z.xml"), LerArquivoTeste(DadoDeTeste("reducaoz-indentado.xml")));
        Gravar(Documento("estoque.xml"), LerArquivoTeste(DadoDeTeste("estoque-indentado.xml")));
        Gravar(Documento("outro.xml"), "<Outro><Mensagem/></Outro>\n");
    }
    void TearDown() override {
        // The window is destroyed while the dialogs, the service and the folder still exist. Then
        // leftover answers are reported, since a scripted answer nobody took means that an
        // expected box did not open.
        f.reset();
        EXPECT_TRUE(dialogos.arquivosEscolhidos.empty()) << "scripted files left unused";
        EXPECT_TRUE(dialogos.textosDigitados.empty()) << "scripted texts left unused";
        AmbienteDoPrograma::TearDown();
    }

    [[nodiscard]] std::string Documento(const std::string& nome) const { return (pasta / nome).string(); }

    // Signs z.xml with the sign command; the pane then holds the signed document.
    std::string AssinarReducaoZ() {
        // Goes through the same field and button as a user. The text comes back with CR LF breaks,
        // and a failed signature shows up as an empty result, which callers can assert on.
        f->edtArqBlocoX->setText(qt(Documento("z.xml")));
        f->btnCriarAssinatura->click();
        return Painel(f->memArqAssinado);
    }

    // Reads the list from the top, where the window puts its newest line; the tests rely on this
    // when they look at front().
    [[nodiscard]] std::vector<std::string> LinhasDoLog() const {
        std::vector<std::string> linhas;
        linhas.reserve(static_cast<std::size_t>(f->lbLog->count()));
        for (int i = 0; i < f->lbLog->count(); ++i) {
            linhas.push_back(f->lbLog->texto(i).toStdString());
        }
        return linhas;
    }

    // Built with the fixture, before SetUp runs, so its address is ready to go into the settings
    // text.
    ServicoDeTeste servico;
    PastaTemporaria temporaria;
    DialogosComAcao dialogos;
    std::unique_ptr<TfrmPrincipal> f;
    std::string envio;
    std::string retorno;
    std::string backup;
};

// The message the facade itself raises for these settings, to compare with what the window shows.
std::string ErroDoAssinador(const std::string& documento, const std::string& senha) {
    // Uses a component of its own, so the window's component and settings are not touched while
    // the expected message is obtained.
    TVIDiZadodO componente;
    componente.Configuracoes().Geral().SetSSLLib(TSSLLib::libOpenSSL);
    componente.Configuracoes().Certificados().SetArquivoPFX(Pki("ecnpj.pfx"));
    componente.Configuracoes().Certificados().SetSenha(senha);
    try {
        componente.SSL().Assinar(documento, "ReducaoZ", "Mensagem");
    } catch (const std::exception& e) {
        return e.what();
    }
    // If signing unexpectedly succeeds, this text becomes the expected error and the comparison
    // with the window's boxes fails instead of passing unnoticed.
    return "(nada lançado)";
}

// Each case breaks one input of the sign command and checks five effects: the boxes shown, the
// emptied pane, the page and field brought forward, the settings file, and that the service
// received nothing.
TEST_F(Comandos, SignFailuresShowTheirMessageLeaveThePaneEmptyAndSaveOnlyWhenTheFileWasRead) {
    // The expected text comes from the signing component itself, given the same document and the
    // same wrong password, so the test does not depend on the wording of the library's error.
    const std::string erroDoAssinador = ErroDoAssinador(LerLinhasComCrLf(Documento("z.xml")), "senha-errada");
    struct Case {
        const char* caso;
        std::string certificado;
        std::string arquivo;
        std::string senha;
        std::vector<std::string> erros;
        std::vector<std::string> avisos;
        QLineEdit* foco;
        int pagina;
        bool gravouConfiguracoes;
    };
    // A null foco means that the case makes no claim about page or focus; its page number -1 is
    // then just a filler.
    const std::vector<Case> casos = {
        {"sem certificado",
         " \t ",
         Documento("z.xml"),
         SenhaPki,
         {"Certificado não foi informado!"},
         {},
         f->edtCertificado,
         1,
         false},
        {"sem arquivo",
         Pki("ecnpj.pfx"),
         " ",
         SenhaPki,
         {"Arquivo inválido!"},
         {},
         f->edtArqBlocoX,
         0,
         false},
        {"arquivo que não existe",
         Pki("ecnpj.pfx"),
         Documento("nao-existe.xml"),
         SenhaPki,
         {"Arquivo inválido!"},
         {},
         f->edtArqBlocoX,
         0,
         false},
        {"uma pasta no lugar do arquivo",
         Pki("ecnpj.pfx"),
         pasta.string(),
         SenhaPki,
         {"Arquivo inválido!"},
         {},
         f->edtArqBlocoX,
         0,
         false},
        {"conteúdo de nenhum dos tipos",
         Pki("ecnpj.pfx"),
         Documento("outro.xml"),
         SenhaPki,
         {},
         {"Arquivo não reconhecido"},
         nullptr,
         -1,
         true},
        {"erro do assinador",
         Pki("ecnpj.pfx"),
         Documento("z.xml"),
         "senha-errada",
         {erroDoAssinador},
         {},
         nullptr,
         -1,
         false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        AcessoAoPrincipal::GravarConfiguracoes(*f); // UltimoArquivo as before the command
        // Taken after the save above and before the fields change, so an equal text later proves
        // that neither the new certificate nor the new file path was written.
        const std::string iniAntes = TextoDoIni();
        dialogos.erros.clear();
        dialogos.avisos.clear();
        // Starts on the page opposite to the expected one, so finding the right page afterwards
        // proves that the command switched to it. A case with -1 starts on page 0.
        f->PageControl1->setCurrentIndex(c.pagina == 0 ? 1 : 0);
        // Old content that the command has to clear even when it fails early.
        f->memArqAssinado->setPlainText("anterior");
        f->edtCertificado->setText(qt(c.certificado));
        f->edtArqBlocoX->setText(qt(c.arquivo));
        f->edtSenhaCertificado->setText(qt(c.senha));

        f->btnCriarAssinatura->click();

        EXPECT_EQ(dialogos.erros, c.erros);
        EXPECT_EQ(dialogos.avisos, c.avisos);
        EXPECT_TRUE(dialogos.mensagens.empty());
        EXPECT_EQ(f->memArqAssinado->toPlainText().toStdString(), "");
        if (c.foco != nullptr) {
            EXPECT_EQ(f->PageControl1->currentIndex(), c.pagina);
            // Focus is compared only for a field that can be seen within the window; a hidden one
            // could not hold it.
            if (c.foco->isVisibleTo(f.get())) {
                EXPECT_EQ(f->focusWidget(), c.foco);
            }
        }
        // The unrecognised document saves the settings, with the path just typed. A recognised one
        // that fails at signing leaves the file exactly as it was.
        if (c.gravouConfiguracoes) {
            EXPECT_NE(TextoDoIni().find("UltimoArquivo=" + c.arquivo), std::string::npos) << TextoDoIni();
        } else {
            EXPECT_EQ(TextoDoIni(), iniAntes);
        }
        // Puts the right password back, because the next round begins by saving whatever the
        // fields hold.
        f->edtSenhaCertificado->setText(qt(SenhaPki));
    }
    EXPECT_EQ(servico->Registros().size(), 0U);
}

// Signs one document of each kind and has an independent program check the pane's text, so the
// signature is judged on what the user would save or send, not on an internal value.
TEST_F(Comandos, SignProducesADocumentThatXmlsec1VerifiesAndSavesTheSettings) {
    struct Case {
        const char* arquivo;
        const char* fimDoDocumento;
    };
    const std::vector<Case> casos = {
        {"z.xml", "</Signature></ReducaoZ>"},
        {"estoque.xml", "</Signature></Estoque>"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.arquivo);
        // The path trimmed of blanks is the file signed and the file remembered.
        f->edtArqBlocoX->setText(qt(" " + Documento(c.arquivo) + " "));
        f->btnCriarAssinatura->click();
        ASSERT_TRUE(dialogos.erros.empty()) << dialogos.erros.front();
        const std::string assinado = Painel(f->memArqAssinado);
        ASSERT_FALSE(assinado.empty());
        // Trailing line breaks are dropped from a copy just for the check of the ending; xmlsec1
        // gets the pane's text untouched.
        std::string semEspacosFinais = assinado;
        while (!semEspacosFinais.empty() &&
               (semEspacosFinais.back() == '\n' || semEspacosFinais.back() == '\r')) {
            semEspacosFinais.pop_back();
        }
        EXPECT_TRUE(semEspacosFinais.ends_with(c.fimDoDocumento)) << assinado;
        const auto [status, saida] = VerificarComXmlsec1(assinado, temporaria);
        EXPECT_EQ(status, 0) << saida;
        EXPECT_NE(saida.find("OK"), std::string::npos) << saida;
        // The path was typed with a blank on both sides, so finding it here without them shows
        // that the trimmed form was the one stored.
        EXPECT_EQ(Aparar(ArquivoIni(ArquivoIniDoPrograma()).LerTexto("CONFIG", "UltimoArquivo", "")),
                  Documento(c.arquivo));
    }
    EXPECT_NE(TextoDoIni().find("Tipo=OPENSSL"), std::string::npos);
}

// An empty pane brings up two boxes in a fixed order, first that it is empty and then that the
// signature is missing. Text without a signature brings up just the second. In both situations the
// pane keeps its text.
TEST_F(Comandos, TransmitAndValidateRefuseAPaneWithoutSignatureAndSendNothing) {
    struct Case {
        const char* caso;
        QPushButton* botao;
        std::string painel;
        std::vector<std::string> mensagens;
    };
    const std::vector<Case> casos = {
        {"transmitir vazio", f->btnTransmitir, "", {"Erro|Arquivo Vazio", "Erro|Arquivo sem assinatura"}},
        {"validar vazio", f->btnValidar, "", {"Erro|Arquivo Vazio", "Erro|Arquivo sem assinatura"}},
        {"transmitir sem assinatura",
         f->btnTransmitir,
         "<ReducaoZ><Mensagem/></ReducaoZ>",
         {"Erro|Arquivo sem assinatura"}},
        {"validar sem assinatura",
         f->btnValidar,
         "<Estoque><Mensagem/></Estoque>",
         {"Erro|Arquivo sem assinatura"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        dialogos.mensagens.clear();
        f->memArqAssinado->setPlainText(qt(c.painel));
        c.botao->click();
        EXPECT_EQ(dialogos.mensagens, c.mensagens);
        EXPECT_TRUE(dialogos.erros.empty());
        EXPECT_EQ(f->memArqAssinado->toPlainText().toStdString(), c.painel);
    }
    EXPECT_EQ(servico->Registros().size(), 0U);
}

// The element here is written <SIGNATURE/>, so the search for it has to ignore case. The check
// also must not open a box when it succeeds.
TEST_F(Comandos, ASignatureElementInUpperCaseStillCounts) {
    f->memArqAssinado->setPlainText("<ReducaoZ><Mensagem/><SIGNATURE/></ReducaoZ>");
    EXPECT_TRUE(AcessoAoPrincipal::ConferirAssinatura(*f));
    EXPECT_TRUE(dialogos.mensagens.empty());
}

// The answer takes the place of the signed document in the pane. Since it holds no signature
// element, a second click is stopped by the signature check, and the service still has a single
// request.
TEST_F(Comandos, TransmitSendsThePaneAndPutsTheAnswerInItSoASecondTransmitIsRefused) {
    const std::string assinado = AssinarReducaoZ();
    ASSERT_FALSE(assinado.empty());

    f->btnTransmitir->click();

    ASSERT_TRUE(dialogos.erros.empty()) << dialogos.erros.front();
    const auto registros = servico->Registros();
    ASSERT_EQ(registros.size(), 1U);
    EXPECT_EQ(registros[0].operacao, "Enviar");
    EXPECT_EQ(registros[0].situacao, 1); // the service's xmlsec1 accepted the signature
    // The pane's text went out with CR LF line breaks.
    EXPECT_EQ(LerArquivoTeste(servico->Arquivos().Caminho(1, "Enviar.xml")), assinado);
    const std::string resposta = Painel(f->memArqAssinado);
    // Searching backwards from position 0 can match only at position 0, so this is a test of the
    // beginning. The receipt shown must be the one the service recorded.
    EXPECT_EQ(resposta.rfind("<EnviarResult><Resposta Versao=\"1.0\"><Recibo>" + registros[0].recibo, 0), 0U)
        << resposta;
    EXPECT_TRUE(resposta.ends_with("</EnviarResult>")) << resposta;

    f->btnTransmitir->click();
    EXPECT_EQ(dialogos.mensagens, std::vector<std::string>{"Erro|Arquivo sem assinatura"});
    EXPECT_EQ(servico->Registros().size(), 1U);
}

// Validation does not look at the result of Executar: a reply without the result element empties
// the pane. A send without a result document is a failure, shown as one; the pane keeps the
// signed document.
TEST_F(Comandos, AReplyWithoutItsResultElementLeavesThePaneEmpty) {
    AssinarReducaoZ();
    // The fault is programmed again before each request that is meant to fail.
    servico->Falhas().Programar({TipoFalha::CorpoVazio, 0});
    f->btnValidar->click();
    EXPECT_TRUE(dialogos.erros.empty()) << dialogos.erros.front();
    EXPECT_EQ(f->memArqAssinado->toPlainText().toStdString(), "");

    // Signed a second time because the validation above left the pane empty, and transmitting
    // needs a signature to get past the first check.
    AssinarReducaoZ();
    const std::string assinado = f->memArqAssinado->toPlainText().toStdString();
    servico->Falhas().Programar({TipoFalha::CorpoVazio, 0});
    f->btnTransmitir->click();
    EXPECT_EQ(dialogos.erros, std::vector<std::string>{"Resposta vazia do WebService."});
    EXPECT_EQ(f->memArqAssinado->toPlainText().toStdString(), assinado);
}

// The stored request is compared in full with an envelope built from the pane's text, so a changed
// flag, escape or line break in the request would fail the test.
TEST_F(Comandos, ValidateSendsThePaneWithBothChecksOffAndShowsTheAnswer) {
    const std::string assinado = AssinarReducaoZ();
    f->btnValidar->click();
    ASSERT_TRUE(dialogos.erros.empty()) << dialogos.erros.front();
    ASSERT_EQ(servico->Registros().size(), 1U);
    EXPECT_EQ(LerArquivoTeste(servico->Arquivos().Caminho(1, "requisicao.xml")), EnvelopeValidar(assinado));
    const std::string resposta = Painel(f->memArqAssinado);
    EXPECT_EQ(resposta.rfind("<ValidarResult><Resposta Versao=\"1.0\">", 0), 0U) << resposta;
    EXPECT_EQ(ConteudoDe(resposta, "SituacaoProcessamentoCodigo"), "1");
}

TEST_F(Comandos, ARequestErrorOfTransmitOrValidateGoesToTheErrorBoxAndLeavesThePane) {
    const std::string assinado = AssinarReducaoZ();
    // Both buttons use the same signed document. This works because a failed request leaves the
    // pane as it was, which the loop itself checks, so the second button still finds a signature.
    for (QPushButton* botao : {f->btnTransmitir, f->btnValidar}) {
        SCOPED_TRACE(botao->objectName().toStdString());
        dialogos.erros.clear();
        servico->Falhas().Programar({TipoFalha::Erro500, 0});
        botao->click();
        ASSERT_EQ(dialogos.erros.size(), 1U);
        // Only the beginning is compared: the rest of the message may follow freely after the
        // internal error 0 and the HTTP status 500.
        EXPECT_EQ(dialogos.erros[0].rfind("\r\nErro Interno: 0\r\nErro HTTP: 500", 0), 0U)
            << dialogos.erros[0];
        EXPECT_EQ(Painel(f->memArqAssinado), assinado);
        EXPECT_TRUE(dialogos.avisos.empty());
    }
}

TEST_F(Comandos, ConsultAsksForTheReceiptAndShowsTheAnswerOrTheFailure) {
    // A document is sent first so that the service has a receipt it knows; the first case then
    // asks for that receipt.
    AssinarReducaoZ();
    f->btnTransmitir->click();
    const std::string recibo = servico->Registros().at(0).recibo;
    ASSERT_EQ(recibo.size(), 36U);

    struct Case {
        const char* caso;
        std::optional<std::string> digitado;
        bool falhar;
        std::string codigo; // SituacaoProcessamentoCodigo of the answer in the pane
        std::vector<std::string> avisos;
        std::vector<std::string> log; // the lines the command adds, newest first
    };
    // An empty receipt counts as an answer and is sent, unlike a cancelled box, which is nullopt.
    // For the empty one the service replies with code 2, and the log gains two lines, the error
    // above the status.
    const std::vector<Case> casos = {
        {"recibo conhecido",
         recibo,
         false,
         "1",
         {},
         {"(info) " + Agora + " - Situação do processamento: 1 - Processado"}},
        {"recibo vazio também é enviado",
         "",
         false,
         "2",
         {},
         {"(erro) " + Agora + " - Erro na SEFAZ para o recibo : Recibo  não encontrado.",
          "(info) " + Agora + " - Situação do processamento: 2 - Erro"}},
        {"falha de comunicação", "123", true, "", {"Falha de Comunicação."}, {}},
        {"cancelado", std::nullopt, false, "", {}, {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        dialogos.avisos.clear();
        dialogos.titulosDePedido.clear();
        f->memArqRetorno->setPlainText("anterior");
        const std::size_t antes = servico->Registros().size();
        if (c.falhar) {
            servico->Falhas().Programar({TipoFalha::Erro500, 0});
        }
        std::string painelDuranteOAviso;
        // Copies the pane's text at the moment a box opens, which is how the test tells whether
        // the failure's reason is written before or after the warning.
        dialogos.aoAbrir = [&] { painelDuranteOAviso = f->memArqRetorno->toPlainText().toStdString(); };
        dialogos.textosDigitados.push_back(c.digitado);
        const std::vector<std::string> logAntes = LinhasDoLog();

        f->btnConsultar->click();

        const std::vector<std::string> log = LinhasDoLog();
        ASSERT_EQ(log.size(), logAntes.size() + c.log.size());
        // New lines enter at the top, so the first c.log.size() entries are those of this command.
        // The size check above must hold first, or the range could run past the end.
        EXPECT_EQ(
            std::vector<std::string>(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(c.log.size())),
            c.log);

        // The action refers to a variable of this round, so it is removed before that variable
        // goes away.
        dialogos.aoAbrir = nullptr;
        EXPECT_EQ(dialogos.titulosDePedido,
                  std::vector<std::string>{"Consultar|Entre com o número do recibo|"});
        EXPECT_EQ(dialogos.avisos, c.avisos);
        EXPECT_TRUE(dialogos.erros.empty());
        const std::string painel = Painel(f->memArqRetorno);
        // A cancelled box sends no request and leaves the pane's old text in place.
        if (!c.digitado) {
            EXPECT_EQ(servico->Registros().size(), antes);
            EXPECT_EQ(painel, "anterior");
        } else if (c.falhar) {
            // The box comes first; the reason then stays in the pane.
            EXPECT_EQ(painelDuranteOAviso, "anterior");
            EXPECT_EQ(painel.rfind("\r\nErro Interno: 0\r\nErro HTTP: 500", 0), 0U) << painel;
        } else {
            ASSERT_EQ(servico->Registros().size(), antes + 1);
            // The service numbers its requests from 1. The transmission was number 1, so antes is
            // 1 in the first case and its file is number 2.
            EXPECT_EQ(
                LerArquivoTeste(servico->Arquivos().Caminho(static_cast<int>(antes) + 1, "requisicao.xml")),
                EnvelopeConsultar(*c.digitado));
            EXPECT_EQ(
                painel.rfind("<ConsultarResult><Resposta Versao=\"1.0\"><Recibo>" + *c.digitado + "</Recibo>",
                             0),
                0U)
                << painel;
            EXPECT_EQ(ConteudoDe(painel, "SituacaoProcessamentoCodigo"), c.codigo);
        }
    }
}

// Both buttons are tried with a chosen file and with a cancel. The default extension, the filter
// and the title are compared as passed to the dialog, and the field must change just when a path
// came back.
TEST_F(Comandos, TheCertificateAndFilePickersFillTheirFieldOnlyWhenConfirmed) {
    struct Case {
        const char* caso;
        QPushButton* botao;
        QLineEdit* campo;
        std::optional<std::string> escolhido;
        std::string extensao;
        std::string filtro;
    };
    const std::vector<Case> casos = {
        {"certificado escolhido", f->btnBuscarCertificado, f->edtCertificado, "/c/outro.pfx", ".pfx",
         "Arquivos de certificado|*.pfx;*.p12"},
        {"certificado cancelado", f->btnBuscarCertificado, f->edtCertificado, std::nullopt, ".pfx",
         "Arquivos de certificado|*.pfx;*.p12"},
        {"arquivo escolhido", f->btnBuscarArquivo, f->edtArqBlocoX, "/c/Z1.xml", ".xml",
         "Arquivos XML|*.xml|Arquivos TXT|*.txt|Todos os arquivos|*.*"},
        {"arquivo cancelado", f->btnBuscarArquivo, f->edtArqBlocoX, std::nullopt, ".xml",
         "Arquivos XML|*.xml|Arquivos TXT|*.txt|Todos os arquivos|*.*"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        dialogos.dialogosDeArquivo.clear();
        c.campo->setText("antes");
        dialogos.arquivosEscolhidos.push_back(c.escolhido);
        c.botao->click();
        ASSERT_EQ(dialogos.dialogosDeArquivo.size(), 1U);
        EXPECT_EQ(dialogos.dialogosDeArquivo[0].extensaoPadrao, c.extensao);
        EXPECT_EQ(dialogos.dialogosDeArquivo[0].filtro, c.filtro);
        EXPECT_EQ(dialogos.dialogosDeArquivo[0].titulo, "Abrir arquivo de Certificado");
        // For a cancel, value_or gives back "antes", the text put in the field before the click.
        EXPECT_EQ(c.campo->text().toStdString(), c.escolhido.value_or("antes"));
    }
    EXPECT_TRUE(dialogos.erros.empty());
}

namespace {
// The picker's choice, scripted: the row whose holder is given, or a cancel.
class SeletorRoteirizado : public SeletorDeCertificado {
public:
    // Left empty, no row matches and the picker returns nullopt, as if the user had cancelled.
    std::optional<std::string> titular;
    std::vector<std::string> titulares;
    std::string serieAtual;
    std::string titulo;
    std::optional<std::size_t> Selecionar(const std::string& t, const std::string& /*texto*/,
                                          const std::vector<CertificadoDoRepositorio>& certificados,
                                          const std::string& atual) override {
        titulo = t;
        serieAtual = atual;
        titulares.clear();
        std::optional<std::size_t> escolhido;
        for (const auto& c : certificados) {
            titulares.push_back(ExtrairNomeDoSubject(c.Fatos.Subject));
            // One name is added per certificate, so the size less one is the current row's index.
            // When several rows have the same holder, the last of them is returned.
            if (titular && titulares.back() == *titular) {
                escolhido = titulares.size() - 1;
            }
        }
        return escolhido;
    }
};
} // namespace

// Goes through three openings of the picker: a cancel that leaves the field alone, a choice that
// loads the certificate, and another opening that must receive the chosen serial as the current
// one.
TEST_F(Comandos, InStoreModeThePickerListsTheTokensAndACancelKeepsTheField) {
    // Called first because it creates this process's copy of the tokens and points the environment
    // at it, which has to happen before a PKCS#11 module is loaded.
    apoio::TokensDeTeste::Instancia();
    SeletorRoteirizado seletor;
    // The installed pointer refers to a local object, so it is taken out again at the end of the
    // test.
    InstalarSeletorDeCertificado(&seletor);
    // The component holds the PFX back-end of the saved settings: the picker opens the store
    // all the same. The password field already holds the token's PIN.
    f->edtSenhaCertificado->setText(qt(apoio::TokensDeTeste::PinA));
    AcessoAoPrincipal::AplicarConfiguracoes(*f);
    // Confirms the starting point: the component still has the file-based back-end when the store
    // option is ticked below, so the picker cannot depend on the store being already active.
    ASSERT_EQ(f->VIDiZadodO1->SSL().SSLLib(), TSSLLib::libOpenSSL);
    f->rbtTipoCapicom->setChecked(true);
    f->edtCertificado->setText("antes");

    f->btnBuscarCertificado->click();
    EXPECT_TRUE(dialogos.erros.empty());
    EXPECT_TRUE(dialogos.dialogosDeArquivo.empty());
    EXPECT_EQ(seletor.titulo, "Certificado(s) Digital(is) disponível(is)");
    // Two certificates are listed on trust, from tokens that hide their keys until login.
    EXPECT_EQ(seletor.titulares.size(), 5U);
    EXPECT_EQ(f->edtCertificado->text().toStdString(), "antes");

    seletor.titular = "EMPRESA TESTE LTDA";
    f->btnBuscarCertificado->click();
    EXPECT_TRUE(dialogos.erros.empty());
    const std::string serie = f->edtCertificado->text().toStdString();
    // The serial in the field and the one loaded in the component must agree; the CNPJ then shows
    // that the certificate's data was read too.
    EXPECT_EQ(f->VIDiZadodO1->SSL().SSLClass().CertSerie(), serie);
    EXPECT_EQ(f->VIDiZadodO1->SSL().CertCnpj(), "12345678000195");

    // Opened again, the current serial is offered as the one in use.
    f->btnBuscarCertificado->click();
    EXPECT_EQ(seletor.serieAtual, serie);
    InstalarSeletorDeCertificado(nullptr);
}

// First the proposed names, with each dialog cancelled, then real saves. The suffix goes before
// the last extension only, so "a.xml.xml" becomes "a.xml-assinado.xml". A dot in a folder's name
// is not an extension, and an empty path leaves just the suffix.
TEST_F(Comandos, SaveProposesNameAssinadoAndWritesThePaneToTheChosenFile) {
    struct Case {
        std::string arquivo;
        std::string proposto;
    };
    const std::vector<Case> casos = {
        {"C:\\x\\Z1.xml", "C:\\x\\Z1-assinado.xml"},
        {"/x/Z1.xml", "/x/Z1-assinado.xml"},
        {"/x/a.xml.xml", "/x/a.xml-assinado.xml"},
        {"/x.d/sem-extensao", "/x.d/sem-extensao-assinado"},
        {"", "-assinado"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.arquivo);
        dialogos.dialogosDeArquivo.clear();
        f->edtArqBlocoX->setText(qt(c.arquivo));
        dialogos.arquivosEscolhidos.emplace_back(std::nullopt);
        f->btnSalvarArquivo->click();
        ASSERT_EQ(dialogos.dialogosDeArquivo.size(), 1U);
        EXPECT_EQ(dialogos.dialogosDeArquivo[0].nomeDoArquivo, c.proposto);
    }
    // The cancelled dialogs must have written nothing. This has to be checked before the signature
    // checks below, which put a file of their own in the folder.
    EXPECT_TRUE(fs::is_empty(temporaria.Caminho()));

    const std::string assinado = AssinarReducaoZ();
    dialogos.arquivosEscolhidos.emplace_back(temporaria.Em("escolhido.xml"));
    f->btnSalvarArquivo->click();
    EXPECT_TRUE(dialogos.erros.empty());
    EXPECT_EQ(LerArquivoTeste(temporaria.Em("escolhido.xml")), assinado);
    EXPECT_EQ(VerificarComXmlsec1(LerArquivoTeste(temporaria.Em("escolhido.xml")), temporaria).first, 0);
    // The chosen destination is not remembered in the settings.
    EXPECT_EQ(TextoDoIni().find("escolhido"), std::string::npos);

    // Every byte of the pane reaches the file, a non-breaking space included; breaks as CR LF.
    f->memArqAssinado->setPlainText(qt("<a>x\u00A0y</a>\n<b/>\r\n"));
    dialogos.arquivosEscolhidos.emplace_back(temporaria.Em("nbsp.xml"));
    f->btnSalvarArquivo->click();
    // The widget's plain text would give an ordinary blank for U+00A0, so the saved file has to
    // come from a reading that keeps it. The input mixes LF and CR LF, and both reach the file as
    // CR LF.
    EXPECT_EQ(LerArquivoTeste(temporaria.Em("nbsp.xml")), "<a>x\u00A0y</a>\r\n<b/>\r\n");
}

// First toggles monitoring with its button, checking log, flag, timer and caption on each click.
// Then it saves the settings from three combinations of flag and timer to see when saving also
// starts the monitoring.
TEST_F(Comandos, StartStopAndSaveSettingsFollowTheMonitoringFlag) {
    const std::string pastaEnvio = f->edtPastaEnvio->text().toStdString();
    const std::string iniciado =
        "(info) " + Agora + " - Monitoramento da Pasta " + pastaEnvio + " Iniciado pelo Usuário!";
    const std::string interrompido =
        "(info) " + Agora + " - Monitoramento da Pasta " + pastaEnvio + " Interropido pelo Usuário!";
    // The window starts out monitoring, so the first click below stops it and the second starts it
    // again.
    ASSERT_EQ(f->FlagDeMonitoramento(), 1);

    f->btnIniciarTimer->click();
    EXPECT_EQ(LinhasDoLog().front(), interrompido);
    EXPECT_EQ(f->FlagDeMonitoramento(), 0);
    EXPECT_FALSE(f->Timer1->isActive());
    EXPECT_EQ(f->btnIniciarTimer->text().toStdString(), "Iniciar Monitoramento da Pasta");

    f->btnIniciarTimer->click();
    EXPECT_EQ(LinhasDoLog().front(), iniciado);
    EXPECT_EQ(f->FlagDeMonitoramento(), 1);
    EXPECT_TRUE(f->Timer1->isActive());
    EXPECT_EQ(f->btnIniciarTimer->text().toStdString(), "Parar Monitoramento da Pasta");

    struct Case {
        const char* caso;
        int flag;
        bool timerLigado;
        bool registra; // a log line "Iniciado pelo Usuário!"
        bool timerLigadoDepois;
    };
    const std::vector<Case> casos = {
        {"monitorando: só grava", 1, true, false, true},
        {"parado: grava e inicia", 0, false, true, true},
        // A cycle cut short by an unhandled error leaves the timer off with the flag at 1.
        {"ciclo interrompido por erro: não reinicia", 1, false, false, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        f->DefinirFlagDeMonitoramento(c.flag);
        // Flag and timer are set separately to reach states that the button alone does not
        // produce, such as flag 1 with the timer off.
        c.timerLigado ? f->Timer1->start() : f->Timer1->stop();
        const int linhasAntes = f->lbLog->count();
        // Gives each case a host of its own: "proxy-1-on", "proxy-0" and "proxy-1". Finding it in
        // the file proves that this click saved, not an earlier one.
        f->edProxyHost->setText(
            qt(std::string("proxy-") + std::to_string(c.flag) + (c.timerLigado ? "-on" : "")));

        f->btnSalvarConfiguracoes->click();

        // The line break in the searched text matters: without it "Host=proxy-1" would also match
        // "Host=proxy-1-on".
        EXPECT_NE(TextoDoIni().find("Host=" + f->edProxyHost->text().toStdString() + "\n"),
                  std::string::npos);
        EXPECT_EQ(f->lbLog->count(), linhasAntes + (c.registra ? 1 : 0));
        if (c.registra) {
            EXPECT_EQ(LinhasDoLog().front(), iniciado);
            EXPECT_EQ(f->btnIniciarTimer->text().toStdString(), "Parar Monitoramento da Pasta");
        }
        // A flag of 0 becomes 1 because saving starts the monitoring; a flag of 1 stays, even when
        // the timer is off.
        EXPECT_EQ(f->FlagDeMonitoramento(), c.flag == 0 ? 1 : c.flag);
        EXPECT_EQ(f->Timer1->isActive(), c.timerLigadoDepois);
    }
    EXPECT_TRUE(dialogos.erros.empty());
}

// A real dialog runs a nested event loop in which Timer1 still ticks. A command waiting in a
// dialog before or after the part it shares with the cycle holds nothing: transmissions go on.
TEST_F(Comandos, AMonitorTickWhileACommandWaitsInADialogRunsTheCycle) {
    // A short interval lets several ticks fit easily into the time esperarAte is ready to wait.
    f->Timer1->setInterval(10);
    int ticks = 0;
    QObject::connect(f->Timer1, &QTimer::timeout, [&] { ++ticks; });
    const std::string pedido = envio + "/a-status.xml";
    const std::string resposta = retorno + "/a-status-ret.xml";
    fs::create_directories(envio);

    struct Case {
        const char* caso;
        std::function<void()> preparar;
        QPushButton* botao;
    };
    const std::vector<Case> casos = {
        {"certificado", [&] { dialogos.arquivosEscolhidos.emplace_back(std::nullopt); },
         f->btnBuscarCertificado},
        {"arquivo", [&] { dialogos.arquivosEscolhidos.emplace_back(std::nullopt); }, f->btnBuscarArquivo},
        {"salvar", [&] { dialogos.arquivosEscolhidos.emplace_back(std::nullopt); }, f->btnSalvarArquivo},
        {"consultar", [&] { dialogos.textosDigitados.emplace_back(std::nullopt); }, f->btnConsultar},
        {"falha na consulta",
         [&] {
             dialogos.textosDigitados.emplace_back("");
             servico->Falhas().Programar({TipoFalha::Erro500, 0});
         },
         f->btnConsultar},
        {"transmitir vazio", [&] { f->memArqAssinado->clear(); }, f->btnTransmitir},
        {"validar vazio", [&] { f->memArqAssinado->clear(); }, f->btnValidar},
        {"assinar arquivo não reconhecido", [&] { f->edtArqBlocoX->setText(qt(Documento("outro.xml"))); },
         f->btnCriarAssinatura},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // In store mode the certificate button opens the certificate picker instead of the file
        // dialog this case answers.
        f->rbtTipoOpenSSL->setChecked(true);
        // An answer left by the case before would satisfy the wait below without a new cycle
        // having run.
        fs::remove(resposta);
        Gravar(pedido, "");
        // Old enough to be taken at the first look: only the guard can keep a cycle off it.
        fs::last_write_time(pedido, fs::file_time_type::clock::now() - std::chrono::hours(1));
        c.preparar();
        int dialogosAbertos = 0;
        // Stands in for the nested event loop of a real dialog: while the box is open it processes
        // events until at least three more ticks have passed and the answer exists. The request
        // must be gone by then, which shows that the cycle took it.
        dialogos.aoAbrir = [&] {
            ++dialogosAbertos;
            const int antes = ticks;
            EXPECT_TRUE(esperarAte([&] { return ticks >= antes + 3 && fs::exists(resposta); }));
            EXPECT_FALSE(fs::exists(pedido));
        };

        c.botao->click();

        dialogos.aoAbrir = nullptr;
        // Commands on an empty pane open two boxes, so the action may run twice; the second time
        // the answer is already there and it waits just for the ticks.
        EXPECT_GE(dialogosAbertos, 1);
        EXPECT_TRUE(dialogos.erros.empty()) << dialogos.erros.front();
        EXPECT_TRUE(f->Timer1->isActive());
        ASSERT_TRUE(esperarAte([&] { return fs::exists(resposta); }));
        EXPECT_FALSE(fs::exists(pedido));
        EXPECT_EQ(LerArquivoTeste(resposta),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?><RetStatus><status>101</status>"
                  "<msg>Servidor em Operacao</msg></RetStatus>");
    }
}

// A tick that arrives while a command uses what it shares with the cycle runs no cycle and says
// so once; the first tick after the command runs it.
TEST_F(Comandos, ATickDuringTheSharedPartOfACommandIsPostponedAndLoggedOnce) {
    const std::string pedido = envio + "/a-status.xml";
    const std::string resposta = retorno + "/a-status-ret.xml";
    fs::create_directories(envio);
    // The request is an empty file: its name alone is enough for the cycle to answer with the
    // service's status.
    Gravar(pedido, "");
    fs::last_write_time(pedido, fs::file_time_type::clock::now() - std::chrono::hours(1));
    const int linhasAntes = f->lbLog->count();
    // The guard is held while the action runs, as it would be in the middle of a command. Three
    // ticks arrive in that time and must produce no answer and a single line in the log.
    AcessoAoPrincipal::DuranteUmComando(*f, [&] {
        for (int i = 0; i < 3; ++i) {
            AcessoAoPrincipal::Timer1Timer(*f);
        }
        EXPECT_FALSE(fs::exists(resposta));
    });
    ASSERT_EQ(f->lbLog->count(), linhasAntes + 1);
    EXPECT_NE(
        LinhasDoLog().front().find("Ciclo do monitoramento adiado: um comando est\xC3\xA1 em andamento"),
        std::string::npos)
        << LinhasDoLog().front();
    // With the guard released, the same call runs the cycle and the request is consumed. That also
    // ends the wait, so the next command that holds up a tick is logged anew.
    AcessoAoPrincipal::Timer1Timer(*f);
    EXPECT_TRUE(fs::exists(resposta));
    EXPECT_FALSE(fs::exists(pedido));
    // A later wait is told again.
    const int linhasDepois = f->lbLog->count();
    AcessoAoPrincipal::DuranteUmComando(*f, [&] { AcessoAoPrincipal::Timer1Timer(*f); });
    EXPECT_EQ(f->lbLog->count(), linhasDepois + 1);
}

// A signed document larger than the pane takes: the pane shows its first part and says so, while
// the signature check, save, transmit and validate all use the whole document, and the answer
// then replaces it. The kept copy lives in an unnamed temporary file, gone with the window.
TEST_F(Comandos, ALargeSignedDocumentIsShownInPartAndCheckedSavedSentAndValidatedWhole) {
    const fs::path temporarios = pasta / "tmp";
    // Kept for the whole test, so that the window's temporary files are created in a folder the
    // test can inspect.
    const PastaTemporariaDoSistema tmpdir(temporarios);
    // The document alone exceeds the pane's limit by 64 KiB before the signature is added, so the
    // signed text is certain to be kept outside the pane.
    Gravar(Documento("grande.xml"), EstoqueGrande(TextoGrandeDoPainel::LimiteDoPainel + 64 * 1024));
    struct Case {
        QPushButton* botao;
        const char* operacao;
        const char* arquivoDoServico;
        std::function<std::string(const std::string&)> pedido; // the service's file for the document
        const char* inicioDaResposta;
    };
    // For transmission the service stores the document itself; for validation it stores the whole
    // request, so the expected text is wrapped in its envelope first.
    const std::vector<Case> casos = {
        {f->btnTransmitir, "Enviar", "Enviar.xml", [](const std::string& d) { return d; },
         "<EnviarResult><Resposta Versao=\"1.0\"><Recibo>"},
        {f->btnValidar, "Validar", "requisicao.xml", [](const std::string& d) { return EnvelopeValidar(d); },
         "<ValidarResult><Resposta Versao=\"1.0\">"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.operacao);
        dialogos.mensagens.clear();
        f->edtArqBlocoX->setText(qt(Documento("grande.xml")));
        f->btnCriarAssinatura->click();
        ASSERT_TRUE(dialogos.erros.empty()) << dialogos.erros.front();

        const std::string assinado = AcessoAoPrincipal::TextoAssinado(*f);
        ASSERT_GT(assinado.size(), TextoGrandeDoPainel::LimiteDoPainel);
        const auto [status, saida] = VerificarComXmlsec1(assinado, temporaria);
        EXPECT_EQ(status, 0) << saida;
        const std::string painel = Painel(f->memArqAssinado);
        const long exibidos = ExibidosDoDocumento(painel, assinado.size());
        // The first MiB, less the bytes of a character that would not fit whole.
        EXPECT_LE(exibidos, static_cast<long>(TextoGrandeDoPainel::TamanhoDaAmostra));
        // A UTF-8 character has at most four bytes. If one does not fit, at most three bytes of
        // the sample go unused, hence the lower bound of the size less 3.
        EXPECT_GE(exibidos, static_cast<long>(TextoGrandeDoPainel::TamanhoDaAmostra) - 3)
            << painel.substr(0, 200);
        // ExibidosDoDocumento returns -1 when the notice is wrong. Clamping it to 0 keeps the
        // conversion to size_t from giving a huge length, and the checks above still report the
        // failure.
        EXPECT_EQ(painel.substr(0, static_cast<std::size_t>(std::max(exibidos, 0L))),
                  assinado.substr(0, static_cast<std::size_t>(std::max(exibidos, 0L))));
        // The signature lies beyond what is shown, and still counts.
        EXPECT_EQ(painel.find("<Signature"), std::string::npos);
        EXPECT_TRUE(AcessoAoPrincipal::ConferirAssinatura(*f));
        EXPECT_TRUE(dialogos.mensagens.empty());
        // One descriptor is open under the folder while the folder lists nothing: the kept copy
        // exists without a name.
        EXPECT_EQ(ArquivosAbertosEm(temporarios), 1);
        EXPECT_TRUE(fs::is_empty(temporarios));

        dialogos.arquivosEscolhidos.emplace_back(temporaria.Em("grande-assinado.xml"));
        f->btnSalvarArquivo->click();
        EXPECT_EQ(LerArquivoTeste(temporaria.Em("grande-assinado.xml")), assinado);

        const std::size_t antes = servico->Registros().size();
        c.botao->click();
        ASSERT_TRUE(dialogos.erros.empty()) << dialogos.erros.front();
        EXPECT_TRUE(dialogos.mensagens.empty());
        const auto registros = servico->Registros();
        ASSERT_EQ(registros.size(), antes + 1);
        EXPECT_EQ(registros.back().operacao, c.operacao);
        EXPECT_EQ(LerArquivoTeste(
                      servico->Arquivos().Caminho(static_cast<int>(registros.size()), c.arquivoDoServico)),
                  c.pedido(assinado));
        // The verdict on the signature is checked just for transmission; a validation is judged by
        // its request and its answer.
        if (std::string(c.operacao) == "Enviar") {
            EXPECT_EQ(registros.back().situacao, 1); // the service's xmlsec1 accepted the signature
        }
        const std::string resposta = Painel(f->memArqAssinado);
        EXPECT_EQ(resposta.rfind(c.inicioDaResposta, 0), 0U) << resposta;
        EXPECT_EQ(AcessoAoPrincipal::TextoAssinado(*f), resposta);
        // The answer fits in the pane, so showing it must also have closed the file that held the
        // signed document.
        EXPECT_EQ(ArquivosAbertosEm(temporarios), 0);
    }

    // Signs once more, to have a kept copy open when the window is destroyed. The reset in
    // TearDown then finds an empty pointer, which does no harm.
    f->btnCriarAssinatura->click();
    ASSERT_EQ(ArquivosAbertosEm(temporarios), 1);
    f.reset();
    EXPECT_EQ(ArquivosAbertosEm(temporarios), 0);
    EXPECT_TRUE(fs::is_empty(temporarios));
}

// What the monitor cycle shows in either pane: up to the limit the whole text, exactly as
// before; beyond it the first part, cut before a character or a CR LF that does not fit whole,
// and the notice; the whole text, breaks as CR LF, is what the window reads back. A write to
// the pane from elsewhere drops the kept text.
TEST_F(Comandos, ThePanesShowTextsUpToTheLimitWholeAndLargerOnesInPart) {
    constexpr std::size_t limite = TextoGrandeDoPainel::LimiteDoPainel;
    constexpr std::size_t amostra = TextoGrandeDoPainel::TamanhoDaAmostra;
    struct Case {
        const char* caso;
        std::string valor;
        std::string completo; // as the window reads it back
        long exibidos;        // -1: shown whole
    };
    // As long as the limit itself, so a text that ends with it is over the limit whatever stands
    // before it.
    const std::string resto(limite, 'b');
    // The two-byte character starts at amostra - 1 and would end one byte past the sample, so the
    // cut falls at amostra - 1. A lone LF in the same place counts as CR LF, also two bytes, and
    // gives the same cut. In the last case the break begins right after the sample, which is
    // therefore shown in full.
    const std::vector<Case> casos = {
        {"no limite", std::string(limite, 'a'), std::string(limite, 'a'), -1},
        {"um byte além", std::string(limite + 1, 'a'), std::string(limite + 1, 'a'),
         static_cast<long>(amostra)},
        {"caractere que não cabe", std::string(amostra - 1, 'a') + "\xC3\xA7" + resto,
         std::string(amostra - 1, 'a') + "\xC3\xA7" + resto, static_cast<long>(amostra) - 1},
        {"quebra que não cabe", std::string(amostra - 1, 'a') + "\n" + resto,
         std::string(amostra - 1, 'a') + "\r\n" + resto, static_cast<long>(amostra) - 1},
        {"quebras em CR LF", std::string(amostra, 'a') + "\n" + resto + "\r" + "c\r\n",
         std::string(amostra, 'a') + "\r\n" + resto + "\r\nc\r\n", static_cast<long>(amostra)},
    };
    struct PainelDaJanela {
        const char* nome;
        QPlainTextEdit* painel;
        std::function<void(const std::string&)> mostrar;
        std::function<std::string()> texto;
    };
    const std::vector<PainelDaJanela> paineis = {
        {"memArqAssinado", f->memArqAssinado,
         [&](const std::string& v) { AcessoAoPrincipal::MostrarAssinado(*f, v); },
         [&] { return AcessoAoPrincipal::TextoAssinado(*f); }},
        {"memArqRetorno", f->memArqRetorno,
         [&](const std::string& v) { AcessoAoPrincipal::MostrarRetorno(*f, v); },
         [&] { return AcessoAoPrincipal::TextoRetorno(*f); }},
    };
    for (const auto& p : paineis) {
        for (const auto& c : casos) {
            // Both panes go through the same code: the answer pane is shown one large text.
            if (p.painel == f->memArqRetorno && std::string(c.caso) != "um byte além") {
                continue;
            }
            SCOPED_TRACE(std::string(p.nome) + ": " + c.caso);
            p.mostrar(c.valor);
            // Compared inside EXPECT_TRUE, so a failure does not print two texts of the limit's
            // size or more.
            EXPECT_TRUE(p.texto() == c.completo);
            const std::string painel = Painel(p.painel);
            if (c.exibidos < 0) {
                EXPECT_TRUE(painel == c.completo);
            } else {
                // The notice must give the size after line breaks became CR LF, not the size of
                // the text passed in.
                EXPECT_EQ(ExibidosDoDocumento(painel, c.completo.size()), c.exibidos);
                EXPECT_TRUE(painel.starts_with(c.completo.substr(0, static_cast<std::size_t>(c.exibidos))));
            }
        }
        // Each pane's last text was over the limit, so a kept copy exists at this point. Reading
        // back the new text shows that the copy no longer takes precedence over the pane.
        p.painel->setPlainText("escrito por fora");
        EXPECT_EQ(p.texto(), "escrito por fora");
    }
}

} // namespace

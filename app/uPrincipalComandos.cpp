// The single steps of the monitor cycle offered as commands of the window, and the start/stop and
// save-settings commands. A command holds a ComandoEmAndamento only over the part that uses what
// it shares with the monitor cycle (VIDiZadodO1, the panes, edtArqBlocoX): a monitor tick that
// arrives in a nested event loop there is skipped, so a cycle never changes them under a command
// halfway through. A dialog that waits before or after that part (a file picker, the receipt
// input box, a message) holds nothing, so transmissions go on while it is open; what the command
// needs from a pane is read before such a dialog.
#include "DUZeDFeException.h"
#include "DUZeDFeSSL.h"
#include "DUZeDFeUtil.h"
#include "DocumentoBlocoX.h"
#include "MemoriaLivre.h"
#include "MonitorDePasta.h"
#include "Plataforma.h"
#include "SituacaoDaResposta.h"
#include "TextoGrandeDoPainel.h"
#include "TextoQt.h"
#include "VIDiZadodO.h"
#include "uPrincipal.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <filesystem>
#include <optional>

namespace {
// NAME.ext becomes NAME-assinado.ext; the extension starts at the last dot of the file name
// (either delimiter counts, so a name typed in Windows form splits the same way).
std::string NomeDoArquivoAssinado(const std::string& caminho) {
    const std::size_t ponto = caminho.find_last_of('.');
    const std::size_t delimitador = caminho.find_last_of("\\/:");
    if (ponto == std::string::npos || (delimitador != std::string::npos && ponto < delimitador)) {
        return caminho + "-assinado";
    }
    return caminho.substr(0, ponto) + "-assinado" + caminho.substr(ponto);
}

bool ArquivoExiste(const std::string& caminho) {
    std::error_code erro;
    return std::filesystem::is_regular_file(caminho, erro);
}

// The field may sit on the page that is not shown; that page comes to the front first, or the
// focus would have nowhere to go.
void Focar(QTabWidget* paginas, QWidget* campo) {
    for (int i = 0; i < paginas->count(); ++i) {
        if (paginas->widget(i)->isAncestorOf(campo)) {
            paginas->setCurrentIndex(i);
        }
    }
    campo->setFocus();
}
} // namespace

void TfrmPrincipal::btnBuscarCertificadoClick() {
    if (rbtTipoCapicom->isChecked()) {
        // The store's picker, whatever back-end the component holds at this moment; nothing
        // chosen keeps the field, so a cancel does not leave the next save without certificate.
        // The selection dialog runs inside the component.
        ComandoEmAndamento guarda(comandosEmAndamento);
        VIDiZadodO1->Configuracoes().Geral().SetSSLLib(TSSLLib::libCapicom);
        if (const std::string serie = VIDiZadodO1->SSL().SelecionarCertificado(); !serie.empty()) {
            edtCertificado->setText(qt(serie));
        }
        return;
    }
    OpenDialog1.extensaoPadrao = ".pfx";
    OpenDialog1.filtro = "Arquivos de certificado|*.pfx;*.p12";
    if (const auto arquivo = dialogos.abrirArquivo(OpenDialog1)) {
        edtCertificado->setText(qt(*arquivo));
    }
}

void TfrmPrincipal::btnBuscarArquivoClick() {
    OpenDialog1.extensaoPadrao = ".xml";
    OpenDialog1.filtro = "Arquivos XML|*.xml|Arquivos TXT|*.txt|Todos os arquivos|*.*";
    if (const auto arquivo = dialogos.abrirArquivo(OpenDialog1)) {
        edtArqBlocoX->setText(qt(*arquivo));
    }
}

void TfrmPrincipal::btnCriarAssinaturaClick() {
    DevolucaoDeMemoria devolucao;
    std::optional<ComandoEmAndamento> guarda(std::in_place, comandosEmAndamento);
    devolucao.Considerar(textoAssinado->Tamanho());
    textoAssinado->Limpar();
    if (Aparar(texto(edtCertificado->text())).empty()) {
        Focar(PageControl1, edtCertificado);
        throw EDUZeDFeException("Certificado não foi informado!");
    }
    const std::string arquivo = Aparar(texto(edtArqBlocoX->text()));
    if (arquivo.empty() || !ArquivoExiste(arquivo)) {
        Focar(PageControl1, edtArqBlocoX);
        throw EDUZeDFeException("Arquivo inválido!");
    }
    AplicarConfiguracoes();
    // The file read is the one just found to exist.
    std::string xml = LerLinhasComCrLf(arquivo);
    devolucao.Considerar(xml.size());
    const std::string elemento = ElementoDocumentoBlocoX(xml);
    if (!elemento.empty()) {
        // The text was read only to be signed: its room may take the signed text.
        textoAssinado->Mostrar(AssinarDocumentoBlocoX(*VIDiZadodO1, std::move(xml), elemento));
    }
    GravarConfiguracoes();
    guarda.reset();
    if (elemento.empty()) {
        dialogos.avisar("Arquivo não reconhecido");
    }
}

// Proposes NAME-assinado.ext and, once the user confirms a name, writes the pane there: a save
// command that saved nothing would surprise whoever used it. The file goes to a temporary name
// first, like every file this program writes for another one to read.
void TfrmPrincipal::btnSalvarArquivoClick() {
    // What is saved is what the pane held when the command was given, whatever a cycle shows
    // there while the dialog is open.
    DevolucaoDeMemoria devolucao;
    const std::string documento = textoAssinado->Texto();
    devolucao.Considerar(documento.size());
    SaveDialog1.nomeDoArquivo = NomeDoArquivoAssinado(texto(edtArqBlocoX->text()));
    if (const auto arquivo = dialogos.salvarArquivo(SaveDialog1)) {
        Plataforma::GravarArquivoAtomico(*arquivo, documento);
    }
}

bool TfrmPrincipal::ConferirAssinatura(const std::string& documento) {
    bool resultado = true;
    if (documento.empty()) {
        dialogos.mensagem("Erro", "Arquivo Vazio", Dialogos::Tipo::Erro);
        resultado = false;
    }
    if (!XmlEstaAssinado(documento)) {
        dialogos.mensagem("Erro", "Arquivo sem assinatura", Dialogos::Tipo::Erro);
        resultado = false;
    }
    return resultado;
}

void TfrmPrincipal::ComDocumentoAssinado(
    const std::function<void(const std::string&, DevolucaoDeMemoria&)>& acao) {
    DevolucaoDeMemoria devolucao;
    const std::string documento = textoAssinado->Texto();
    devolucao.Considerar(documento.size());
    if (!ConferirAssinatura(documento)) {
        return;
    }
    const ComandoEmAndamento guarda(comandosEmAndamento);
    AplicarConfiguracoes();
    acao(documento, devolucao);
}

void TfrmPrincipal::btnTransmitirClick() {
    ComDocumentoAssinado([this](const std::string& documento, DevolucaoDeMemoria& devolucao) {
        const std::string retorno = EnviarDocumentoBlocoX(*VIDiZadodO1, documento);
        devolucao.Considerar(retorno.size());
        textoAssinado->Mostrar(retorno);
    });
}

void TfrmPrincipal::btnValidarClick() {
    ComDocumentoAssinado([this](const std::string& documento, DevolucaoDeMemoria& devolucao) {
        auto& validacao = VIDiZadodO1->WebServices().ValidarBlocoX();
        const LiberarTextosAoSair liberar(validacao);
        validacao.XML = documento;
        validacao.ValidarEcf = false;
        validacao.ValidarPafEcf = false;
        validacao.Executar();
        devolucao.Considerar(validacao.Retorno().size());
        textoAssinado->Mostrar(validacao.Retorno());
    });
}

void TfrmPrincipal::btnConsultarClick() {
    const auto recibo = dialogos.pedirTexto("Consultar", "Entre com o número do recibo", "");
    if (!recibo) {
        return;
    }
    std::optional<std::string> falha;
    std::string retorno;
    {
        const ComandoEmAndamento guarda(comandosEmAndamento);
        AplicarConfiguracoes();
        auto& consulta = VIDiZadodO1->WebServices().ConsultarBlocoX();
        consulta.Recibo = *recibo;
        try {
            consulta.Executar();
            retorno = consulta.Retorno();
            textoRetorno->Mostrar(retorno);
        } catch (const std::exception& e) {
            falha = e.what();
        }
    }
    // The pane shows the answer as it came; the log says what it means.
    for (const auto& [tipo, mensagem] :
         LinhasDaSituacao(retorno, "Erro na SEFAZ para o recibo " + *recibo + ": ")) {
        AdicionarLog(tipo, mensagem);
    }
    if (falha) {
        // The user is told, and the reason stays in the pane for reading.
        dialogos.avisar("Falha de Comunicação.");
        textoRetorno->Mostrar(*falha);
    }
}

void TfrmPrincipal::btnIniciarTimerClick() {
    if (FlagDeMonitoramento() != 0) {
        Timer1->stop();
        TimerOlhada->stop();
        // A window told to stop leaves the outbox to whoever monitors it next (blocox monitorar).
        EncerrarEspera();
        travaDoMonitor.Soltar();
        PararMonitoramento();
        AdicionarLog("info",
                     "Monitoramento da Pasta " + texto(edtPastaEnvio->text()) + " Interropido pelo Usuário!");
    } else {
        LigarMonitoramento("Iniciado pelo Usuário!");
    }
}

void TfrmPrincipal::btnSalvarConfiguracoesClick() {
    GravarConfiguracoes();
    ConferirConfiguracao(true);
    if (FlagDeMonitoramento() == 0) {
        LigarMonitoramento("Iniciado pelo Usuário!");
    } else {
        // The lock follows the outbox the settings now name at once; a wait for another outbox
        // that is free ends here.
        const bool esperando = TimerTrava->isActive();
        if (TomarTrava() && esperando) {
            LigarMonitoramento("Iniciado pelo Usuário!");
        }
    }
}

/*
 * Shows message boxes, a text prompt and file dialogs, and turns their results into plain values
 * for the caller. The boxes run modally through exec, so a method returns when the user has
 * answered. Opening and saving share escolherArquivo, which differs between them by the accept
 * mode. Where the user can cancel, the answer is false or std::nullopt.
 */
#include "DialogosQt.h"

#include "TextoQt.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {
QMessageBox::Icon icone(Dialogos::Tipo tipo) {
    switch (tipo) {
    case Dialogos::Tipo::Aviso:
        return QMessageBox::Warning;
    case Dialogos::Tipo::Erro:
        return QMessageBox::Critical;
    case Dialogos::Tipo::Confirmacao:
        return QMessageBox::Question;
    // Leaves the switch for the return below, which also serves a value outside the enumeration.
    case Dialogos::Tipo::Informacao:
        break;
    }
    return QMessageBox::Information;
}

std::optional<std::string> escolherArquivo(const ConfiguracaoDialogoArquivo& c,
                                           QFileDialog::AcceptMode modo) {
    QFileDialog dialogo(nullptr, qt(c.titulo), qt(c.pastaInicial), qt(FiltroNoFormatoQt(c.filtro)));
    dialogo.setAcceptMode(modo);
    // Opening demands a file that exists; saving also takes a name that does not exist yet.
    dialogo.setFileMode(modo == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    std::string sufixo = c.extensaoPadrao;
    // A leading dot is dropped, so ".xml" becomes "xml"; an empty extension stays empty and Qt
    // then appends none.
    if (!sufixo.empty() && sufixo.front() == '.') {
        sufixo.erase(0, 1);
    }
    dialogo.setDefaultSuffix(qt(sufixo));
    if (!c.nomeDoArquivo.empty()) {
        dialogo.selectFile(qt(c.nomeDoArquivo));
    }
    dialogo.setSizeGripEnabled(c.redimensionavel);
    if (c.visaoDetalhada) {
        dialogo.setViewMode(QFileDialog::Detail);
    }
    // Qt's dialogs never change the process's current folder, so manterPastaAtual holds as is.
    if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialogo.selectedFiles().constFirst().toStdString();
}
} // namespace

bool DialogosQt::confirmar(const std::string& pergunta) {
    QMessageBox caixa(QMessageBox::Question, QApplication::applicationName(), qt(pergunta),
                      QMessageBox::Ok | QMessageBox::Cancel);
    caixa.setDefaultButton(QMessageBox::Ok);
    // Escape or closing the box counts as Cancel, so the result is false unless Ok was chosen.
    caixa.setEscapeButton(QMessageBox::Cancel);
    return caixa.exec() == QMessageBox::Ok;
}

void DialogosQt::mensagem(const std::string& titulo, const std::string& texto, Tipo tipo) {
    QMessageBox caixa(icone(tipo), qt(titulo), qt(texto), QMessageBox::Ok);
    caixa.exec();
}

void DialogosQt::avisar(const std::string& texto) {
    QMessageBox caixa(QMessageBox::NoIcon, QApplication::applicationName(), qt(texto), QMessageBox::Ok);
    caixa.exec();
}

void DialogosQt::erro(const std::string& mensagem) {
    QMessageBox caixa(QMessageBox::Critical, QApplication::applicationName(), qt(mensagem), QMessageBox::Ok);
    caixa.exec();
}

std::optional<std::string> DialogosQt::pedirTexto(const std::string& titulo, const std::string& rotulo,
                                                  const std::string& inicial) {
    bool confirmado = false;
    const QString texto =
        QInputDialog::getText(nullptr, qt(titulo), qt(rotulo), QLineEdit::Normal, qt(inicial), &confirmado);
    // An empty text confirmed with Ok comes back as an empty string; std::nullopt means cancelled,
    // so callers must keep the two apart.
    if (!confirmado) {
        return std::nullopt;
    }
    return texto.toStdString();
}

std::optional<std::string> DialogosQt::abrirArquivo(const ConfiguracaoDialogoArquivo& configuracao) {
    return escolherArquivo(configuracao, QFileDialog::AcceptOpen);
}

std::optional<std::string> DialogosQt::salvarArquivo(const ConfiguracaoDialogoArquivo& configuracao) {
    return escolherArquivo(configuracao, QFileDialog::AcceptSave);
}

// The window of a program that is not yet set up: the notice above the pages, the settings page
// in sight, and the same line in the tray's tooltip.
#include "AvisoDeConfiguracao.h"
#include "TRadioGroup.h"
#include "TextoQt.h"
#include "uPrincipal.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSystemTrayIcon>
#include <QTabWidget>

namespace {
const char* const DicaDaBandejaSemEstado = "Virodized Ozure Z - Quorivel";
} // namespace

std::string TfrmPrincipal::ChaveDoURLServidor() {
    return ChaveDoEndereco(texto(cbUF->currentText()), rgWsAmbiente->ItemIndex());
}

QString TfrmPrincipal::DicaComAviso(const QString& resto) const {
    QString dica = QString::fromUtf8(DicaDaBandejaSemEstado);
    if (!avisoDeConfiguracao.empty()) {
        dica += QStringLiteral("\n") + qt(avisoDeConfiguracao);
    }
    if (!resto.isEmpty()) {
        dica += QStringLiteral("\n") + resto;
    }
    return dica;
}

void TfrmPrincipal::ConferirConfiguracao(bool arquivoExiste) {
    avisoDeConfiguracao =
        AvisoDeConfiguracao(arquivoExiste, texto(edtCertificado->text()), texto(edtURLServidor->text()),
                            texto(cbUF->currentText()), rgWsAmbiente->ItemIndex());
    lblAvisoDeConfiguracao->setText(qt(avisoDeConfiguracao));
    lblAvisoDeConfiguracao->setVisible(!avisoDeConfiguracao.empty());
    // The status check adds its line after the next cycle; until then the notice stands alone.
    SystrayIcon->setToolTip(DicaComAviso({}));
    if (avisoDeConfiguracao.empty()) {
        return;
    }
    PageControl1->setCurrentWidget(TabSheet2);
    showNormal();
    raise();
    activateWindow();
}

#include "DialogosQt.h"
#include "DialogosRepositorioQt.h"
#include "IconeDoAplicativo.h"
#include "ProcessoDoPrograma.h"
#include "uPrincipal.h"

#include <QApplication>
#include <QPixmapCache>
#include <QThreadPool>

int main(int argc, char* argv[]) {
    // Made first, so it is ended last: after the window and its component.
    const ProcessoDoPrograma processo;
    QApplication aplicativo(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VirodizedOzureZ"));
    QApplication::setWindowIcon(IconeDoAplicativo());
    // Closing a box while the window hides in the tray must not end the program: only the
    // confirmed close of the main window does.
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt lends the window's painting to the threads of its pool, which would otherwise end 30
    // seconds after their last task, each waking the sleeping program once to do so; they wait
    // for work instead.
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
    // The style keeps what it paints in Qt's pixmap cache, whose upkeep wakes the program 30
    // seconds after each painting; a window that spends its life hidden gains nothing from it.
    QPixmapCache::setCacheLimit(0);

    DialogosQt dialogos;
    SeletorDeCertificadoQt seletor;
    PedidoDePinQt pedidoDePin;
    InstalarSeletorDeCertificado(&seletor);
    InstalarPedidoDePin(&pedidoDePin);
    TfrmPrincipal frmPrincipal(dialogos);
    QObject::connect(&frmPrincipal, &TfrmPrincipal::FormularioFechado, &aplicativo, &QApplication::quit);
    frmPrincipal.show();
    const int resultado = QApplication::exec();
    InstalarSeletorDeCertificado(nullptr);
    InstalarPedidoDePin(nullptr);
    return resultado;
}

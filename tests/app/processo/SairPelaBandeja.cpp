// Preloaded (LD_PRELOAD) into the real window program by the process tests, standing in for the
// user's hand: once the file named by BLOCOX_TESTE_SAIR exists, it triggers the tray menu's
// "Sair" and answers the confirmation box with Ok, as a user does; it then writes that file's
// name plus ".confirmado". Without the variable it does nothing.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

namespace {

QAction* AcaoSair() {
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(widget)) {
            for (QAction* acao : menu->actions()) {
                if (acao->text() == QStringLiteral("Sair")) {
                    return acao;
                }
            }
        }
    }
    return nullptr;
}

// Answers the confirmation box once it is shown (inside the nested loop the box runs).
void ConfirmarQuandoPerguntar(const QString& gatilho) {
    auto* confirmador = new QTimer(qApp);
    QObject::connect(confirmador, &QTimer::timeout, qApp, [confirmador, gatilho] {
        auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (caixa == nullptr || !caixa->isVisible()) {
            return;
        }
        confirmador->stop();
        QFile marca(gatilho + QStringLiteral(".confirmado"));
        if (marca.open(QIODevice::WriteOnly)) {
            marca.write(caixa->text().toUtf8());
        }
        caixa->button(QMessageBox::Ok)->click();
    });
    confirmador->start(20);
}

void Vigiar() {
    const QString gatilho = qEnvironmentVariable("BLOCOX_TESTE_SAIR");
    if (gatilho.isEmpty()) {
        return;
    }
    // Timers need the event loop's dispatcher, which the application makes after this call.
    QMetaObject::invokeMethod(
        qApp,
        [gatilho] {
            auto* vigia = new QTimer(qApp);
            QObject::connect(vigia, &QTimer::timeout, qApp, [vigia, gatilho] {
                QAction* sair = AcaoSair();
                if (!QFile::exists(gatilho) || sair == nullptr) {
                    return;
                }
                vigia->stop();
                ConfirmarQuandoPerguntar(gatilho);
                // Queued, so that this timer's call has returned before the box's loop runs.
                QMetaObject::invokeMethod(sair, &QAction::trigger, Qt::QueuedConnection);
            });
            vigia->start(50);
        },
        Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(Vigiar)

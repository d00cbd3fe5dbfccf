#include "DUZeEnterTab.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <QWidget>

namespace {
bool botaoDeAcao(const QObject* objeto) {
    return qobject_cast<const QAbstractButton*>(objeto) != nullptr &&
           qobject_cast<const QCheckBox*>(objeto) == nullptr &&
           qobject_cast<const QRadioButton*>(objeto) == nullptr;
}

bool multilinha(const QObject* objeto) {
    return qobject_cast<const QPlainTextEdit*>(objeto) != nullptr ||
           qobject_cast<const QTextEdit*>(objeto) != nullptr;
}
} // namespace

void TDUZeEnterTab::Monitorar(QWidget* janela) {
    janela->installEventFilter(this);
    for (QWidget* controle : janela->findChildren<QWidget*>()) {
        controle->installEventFilter(this);
    }
}

bool TDUZeEnterTab::eventFilter(QObject* objeto, QEvent* evento) {
    if (!EnterAsTab || evento->type() != QEvent::KeyPress) {
        return false;
    }
    const auto* tecla = dynamic_cast<const QKeyEvent*>(evento);
    if (tecla == nullptr) {
        return false;
    }
    const bool enter = tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter;
    const auto modificadores = tecla->modifiers() & ~Qt::KeypadModifier;
    // Only the control that has the focus decides: a key it leaves unhandled travels on to its
    // parents, which must not move the focus a second time.
    auto* controle = qobject_cast<QWidget*>(objeto);
    if (!enter || modificadores != Qt::NoModifier || controle == nullptr ||
        controle != QApplication::focusWidget() || multilinha(objeto)) {
        return false;
    }
    if (botaoDeAcao(objeto)) {
        // Enter presses the focused button, as on the desktop the window came from.
        qobject_cast<QAbstractButton*>(controle)->click();
        return true;
    }
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(controle, &tab);
    return true;
}

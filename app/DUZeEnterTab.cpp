#include "DUZeEnterTab.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <QWidget>

namespace {
bool guardaEnter(const QObject* objeto) {
    const bool botaoDeAcao = qobject_cast<const QAbstractButton*>(objeto) != nullptr &&
                             qobject_cast<const QCheckBox*>(objeto) == nullptr &&
                             qobject_cast<const QRadioButton*>(objeto) == nullptr;
    const bool multilinha =
        qobject_cast<const QPlainTextEdit*>(objeto) != nullptr || qobject_cast<const QTextEdit*>(objeto) != nullptr;
    return botaoDeAcao || multilinha;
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
    const auto* tecla = static_cast<QKeyEvent*>(evento);
    const bool enter = tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter;
    const auto modificadores = tecla->modifiers() & ~Qt::KeypadModifier;
    if (!enter || modificadores != Qt::NoModifier || guardaEnter(objeto)) {
        return false;
    }
    auto* controle = qobject_cast<QWidget*>(objeto);
    if (controle == nullptr || controle->isWindow()) {
        return false;
    }
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(controle, &tab);
    return true;
}

#pragma once

#include <QObject>

class QWidget;

// Enter moves the focus to the next control as Tab does, in every field of a window. On a push
// button Enter presses it; multi-line panes keep Enter for themselves.
class TDUZeEnterTab : public QObject {
    Q_OBJECT
public:
    explicit TDUZeEnterTab(QObject* parent = nullptr) : QObject(parent) {}

    bool EnterAsTab = true;

    // Watches the window and every control it holds at this moment.
    void Monitorar(QWidget* janela);

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
};

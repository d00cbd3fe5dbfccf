#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>

// Lets the event loop run until the condition holds (a timer, a window state change), 10 s at
// most; says whether it holds.
inline bool esperarAte(const std::function<bool()>& condicao) {
    const QDeadlineTimer limite(10000);
    while (!condicao() && !limite.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return condicao();
}

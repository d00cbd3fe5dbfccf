#pragma once

#include <QString>
#include <string>

// The window's edge: Qt strings outside, UTF-8 byte strings inside.
inline QString qt(const std::string& valor) {
    return QString::fromStdString(valor);
}

inline std::string texto(const QString& valor) {
    return valor.toStdString();
}

#pragma once

#include <QProxyStyle>

// Password fields of this window echo "*" for every character, whatever the platform's style
// would draw.
class EstiloSenha : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint dica, const QStyleOption* opcao = nullptr, const QWidget* controle = nullptr,
                  QStyleHintReturn* retorno = nullptr) const override;
};

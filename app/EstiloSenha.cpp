/*
 * Answers one style question itself, the password echo character, and hands the rest to the base
 * style.
 */
#include "EstiloSenha.h"

int EstiloSenha::styleHint(StyleHint dica, const QStyleOption* opcao, const QWidget* controle,
                           QStyleHintReturn* retorno) const {
    if (dica == QStyle::SH_LineEdit_PasswordCharacter) {
        return '*';
    }
    return QProxyStyle::styleHint(dica, opcao, controle, retorno);
}

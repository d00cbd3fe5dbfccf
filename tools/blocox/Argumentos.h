#pragma once

#include "TextoSecreto.h"

#include <map>
#include <string>
#include <vector>

// Options of the form "--name value" and positional arguments, in any order.
struct Argumentos {
    std::map<std::string, std::string> opcoes;
    std::vector<std::string> posicionais;

    // Raises ErroDeUso for an unknown option, an option without value, or a positional count
    // other than the one expected.
    static Argumentos Ler(const std::vector<std::string>& brutos,
                          const std::vector<std::string>& opcoesAceitas, std::size_t posicionaisEsperados);
    [[nodiscard]] const std::string& Exigir(const std::string& opcao) const;
};

class TDFeSSL;

// The certificate of the command: "--pfx FILE" (the PFX back-end) or "--serie SERIAL" with an
// optional "--modulo MODULE" (the store back-end on the module's tokens; the settings' default
// module when absent), and the password or PIN from SenhaDoCertificado. Raises ErroDeUso for
// neither or both.
void ConfigurarCertificado(TDFeSSL& ssl, const Argumentos& argumentos);

// The module of "--modulo", or the settings' default.
std::string ModuloDoArgumento(const Argumentos& argumentos);

// The certificate password: BLOCOX_SENHA when set (the variable is then wiped and removed from
// the environment), else typed at the terminal without echo after the prompt on standard error,
// else the first line of standard input (never a command-line argument, which other users of the
// machine could read).
TextoSecreto SenhaDoCertificado(const std::string& pedido = "Senha: ");

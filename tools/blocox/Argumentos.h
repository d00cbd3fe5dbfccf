#pragma once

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

// The certificate password: BLOCOX_SENHA when set, else the first line of standard input
// (never a command-line argument, which other users of the machine could read).
std::string SenhaDoCertificado();

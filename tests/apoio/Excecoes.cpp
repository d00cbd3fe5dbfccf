/*
 * Turns the program's own exception into text; other exception types pass through.
 */
#include "Excecoes.h"

#include "DUZeDFeException.h"

std::string Mensagem(const std::function<void()>& acao) {
    try {
        acao();
    } catch (const EDUZeDFeException& e) {
        return e.what();
    }
    return "(nada lançado)";
}

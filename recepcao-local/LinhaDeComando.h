#pragma once

#include "Falha.h"
#include "RecepcaoLocal.h"

#include <optional>
#include <string>
#include <vector>

struct LinhaDeComando {
    OpcoesRecepcao opcoes;
    std::vector<Falha> falhas;       // queued for the first requests, in order
    std::optional<Falha> permanente; // for every request once the queue is empty
    bool ajuda = false;
};

// Reads the command line; throws std::invalid_argument with the reason on a bad one.
LinhaDeComando LerLinhaDeComando(const std::vector<std::string>& argumentos);

extern const char* const TextoDeAjuda;

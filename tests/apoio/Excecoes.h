#pragma once

#include <functional>
#include <string>

// The message of the EDUZeDFeException the action raises, or "(nada lançado)" when none.
std::string Mensagem(const std::function<void()>& acao);

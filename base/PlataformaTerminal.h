#pragma once

#include <optional>
#include <string>

namespace Plataforma {

// A password typed at the terminal: when standard input is a terminal, the echo goes off, the
// prompt goes to standard error, one line is read and the echo comes back (also when reading
// fails). Standard input that is no terminal (a pipe, a file) gives nullopt and is left unread,
// for the caller to read as before.
std::optional<std::string> LerSenhaDoTerminal(const std::string& pergunta);

} // namespace Plataforma

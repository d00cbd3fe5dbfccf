#pragma once

#include <string_view>

// What `blocox COMMAND --help` prints after the usage line: what the command does, what it writes
// and its exit statuses. Empty for a name without a text.
std::string_view AjudaDoSubcomando(std::string_view nome);

// What `blocox --help` prints after the list of usage lines: where passwords and settings come
// from, and the exit statuses common to every command.
std::string_view AjudaGeral();

// The program's version, as the package names it.
std::string_view VersaoDoBlocox();

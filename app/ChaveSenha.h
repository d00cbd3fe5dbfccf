#pragma once

#include <optional>
#include <string>

// The key that scrambles the passwords of the settings file. It is never stored in that file.
// Its value, first found wins: the one set through DefinirChaveDeEmbaralhamentoDeSenha (tests),
// the environment variable BLOCOX_CHAVE_SENHA of the installation, the value given at build time
// (cache variable BLOCOX_CHAVE_SENHA, "Rq8#mZ2" unless the build said otherwise).

// The key in force; an empty one raises EDUZeDFeException, since it would leave the passwords
// readable in the file (and could not give them back).
std::string ChaveDeEmbaralhamentoDeSenha();

// Fixes the key for this process; std::nullopt goes back to the environment and build value.
void DefinirChaveDeEmbaralhamentoDeSenha(std::optional<std::string> chave);

inline constexpr const char* VariavelDaChaveDeSenha = "BLOCOX_CHAVE_SENHA";

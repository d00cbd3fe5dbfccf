#pragma once

#include <optional>
#include <string>

// The key that scrambles the passwords of the settings file. It is never stored in that file.
// Its value, first found wins: the one set through DefinirChaveDeEmbaralhamentoDeSenha (tests),
// the environment variable BLOCOX_CHAVE_SENHA of the installation, the value given at build time
// (cache variable BLOCOX_CHAVE_SENHA, the one of cmake/chave-senha-padrao.txt unless the build
// said otherwise).

// The key in force; an empty one raises EDUZeDFeException, since it would leave the passwords
// readable in the file (and could not give them back).
std::string ChaveDeEmbaralhamentoDeSenha();

// Fixes the key for this process; std::nullopt goes back to the environment and build value.
void DefinirChaveDeEmbaralhamentoDeSenha(std::optional<std::string> chave);

inline constexpr const char* VariavelDaChaveDeSenha = "BLOCOX_CHAVE_SENHA";

class ArquivoIni;

// The password stored under secao/chave: hexadecimal pairs (a trailing odd digit is dropped, a
// pair that is not hexadecimal gives a space) unscrambled with the key.
std::string LerSenha(const ArquivoIni& ini, const std::string& secao, const std::string& chave,
                     const std::string& chaveDeEmbaralhamento);
// Stores the password scrambled with the key as upper-case hexadecimal, two digits per byte.
void GravarSenha(ArquivoIni& ini, const std::string& secao, const std::string& chave,
                 const std::string& senha, const std::string& chaveDeEmbaralhamento);

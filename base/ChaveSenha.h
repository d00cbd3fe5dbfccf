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

// A scrambled password read back with another key than the one it was written with would come out
// as another text, and be offered to a token or a PFX file as if it were the password. So every
// password is stored with a check value of the key under secao/chave + SufixoDaConferencia: a salt
// and the PBKDF2-HMAC-SHA256 of the key under it, which tells whether a key is the right one without
// giving the key (nor the password) away. A password stored without one (files written before it)
// is read as it always was.
inline constexpr const char* SufixoDaConferencia = "Conferencia";

// The password stored under secao/chave: hexadecimal pairs (a trailing odd digit is dropped, a
// pair that is not hexadecimal gives a space) unscrambled with the key. std::nullopt when the check
// value stored beside it says it was scrambled with another key (or cannot be read).
std::optional<std::string> LerSenhaConferida(const ArquivoIni& ini, const std::string& secao,
                                             const std::string& chave,
                                             const std::string& chaveDeEmbaralhamento);
// The same, raising EDUZeDFeException with TextoDeChaveDeSenhaDiferente when the check fails.
std::string LerSenha(const ArquivoIni& ini, const std::string& secao, const std::string& chave,
                     const std::string& chaveDeEmbaralhamento);
// What a password written under another key is reported with.
std::string TextoDeChaveDeSenhaDiferente(const std::string& secao, const std::string& chave);
// Stores the password scrambled with the key as upper-case hexadecimal, two digits per byte, and
// the key's check value beside it (empty for an empty password, which no key changes).
void GravarSenha(ArquivoIni& ini, const std::string& secao, const std::string& chave,
                 const std::string& senha, const std::string& chaveDeEmbaralhamento);

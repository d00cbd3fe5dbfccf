#pragma once

#include "ArquivoIni.h"

#include <array>
#include <string>

// The URL table: a section of the settings file with one reception address per state and
// environment ("SC-H", "SC-P", "AC-H", ... "TO-P"). Read and written with the rest of the settings
// file, in Configuracoes.cpp.

inline constexpr std::size_t QuantidadeDeChavesURL = 54;

// The keys in the order the table is completed: Santa Catarina first, then the other states.
const std::array<std::string, QuantidadeDeChavesURL>& ChavesDaTabelaURL();

// The value a missing key takes: only the homologation service of Santa Catarina has one.
std::string PadraoDaTabelaURL(const std::string& chave);

// Writes every key back with its value (the default when missing), so that after the call the
// table is complete and nothing that was there has changed; then gives the URL of the state for
// the environment (AmbienteHomologacao takes "-H", any other index "-P"), empty when the key is
// missing. A state outside the table adds no key.
std::string AtualizarTabelaURL(ArquivoIni& ini, const std::string& uf, int indiceAmbiente);

// The URL AtualizarTabelaURL would give, the file left as it is: for a look that writes nothing.
std::string LerEnderecoDaTabelaURL(const ArquivoIni& ini, const std::string& uf, int indiceAmbiente);

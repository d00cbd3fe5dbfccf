#pragma once

#include "Configuracoes.h"

#include <string>

// What a program that is not yet set up lacks, as one line for the window's notice and the
// tray's tooltip: no settings file, no certificate, or no reception address for the chosen state
// and environment. Empty when nothing lacks.
std::string AvisoDeConfiguracao(bool arquivoExiste, const std::string& certificado, const std::string& url,
                                const std::string& uf, int indiceAmbiente);

// "Sem endereço do serviço para SC em Produção: grave URL/SC-P no arquivo de configurações."
std::string TextoSemEndereco(const std::string& uf, int indiceAmbiente);

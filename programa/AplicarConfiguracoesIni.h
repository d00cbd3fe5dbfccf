#pragma once

#include "Configuracoes.h"

#include <string>

class TVIDiZadodO;

// The component as the program sets it up once, before any settings are applied: the store
// back-end, the alert format, the state the component starts with, no waiting before a query and
// "|" for line breaks in messages; its requests read the program's settings file unless told
// another one.
void PrepararComponenteDoPrograma(TVIDiZadodO& componente);

// Copies the settings into the component's configuration, whose setters forward them into the
// facade: the store's serial number or the PFX path, the password, the proxy and the state.
void AplicarConfiguracoes(const ConfiguracoesDoPrograma& configuracoes, TVIDiZadodO& componente);

// The settings file read (passwords unscrambled with the build's key) and applied to the
// component, which then also reads its endpoint from that file. Gives back what it applied.
ConfiguracoesDoPrograma AplicarConfiguracoesDoArquivo(const std::string& arquivo, TVIDiZadodO& componente);

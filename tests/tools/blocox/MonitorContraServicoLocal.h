#pragma once

#include "ApoioTransporte.h"
#include "PastaTemporaria.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

// What a test of blocox monitorar against the local reception service starts from: the service,
// and a temporary folder that holds the settings file and the three exchange folders.
class MonitorContraServicoLocal : public ::testing::Test {
protected:
    ServicoDeTeste servico;
    PastaTemporaria pasta;
    const std::string configuracoes = pasta.Em("VirodizedOzureZ.ini");
    const std::filesystem::path envio = pasta.Caminho() / "envio";
    const std::filesystem::path retorno = pasta.Caminho() / "retorno";
    const std::filesystem::path backup = pasta.Caminho() / "Enviados";
};

#pragma once

#include "PastaTemporaria.h"

#include <filesystem>
#include <string>
#include <vector>

// The command that starts the window as a user of its own: a home in the test's folder (settings,
// data, state, and Qt's runtime folder, which must be the user's alone), no display, and the tray's
// "Sair" driven by the file gatilho. ambiente adds further variables.
inline std::vector<std::string> ComandoDaJanelaEmCasaPropria(const PastaTemporaria& pasta,
                                                             const std::string& programa,
                                                             const std::string& gatilho,
                                                             const std::vector<std::string>& ambiente = {}) {
    const std::filesystem::path execucao = pasta.Caminho() / "casa" / "execucao";
    std::filesystem::create_directories(execucao);
    std::filesystem::permissions(execucao, std::filesystem::perms::owner_all);
    std::vector<std::string> comando{"/usr/bin/env",
                                     "-u",
                                     "BLOCOX_CHAVE_SENHA",
                                     "-u",
                                     "DISPLAY",
                                     "-u",
                                     "WAYLAND_DISPLAY",
                                     "QT_QPA_PLATFORM=offscreen",
                                     "HOME=" + pasta.Em("casa"),
                                     "XDG_CONFIG_HOME=" + pasta.Em("casa/config"),
                                     "XDG_DATA_HOME=" + pasta.Em("casa/dados"),
                                     "XDG_STATE_HOME=" + pasta.Em("casa/estado"),
                                     "XDG_RUNTIME_DIR=" + execucao.string()};
    comando.insert(comando.end(), ambiente.begin(), ambiente.end());
    comando.insert(comando.end(),
                   {"LD_PRELOAD=" SAIR_PELA_BANDEJA, "BLOCOX_TESTE_SAIR=" + gatilho, programa});
    return comando;
}

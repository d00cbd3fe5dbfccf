#pragma once

#include <string>
#include <vector>

// The PKCS#11 modules a user may pick for the certificate store: p11-kit's proxy (every module
// registered with p11-kit at once), each module registered with p11-kit on this machine, and the
// token drivers that the usual vendors install without registering them, where found on disk.
struct ModuloDisponivel {
    std::string nome;    // what the module or its vendor calls it
    std::string caminho; // what the settings keep as the store's module
    std::string origem;  // "p11-kit" (registered or the proxy) or "disco" (a vendor's file)
};

// How the list names p11-kit's proxy, the default module.
inline constexpr const char* NomeDoModuloPadrao = "Todos os m\xC3\xB3"
                                                  "dulos registrados no p11-kit";

// Folders where vendors' installers put their modules.
std::vector<std::string> PastasDeModulosDeFornecedores();

// Registered modules are asked from p11-kit (loaded, never initialised: no token is touched);
// vendor modules are looked for by their file names in pastas. A file found both ways is listed
// once, as registered.
std::vector<ModuloDisponivel> ListarModulosPKCS11(const std::vector<std::string>& pastas);

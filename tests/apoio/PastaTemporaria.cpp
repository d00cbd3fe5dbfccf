#include "PastaTemporaria.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

PastaTemporaria::PastaTemporaria() {
    std::string modelo = (std::filesystem::temp_directory_path() / "blocox-teste-XXXXXX").string();
    if (mkdtemp(modelo.data()) == nullptr) {
        throw std::runtime_error("mkdtemp falhou");
    }
    caminho = modelo;
}

PastaTemporaria::~PastaTemporaria() {
    std::error_code ignorado; // a leftover temporary folder, or one a test removed, must not fail a test
    std::filesystem::remove_all(caminho, ignorado);
}

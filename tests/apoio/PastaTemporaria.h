#pragma once

#include <filesystem>
#include <string>

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class PastaTemporaria {
public:
    PastaTemporaria();
    ~PastaTemporaria();
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;

    [[nodiscard]] const std::filesystem::path& Caminho() const { return caminho; }
    // The path of a name inside the folder.
    [[nodiscard]] std::string Em(const std::string& nome) const { return (caminho / nome).string(); }

private:
    std::filesystem::path caminho;
};

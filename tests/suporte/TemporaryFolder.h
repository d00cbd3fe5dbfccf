#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::random_device semente;
        std::mt19937_64 gerador(semente());
        for (;;) {
            raiz = std::filesystem::temp_directory_path() / ("blocox-teste-" + std::to_string(gerador()));
            if (std::filesystem::create_directory(raiz)) {
                break;
            }
        }
    }
    ~TemporaryFolder() {
        std::error_code ignorado; // a leftover temporary folder must not fail a test
        std::filesystem::remove_all(raiz, ignorado);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    [[nodiscard]] std::string caminho() const { return raiz.string(); }

private:
    std::filesystem::path raiz;
};

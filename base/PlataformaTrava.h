#pragma once

#include <memory>
#include <optional>
#include <string>

// An exclusive lock on a file, held by one open of it at a time and given up by the operating
// system when the process ends however it ends, so a crash never leaves a stale lock behind. The
// file's content names the holder (process and program), for whoever finds the lock taken.
namespace Plataforma {

struct DonoDaTrava {
    long long processo = 0; // 0 when the holder has not written its name yet
    std::string programa;
    bool operator==(const DonoDaTrava&) const = default;
};

class TravaDeArquivo {
public:
    // Takes the lock of the file without waiting, creating the file (readable and writable by its
    // owner only) when missing, and writes the holder into it. nullptr when another open of the
    // file holds the lock, in this process or in another. A file that cannot be opened or written
    // raises EDUZeDFeException with the platform's reason.
    static std::unique_ptr<TravaDeArquivo> Tentar(const std::string& caminho, const std::string& programa);

    // Removes the file and gives the lock up.
    ~TravaDeArquivo();
    TravaDeArquivo(const TravaDeArquivo&) = delete;
    TravaDeArquivo& operator=(const TravaDeArquivo&) = delete;
    TravaDeArquivo(TravaDeArquivo&&) = delete;
    TravaDeArquivo& operator=(TravaDeArquivo&&) = delete;

    [[nodiscard]] const std::string& Caminho() const { return caminho; }
    // Whether the path still names the locked file: someone who removed or replaced it has let a
    // newcomer lock another file under the same name.
    [[nodiscard]] bool AindaNoLugar() const;

private:
    struct Aberto; // the open file, in the platform's own terms
    TravaDeArquivo(std::string caminho, std::unique_ptr<Aberto> aberto);

    std::string caminho;
    std::unique_ptr<Aberto> aberto;
};

// Who holds the lock of the file, found without taking it: nullopt when the file is missing or
// nobody holds it. Works from any process, the holder's own included. A file that exists but cannot
// be opened raises EDUZeDFeException with the platform's reason.
std::optional<DonoDaTrava> DonoDaTravaDe(const std::string& caminho);

} // namespace Plataforma

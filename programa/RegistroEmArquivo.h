#pragma once

#include <cstdint>
#include <string>

// The activity log kept on disk for support, beside the window's list: each line appended to
// VirodizedOzureZ.log in the folder (created, owner only, with its parents, when the registry is
// told to make it; otherwise a missing folder keeps nothing). Once the file
// reaches limiteDeBytes it becomes VirodizedOzureZ.log.1, the older ones move up by one, and
// only quantidadeDeArquivos files are kept. Failures raise EDUZeDFeException with the
// platform's reason.
class RegistroEmArquivo {
public:
    static constexpr std::uintmax_t LimitePadrao = std::uintmax_t{2} * 1024 * 1024;
    static constexpr int QuantidadePadrao = 5;

    explicit RegistroEmArquivo(std::string pasta, bool criarPasta = true,
                               std::uintmax_t limiteDeBytes = LimitePadrao,
                               int quantidadeDeArquivos = QuantidadePadrao);

    void Acrescentar(const std::string& linha);
    [[nodiscard]] std::string Arquivo() const;

private:
    void Rodar() const;

    std::string pasta;
    bool criar;
    std::uintmax_t limite;
    int quantidade;
};

// The running program's registry: in the user's state folder for an installed copy (made when
// missing), in the executable's own folder for a copy run from a folder of its own (the rule of
// the settings file).
RegistroEmArquivo RegistroDoPrograma();

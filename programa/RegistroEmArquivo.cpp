/*
 * Appends lines to a log file that is opened and closed on each call, with a size check before the
 * write that shifts the older files up by one number. RegistroDoPrograma picks the folder and
 * whether it may be created.
 */
#include "RegistroEmArquivo.h"

#include "CaminhosDoPrograma.h"
#include "DUZeDFeException.h"
#include "Plataforma.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

RegistroEmArquivo::RegistroEmArquivo(std::string pastaDoRegistro, bool criarPasta,
                                     std::uintmax_t limiteDeBytes, int quantidadeDeArquivos)
    : pasta(std::move(pastaDoRegistro)), criar(criarPasta), limite(limiteDeBytes),
      quantidade(quantidadeDeArquivos < 1 ? 1 : quantidadeDeArquivos) {}

std::string RegistroEmArquivo::Arquivo() const {
    return (fs::path(pasta) / "VirodizedOzureZ.log").string();
}

void RegistroEmArquivo::Rodar() const {
    const std::string base = Arquivo();
    std::error_code erro;
    fs::remove(base + "." + std::to_string(quantidade - 1), erro);
    // Highest number first, so no rename lands on a file still to be moved: with 5 files, .4 is
    // deleted, .3 becomes .4, down to .1 becoming .2.
    for (int i = quantidade - 2; i >= 1; --i) {
        const std::string de = base + "." + std::to_string(i);
        if (fs::exists(de, erro)) {
            fs::rename(de, base + "." + std::to_string(i + 1), erro);
        }
    }
    if (quantidade > 1) {
        fs::rename(base, base + ".1", erro);
    } else {
        fs::remove(base, erro);
    }
}

void RegistroEmArquivo::Acrescentar(const std::string& linha) {
    std::error_code erro;
    if (!fs::is_directory(pasta, erro)) {
        if (!criar) {
            return;
        }
        fs::create_directories(pasta, erro);
        if (erro) {
            throw EDUZeDFeException("Falha ao criar pasta: " + pasta + " - " + erro.message());
        }
        // Paths and certificate names are in it: the owner's only.
        fs::permissions(pasta, fs::perms::owner_all, erro);
    }
    const std::string arquivo = Arquivo();
    const auto tamanho = fs::file_size(arquivo, erro);
    // A missing file sets the error and skips the rotation. The size is checked before the write,
    // so the last line may carry the file past the limit.
    if (!erro && tamanho >= limite) {
        Rodar();
    }
    std::ofstream saida(arquivo, std::ios::binary | std::ios::app);
    saida << linha << '\n';
    // Pushes the buffer out now, so a full disk shows in the stream state tested next.
    saida.flush();
    if (!saida) {
        throw EDUZeDFeException("Falha ao gravar o registro em " + arquivo + ": " + std::strerror(errno));
    }
}

RegistroEmArquivo RegistroDoPrograma() {
    if (Plataforma::ProgramaEmExecucaoInstalado()) {
        return RegistroEmArquivo(Plataforma::PastaDeEstadoDoUsuario());
    }
    return RegistroEmArquivo(fs::path(Plataforma::CaminhoDoExecutavel()).parent_path().string(), false);
}

/*
 * Decides which folders the program uses by first asking whether the running copy is an installed
 * one. A copy that is not installed keeps its settings beside the executable, while an installed
 * one gets a folder under the user's XDG configuration folder. The installation folder is shared
 * state that DefinirPastaDeInstalacao replaces, and later calls see the change.
 */
#include "CaminhosDoPrograma.h"

#include "Plataforma.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {
// Returned by reference so that the setter writes to the same static text the getter reads; empty
// means no replacement is set.
std::string& pastaDeInstalacaoDefinida() {
    static std::string pasta;
    return pasta;
}

std::string PastaXdgDoPrograma(const char* variavel, const std::string& padraoNaPastaPessoal) {
    return (fs::path(Plataforma::PastaXdg(variavel, padraoNaPastaPessoal)) / Plataforma::NomeDoPrograma)
        .string();
}
} // namespace

namespace Plataforma {

std::string ArquivoDeConfiguracoesDoPrograma() {
    const fs::path caminho(ArquivoAoLadoDoExecutavel(".ini"));
    return LocalDoArquivoDeConfiguracoes(caminho.parent_path().string(), caminho.filename().string());
}

std::string LocalDoArquivoDeConfiguracoes(const std::string& pastaDoPrograma, const std::string& nomeAoLado) {
    if (!ProgramaInstalado(pastaDoPrograma)) {
        return (fs::path(pastaDoPrograma) / nomeAoLado).string();
    }
    const std::string pasta = PastaDeConfiguracoesDoUsuario();
    // Asking for the path creates the folder, so the caller can write the file at once. The name
    // beside the executable is dropped here, so installed programs share one settings file.
    CriarPastaDoDono(pasta);
    return (fs::path(pasta) / NomeDoArquivoDeConfiguracoes).string();
}

bool ProgramaInstalado(const std::string& pastaDoPrograma) {
    return PastaDeProgramaInstalado(pastaDoPrograma, PastaDeInstalacao());
}

bool ProgramaEmExecucaoInstalado() {
    return ProgramaInstalado(fs::path(CaminhoDoExecutavel()).parent_path().string());
}

std::string PastaDeDadosDoUsuario() {
    return PastaXdgDoPrograma("XDG_DATA_HOME", (fs::path(".local") / "share").string());
}

std::string PastaDeConfiguracoesDoUsuario() {
    return PastaXdgDoPrograma("XDG_CONFIG_HOME", ".config");
}

std::string PastaDeEstadoDoUsuario() {
    return PastaXdgDoPrograma("XDG_STATE_HOME", (fs::path(".local") / "state").string());
}

std::string PastaDeInstalacao() {
    const std::string& definida = pastaDeInstalacaoDefinida();
    return definida.empty() ? std::string(BLOCOX_PASTA_DE_INSTALACAO) : definida;
}

void DefinirPastaDeInstalacao(const std::string& pasta) {
    pastaDeInstalacaoDefinida() = pasta;
}

} // namespace Plataforma

#include "ArquivoIni.h"

#include "DUZeDFeException.h"
#include "Plataforma.h"

// Texts are UTF-8 bytes on both sides, so no character conversion is wanted.
#define SI_NO_CONVERSION
#include <SimpleIni.h>
#include <charconv>
#include <filesystem>

struct ArquivoIni::Dados {
    // Case-insensitive names, UTF-8 texts, several keys of one name not allowed; lines written as
    // "key=value", without spaces around the sign, as the Windows INI functions write them.
    CSimpleIniA ini{true, false, false};
    Dados() { ini.SetSpaces(false); }
};

ArquivoIni::ArquivoIni(std::string caminhoDoArquivo)
    : caminho(std::move(caminhoDoArquivo)), dados(std::make_unique<Dados>()) {
    std::error_code erro;
    if (!std::filesystem::exists(caminho, erro)) {
        return;
    }
    // It holds scrambled passwords: an older file readable by others is closed to them at the
    // first look. Where the owner cannot change the mode (a file of another user), the file is
    // still read; writing it replaces it with an owner-only one anyway.
    const auto abertas = std::filesystem::perms::group_all | std::filesystem::perms::others_all;
    const auto estado = std::filesystem::status(caminho, erro);
    if (!erro && (estado.permissions() & abertas) != std::filesystem::perms::none) {
        std::filesystem::permissions(caminho, abertas, std::filesystem::perm_options::remove, erro);
    }
    const std::string conteudo = Plataforma::LerArquivo(caminho);
    if (dados->ini.LoadData(conteudo.data(), conteudo.size()) < 0) {
        throw EDUZeDFeException("Não foi possível ler o arquivo \"" + caminho + "\"");
    }
}

ArquivoIni::~ArquivoIni() = default;

std::string ArquivoIni::LerTexto(const std::string& secao, const std::string& chave,
                                 const std::string& padrao) const {
    const char* valor = dados->ini.GetValue(secao.c_str(), chave.c_str(), nullptr);
    return valor != nullptr ? std::string(valor) : padrao;
}

long long ArquivoIni::LerInteiro(const std::string& secao, const std::string& chave, long long padrao) const {
    const char* valor = dados->ini.GetValue(secao.c_str(), chave.c_str(), nullptr);
    if (valor == nullptr) {
        return padrao;
    }
    const std::string texto(valor);
    long long numero = 0;
    const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), numero);
    return (erro == std::errc() && fim == texto.data() + texto.size() && !texto.empty()) ? numero : padrao;
}

bool ArquivoIni::ExisteChave(const std::string& secao, const std::string& chave) const {
    return dados->ini.GetValue(secao.c_str(), chave.c_str(), nullptr) != nullptr;
}

void ArquivoIni::GravarTexto(const std::string& secao, const std::string& chave, const std::string& valor) {
    GravarTextos(secao, {{chave, valor}});
}

void ArquivoIni::GravarTextos(const std::string& secao,
                              std::initializer_list<std::pair<std::string, std::string>> valores) {
    for (const auto& [chave, valor] : valores) {
        if (dados->ini.SetValue(secao.c_str(), chave.c_str(), valor.c_str()) < 0) {
            throw EDUZeDFeException("Não foi possível gravar o arquivo \"" + caminho + "\"");
        }
    }
    std::string conteudo;
    if (dados->ini.Save(conteudo) < 0) {
        throw EDUZeDFeException("Não foi possível gravar o arquivo \"" + caminho + "\"");
    }
    Plataforma::GravarArquivoAtomico(caminho, conteudo, true);
}

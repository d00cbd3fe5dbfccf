#include "TabelaURL.h"

#include "Configuracoes.h"

namespace {
constexpr const char* UrlHomologacaoSC =
    "http://webservices.sathomologa.sef.sc.gov.br/wsDfeSiv/Recepcao.asmx";

std::string ChaveDaTabelaURL(const std::string& uf, int indiceAmbiente) {
    return uf + (indiceAmbiente == AmbienteHomologacao ? "-H" : "-P");
}

std::array<std::string, QuantidadeDeChavesURL> montarChaves() {
    static constexpr std::array<const char*, QuantidadeDeChavesURL / 2> Estados = {
        "SC", "AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT",
        "PA", "PB", "PE", "PI", "PR", "RJ", "RN", "RO", "RR", "RS", "SE", "SP", "TO"};
    std::array<std::string, QuantidadeDeChavesURL> chaves;
    std::size_t i = 0;
    for (const char* uf : Estados) {
        chaves.at(i++) = std::string(uf) + "-H";
        chaves.at(i++) = std::string(uf) + "-P";
    }
    return chaves;
}
} // namespace

const std::array<std::string, QuantidadeDeChavesURL>& ChavesDaTabelaURL() {
    static const auto chaves = montarChaves();
    return chaves;
}

std::string PadraoDaTabelaURL(const std::string& chave) {
    return chave == "SC-H" ? UrlHomologacaoSC : "";
}

std::string AtualizarTabelaURL(ArquivoIni& ini, const std::string& uf, int indiceAmbiente) {
    // Only missing keys are written: a key already present would be written back unchanged, and
    // every write rewrites and syncs the whole file.
    for (const std::string& chave : ChavesDaTabelaURL()) {
        if (!ini.ExisteChave("URL", chave)) {
            ini.GravarTexto("URL", chave, PadraoDaTabelaURL(chave));
        }
    }
    return ini.LerTexto("URL", ChaveDaTabelaURL(uf, indiceAmbiente), "");
}

std::string LerEnderecoDaTabelaURL(const ArquivoIni& ini, const std::string& uf, int indiceAmbiente) {
    const std::string chave = ChaveDaTabelaURL(uf, indiceAmbiente);
    // A key outside the table has no default, as AtualizarTabelaURL adds none for it.
    return ini.LerTexto("URL", chave, PadraoDaTabelaURL(chave));
}

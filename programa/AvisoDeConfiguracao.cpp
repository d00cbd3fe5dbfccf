/*
 * Builds the Portuguese notice from up to three independent sentences, in a fixed order, so
 * several missing things show together.
 */
#include "AvisoDeConfiguracao.h"

#include "Configuracoes.h"

std::string TextoSemEndereco(const std::string& uf, int indiceAmbiente) {
    // The last literal is split after \xB5 because a hexadecimal escape takes in every hex digit
    // that follows, and the "e" of "es." would become part of it.
    return "Sem endere\xC3\xA7o do servi\xC3\xA7o para " + uf + " em " +
           (indiceAmbiente == AmbienteHomologacao ? "Homologa\xC3\xA7\xC3\xA3o" : "Produ\xC3\xA7\xC3\xA3o") +
           ": grave " + ChaveDoEndereco(uf, indiceAmbiente) +
           " no arquivo de configura\xC3\xA7\xC3\xB5"
           "es.";
}

std::string AvisoDeConfiguracao(bool arquivoExiste, const std::string& certificado, const std::string& url,
                                const std::string& uf, int indiceAmbiente) {
    std::string aviso;
    // The space goes in only before a second or later sentence, so the notice neither starts nor
    // ends with one.
    const auto juntar = [&aviso](const std::string& parte) { aviso += (aviso.empty() ? "" : " ") + parte; };
    if (!arquivoExiste) {
        juntar("Programa ainda n\xC3\xA3o configurado.");
    }
    if (certificado.empty()) {
        juntar("Escolha o certificado digital e clique em \"Salvar Configura\xC3\xA7\xC3\xA3o\".");
    }
    if (url.empty()) {
        // The window has no field for it: the technician writes the key into the settings file.
        juntar(TextoSemEndereco(uf, indiceAmbiente));
    }
    return aviso;
}

/*
 * Checks the table of service addresses in the [URL] section of the program's INI file: its key
 * list, what a first run writes, which address a state and environment pick, and that a failed
 * write is reported. The lookups open an ArquivoIni on the settings file and hand it to
 * AtualizarTabelaURL, which both adds the missing keys and returns the chosen address. What it
 * left behind is then read back from the raw text or through a fresh ArquivoIni, so the checks
 * rest on what reached the disk.
 */
#include "TabelaURL.h"

#include "AmbienteDeTeste.h"
#include "ArquivoIni.h"
#include "CaminhosDoPrograma.h"
#include "Configuracoes.h"
#include "DUZeDFeException.h"

#include <set>
#include <sstream>

namespace {
const std::string UrlSC = "http://webservices.sathomologa.sef.sc.gov.br/wsDfeSiv/Recepcao.asmx";

// Blank lines are dropped, so a comparison does not depend on how the INI writer spaces its
// sections.
std::vector<std::string> linhas(const std::string& texto) {
    std::vector<std::string> resultado;
    std::istringstream entrada(texto);
    for (std::string linha; std::getline(entrada, linha);) {
        if (!linha.empty()) {
            resultado.push_back(linha);
        }
    }
    return resultado;
}

using TabelaURL = AmbienteDoPrograma;

TEST_F(TabelaURL, FiftyFourKeysSantaCatarinaFirstThenTheStatesInOrder) {
    const auto& chaves = ChavesDaTabelaURL();
    const std::string esperadas[] = {"SC-H", "SC-P", "AC-H", "AC-P", "AL-H", "AL-P", "AM-H", "AM-P", "AP-H",
                                     "AP-P", "BA-H", "BA-P", "CE-H", "CE-P", "DF-H", "DF-P", "ES-H", "ES-P",
                                     "GO-H", "GO-P", "MA-H", "MA-P", "MG-H", "MG-P", "MS-H", "MS-P", "MT-H",
                                     "MT-P", "PA-H", "PA-P", "PB-H", "PB-P", "PE-H", "PE-P", "PI-H", "PI-P",
                                     "PR-H", "PR-P", "RJ-H", "RJ-P", "RN-H", "RN-P", "RO-H", "RO-P", "RR-H",
                                     "RR-P", "RS-H", "RS-P", "SE-H", "SE-P", "SP-H", "SP-P", "TO-H", "TO-P"};
    // An assertion that stops the test, because the loop below runs to chaves.size() and would
    // index past esperadas if the table had grown.
    ASSERT_EQ(chaves.size(), std::size(esperadas));
    for (std::size_t i = 0; i < chaves.size(); ++i) {
        EXPECT_EQ(chaves[i], esperadas[i]) << i;
    }
}

TEST_F(TabelaURL, AFirstRunWritesOnlyTheTableWithTheHomologationServiceOfSantaCatarina) {
    ArquivoIni ini(ArquivoIniDoPrograma());
    EXPECT_EQ(AtualizarTabelaURL(ini, "SC", AmbienteHomologacao), UrlSC);

    std::vector<std::string> esperadas = {"[URL]"};
    for (const auto& chave : ChavesDaTabelaURL()) {
        // SC-H carries the address and the other 53 keys are written empty, as in "SC-P=".
        // Comparing the whole text also shows that no other section was created.
        esperadas.push_back(chave + "=" + (chave == "SC-H" ? UrlSC : ""));
    }
    EXPECT_EQ(linhas(TextoDoIni()), esperadas);
}

TEST_F(TabelaURL, PicksTheStateAndEnvironmentKeepingWhatIsThere) {
    EscreverIni("[URL]\nSP-P=https://sp.example/recepcao.asmx\nSC-H=https://outro.example/sc.asmx\n"
                "[CONFIG]\nWSUF=SP\n");
    struct Case {
        std::string uf;
        int ambiente;
        std::string url;
    } casos[] = {
        {"SP", AmbienteProducao, "https://sp.example/recepcao.asmx"},
        {"SP", AmbienteHomologacao, ""},
        {"SC", AmbienteHomologacao, "https://outro.example/sc.asmx"},
        {"SC", AmbienteProducao, ""},
        {"SC", -1, ""}, // no environment chosen counts as production
        {"XX", AmbienteHomologacao, ""},
        {"", AmbienteProducao, ""},
        // Key names are compared without regard to case, as the Windows INI functions do.
        {"sp", AmbienteProducao, "https://sp.example/recepcao.asmx"},
    };
    for (const auto& c : casos) {
        // The file is reopened for each case, so from the second case on the lookup works on a
        // table that the first one has already completed.
        ArquivoIni ini(ArquivoIniDoPrograma());
        EXPECT_EQ(AtualizarTabelaURL(ini, c.uf, c.ambiente), c.url) << c.uf << " " << c.ambiente;
    }
    const ArquivoIni depois(ArquivoIniDoPrograma());
    std::size_t chavesNaTabela = 0;
    for (const auto& linha : linhas(TextoDoIni())) {
        // The comparison adds 1 for a line holding "-H=" or "-P=" and 0 otherwise. "WSUF=SP" has
        // neither, so just the table's keys are counted, and a key written twice would push the
        // total above the expected number.
        chavesNaTabela += linha.find("-H=") != std::string::npos || linha.find("-P=") != std::string::npos;
    }
    EXPECT_EQ(chavesNaTabela, QuantidadeDeChavesURL);
    // The cases with state XX and with no state looked up these two names. An unknown key yields
    // an empty address and must not be added to the table.
    EXPECT_FALSE(depois.ExisteChave("URL", "XX-H"));
    EXPECT_FALSE(depois.ExisteChave("URL", "-P"));
    EXPECT_EQ(depois.LerTexto("URL", "SC-H", ""), "https://outro.example/sc.asmx");
    EXPECT_EQ(depois.LerTexto("CONFIG", "WSUF", ""), "SP");
}

TEST_F(TabelaURL, AFileThatCannotBeWrittenFails) {
    // The executable's path is moved into a folder that does not exist before the settings path is
    // asked for, so the INI file has nowhere to be written.
    Plataforma::DefinirCaminhoDoExecutavel((pasta / "nao-existe" / "VirodizedOzureZ").string());
    ArquivoIni ini(Plataforma::ArquivoDeConfiguracoesDoPrograma());
    EXPECT_THROW((void)AtualizarTabelaURL(ini, "SC", AmbienteHomologacao), EDUZeDFeException);
}
} // namespace

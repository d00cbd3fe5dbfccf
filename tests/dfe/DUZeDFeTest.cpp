/*
 * Exercises the TDUZeDFe component from the outside: the values it holds after construction, its
 * log and error path, and the saving of files. LancarErro's text reaches OnGerarLog with a prefix,
 * and the flag the handler sets decides whether EDUZeDFeException is raised. GravarArquivo reports
 * its failures in the same form, so its tests watch the log and the exception together. Those
 * tests share a fixture with a temporary folder and an executable path that is set through
 * Plataforma and cleared again afterwards.
 */
#include "DUZeDFe.h"

#include "ArquivosDeTeste.h"
#include "DUZeDFeException.h"
#include "DUZeDFeUtil.h"
#include "PastaTemporaria.h"
#include "Plataforma.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace fs = std::filesystem;

namespace {
const std::string DeclaracaoUtf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

TEST(Componente, AboutIsReadOnly) {
    TDUZeDFe componente;
    componente.SetAbout("outra coisa");
    EXPECT_EQ(componente.About(), "DUZeDFe Ver: 0.1.0a");
}

TEST(Componente, ConstructionCopiesTheConfigurationIntoTheFacade) {
    TDUZeDFe componente;
    auto& ssl = componente.SSL();
    EXPECT_EQ(ssl.SSLLib(), TSSLLib::libCapicom);
    EXPECT_EQ(ssl.TimeOut(), 5000);
    EXPECT_EQ(ssl.ArquivoPFX(), "");
    EXPECT_EQ(ssl.NumeroSerie(), "");
    EXPECT_EQ(ssl.Senha(), "");
    EXPECT_EQ(ssl.NameSpaceURI(), "");
    EXPECT_EQ(ssl.ArquivoCA(), "");
    EXPECT_FALSE(componente.OnGerarLog);
    EXPECT_FALSE(componente.OnTransmitError);
}

// A component whose factory and namespace query are its own shows that both overrides are
// reached during construction.
class ComponenteDerivado : public TDUZeDFe {
public:
    // A virtual call made while the base constructor runs would reach the base versions. The tag
    // therefore postpones that work, and Inicializar runs here, where the overrides are already in
    // force.
    ComponenteDerivado() : TDUZeDFe(ConstrucaoAdiada{}) { Inicializar(); }
    [[nodiscard]] std::string NameSpaceURI() const override { return "http://exemplo/ns"; }
    // The default value is set before the constructor's body, so the call counted by Inicializar
    // is not overwritten.
    int fabricas = 0;

protected:
    // Counts the call and leaves the creation to the base, so the component works with an ordinary
    // configuration object.
    std::unique_ptr<TConfiguracoes> CriarConfiguracoes() override {
        ++fabricas;
        return TDUZeDFe::CriarConfiguracoes();
    }
};

TEST(Componente, ADerivedComponentsFactoryAndNamespaceAreUsed) {
    ComponenteDerivado componente;
    EXPECT_EQ(componente.fabricas, 1);
    EXPECT_EQ(componente.SSL().NameSpaceURI(), "http://exemplo/ns");
}

TEST(RegistrarLog, CallsTheHandlerOnlyForATextAndResetsTheFlag) {
    TDUZeDFe componente;
    std::vector<std::string> linhas;
    componente.OnGerarLog = [&](const std::string& linha, bool& tratado) {
        linhas.push_back(linha);
        tratado = true;
    };
    // Starts as true so that the next check proves the flag is cleared even when an empty text
    // keeps the handler from running.
    bool tratado = true;
    componente.RegistrarLog("", tratado);
    EXPECT_FALSE(tratado);
    EXPECT_TRUE(linhas.empty());
    componente.RegistrarLog("linha", tratado);
    EXPECT_TRUE(tratado);
    EXPECT_EQ(linhas, std::vector<std::string>{"linha"});

    // The flag is still true from the call before; without a handler it must come back false, or a
    // caller would take the error as handled.
    componente.OnGerarLog = nullptr;
    componente.RegistrarLog("linha", tratado);
    EXPECT_FALSE(tratado);
}

TEST(LancarErro, LogsAndRaisesTheTextWithTheCaughtMessageAfterCrLf) {
    // The separator depends on the exception alone: an empty message with a cause still gives CR
    // LF and "causa", while a message without a cause gets no line break.
    struct Case {
        std::string msg;
        bool comExcecao;
        std::string esperado;
    } casos[] = {
        {"Falhou", false, "Falhou"},
        {"Falhou", true, "Falhou\r\ncausa"},
        {"", true, "\r\ncausa"},
        {"", false, ""},
    };
    for (const auto& c : casos) {
        TDUZeDFe componente;
        std::vector<std::string> linhas;
        componente.OnGerarLog = [&](const std::string& linha, bool&) { linhas.push_back(linha); };
        const std::runtime_error causa("causa");
        try {
            componente.LancarErro(c.msg, c.comExcecao ? &causa : nullptr);
            // Records the failure and goes on with the next case, where FAIL would leave the whole
            // test.
            ADD_FAILURE() << "nothing raised for " << c.esperado;
        } catch (const EDUZeDFeException& e) {
            EXPECT_EQ(e.what(), c.esperado);
        }
        // The prefix goes to the log only, not into the exception's text. An empty error is logged
        // too, as "ERRO: ".
        EXPECT_EQ(linhas, std::vector<std::string>{"ERRO: " + c.esperado});
    }
}

TEST(LancarErro, AHandledErrorIsNotRaised) {
    TDUZeDFe componente;
    componente.OnGerarLog = [](const std::string&, bool& tratado) { tratado = true; };
    EXPECT_NO_THROW(componente.LancarErro("tratado"));
}

class GravarArquivo : public ::testing::Test {
protected:
    // The path outlives the fixture, so it is reset here, which also happens after a failed
    // assertion.
    void TearDown() override { Plataforma::DefinirCaminhoDoExecutavel(""); }
    PastaTemporaria pasta;
    TDUZeDFe componente;
};

TEST_F(GravarArquivo, ChoosesTheFolderAndAddsTheDeclaration) {
    const std::string raiz = pasta.Caminho().string() + D;
    // Makes the default folder predictable: with no folder in the name or the argument, c.xml
    // lands in Docs beside this executable.
    Plataforma::DefinirCaminhoDoExecutavel(raiz + "bin" + D + "VirodizedOzureZ");
    struct Case {
        // The folder in the name wins over the argument, as a.xml shows. The "<-><->" marks are
        // cut out wherever they stand, so "x<-><->y" is written as "xy". The trailing blank in
        // "ainda " is trimmed before the folders are created.
        std::string nome, pastaArgumento, conteudo, arquivoEsperado, gravado;
    } casos[] = {
        {raiz + "nomeada" + D + "a.xml", raiz + "ignorada", "<a/>", raiz + "nomeada" + D + "a.xml",
         DeclaracaoUtf8 + "<a/>"},
        {"b.xml", raiz + "argumento", "<b>x<-><->y</b>", raiz + "argumento" + D + "b.xml",
         DeclaracaoUtf8 + "<b>xy</b>"},
        {"c.xml", "", "<?xml version=\"1.0\" ENCODING=\"Utf-8\"?><c/><-><->",
         raiz + "bin" + D + "Docs" + D + "c.xml", "<?xml version=\"1.0\" ENCODING=\"Utf-8\"?><c/>"},
        {"d.xml", raiz + "fundo" + D + "mais" + D + "ainda ", "<?xml version=\"1.0\"?><d/>",
         raiz + "fundo" + D + "mais" + D + "ainda" + D + "d.xml",
         DeclaracaoUtf8 + "<?xml version=\"1.0\"?><d/>"},
        {"e.xml", raiz + "argumento", std::string(50, ' ') + "encoding=\"utf-8\"",
         raiz + "argumento" + D + "e.xml", DeclaracaoUtf8 + std::string(50, ' ') + "encoding=\"utf-8\""},
        {"f.xml", raiz + "argumento", "<-><->a<-><->", raiz + "argumento" + D + "f.xml",
         DeclaracaoUtf8 + "a"},
    };
    for (const auto& c : casos) {
        EXPECT_TRUE(componente.GravarArquivo(c.nome, c.conteudo, c.pastaArgumento));
        EXPECT_EQ(Plataforma::LerArquivo(c.arquivoEsperado), c.gravado) << c.nome;
    }
    // An existing file is replaced.
    EXPECT_TRUE(componente.GravarArquivo("b.xml", "<novo/>", raiz + "argumento"));
    // The new text is two characters shorter than the old one, so a file overwritten without being
    // cut would show a leftover tail here.
    EXPECT_EQ(Plataforma::LerArquivo(raiz + "argumento" + D + "b.xml"), DeclaracaoUtf8 + "<novo/>");
}

TEST_F(GravarArquivo, FailuresComeAsTheSaveError) {
    const std::string raiz = pasta.Caminho().string() + D;
    // An ordinary file that later stands in the way of a folder of the same name.
    GravarTexto(raiz + "arquivo", "x");
    std::vector<std::string> linhas;
    componente.OnGerarLog = [&](const std::string& linha, bool&) { linhas.push_back(linha); };
    try {
        componente.GravarArquivo("", "<a/>", raiz);
        FAIL() << "an empty name was accepted";
    } catch (const EDUZeDFeException& e) {
        EXPECT_STREQ(e.what(), "Erro ao salvar.\r\nNome de arquivo não informado");
    }
    // One line only: the cause is part of the save error and is not logged separately.
    EXPECT_EQ(linhas, std::vector<std::string>{"ERRO: Erro ao salvar.\r\nNome de arquivo não informado"});

    // A folder that cannot be created, because a file stands where it should be.
    try {
        componente.GravarArquivo("a.xml", "<a/>", raiz + "arquivo" + D + "sub");
        FAIL() << "a folder below a file was accepted";
    } catch (const EDUZeDFeException& e) {
        // Finding the prefix at position 0 means the text starts with it. The reason behind it
        // comes from the system, so the next check asks only that there is one.
        EXPECT_EQ(std::string(e.what()).rfind("Erro ao salvar.\r\n", 0), 0U) << e.what();
        EXPECT_GT(std::string(e.what()).size(), std::string("Erro ao salvar.\r\n").size());
    }

    // With the handler taking the error nothing is raised, and nothing is written.
    componente.OnGerarLog = [](const std::string&, bool& tratado) { tratado = true; };
    EXPECT_FALSE(componente.GravarArquivo("", "<a/>", raiz));
}

} // namespace

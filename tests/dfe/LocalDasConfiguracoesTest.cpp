// Where the settings file lives: beside a program run from a folder of its own, in the user's
// configuration folder for an installed one.
#include "ArquivoIni.h"
#include "CaminhosDoPrograma.h"
#include "PastaTemporaria.h"
#include "Plataforma.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

#ifndef _WIN32
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

// Sets an environment variable for one test and puts the old value back.
class VariavelTemporaria {
public:
    // A value of nullopt removes the variable, while an empty string sets it to empty; the cases
    // on XDG_CONFIG_HOME need both states.
    VariavelTemporaria(const char* nome, const std::optional<std::string>& valor) : nome(nome) {
        // The old value is copied into a string before the change because a later setenv or
        // unsetenv may invalidate the pointer from getenv. A variable that was not set leaves
        // anterior empty, so the destructor unsets it again.
        if (const char* atual = std::getenv(nome)) {
            anterior = atual;
        }
        if (valor) {
            setenv(nome, valor->c_str(), 1);
        } else {
            unsetenv(nome);
        }
    }
    ~VariavelTemporaria() {
        if (anterior) {
            setenv(nome, anterior->c_str(), 1);
        } else {
            unsetenv(nome);
        }
    }
    // A second object holding the same old value would restore it twice, possibly over a newer
    // change, so copies and moves are ruled out.
    VariavelTemporaria(const VariavelTemporaria&) = delete;
    VariavelTemporaria& operator=(const VariavelTemporaria&) = delete;
    VariavelTemporaria(VariavelTemporaria&&) = delete;
    VariavelTemporaria& operator=(VariavelTemporaria&&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* nome;
    std::optional<std::string> anterior;
};

class LocalDasConfiguracoes : public ::testing::Test {
protected:
    // Only the folder is created; the executable is just a path, and its last part gives the
    // settings file its name: bin/VirodizedOzureZ leads to VirodizedOzureZ.ini.
    void SetUp() override {
        fs::create_directories(programa);
        Plataforma::DefinirCaminhoDoExecutavel((programa / "VirodizedOzureZ").string());
    }
    // Both settings outlast a single test, so they are emptied here, even for the tests that set
    // no installation folder.
    void TearDown() override {
        Plataforma::DefinirCaminhoDoExecutavel("");
        Plataforma::DefinirPastaDeInstalacao("");
    }

    // Must stay declared before the two paths below, whose initialisers call it.
    PastaTemporaria pasta;
    fs::path programa = pasta.Caminho() / "bin";
    fs::path configuracoes = pasta.Caminho() / "xdg";
};

TEST_F(LocalDasConfiguracoes, AProgramRunFromItsOwnWritableFolderKeepsTheFileBesideIt) {
    VariavelTemporaria xdg("XDG_CONFIG_HOME", configuracoes.string());
    EXPECT_EQ(Plataforma::ArquivoDeConfiguracoesDoPrograma(), (programa / "VirodizedOzureZ.ini").string());
    EXPECT_EQ(Plataforma::LocalDoArquivoDeConfiguracoes(programa.string(), "VirodizedOzureZ.ini"),
              (programa / "VirodizedOzureZ.ini").string());
    // Asking for the location must not create the user's folder when it isn't used.
    EXPECT_FALSE(fs::exists(configuracoes));
}

TEST_F(LocalDasConfiguracoes, AnInstalledProgramKeepsItInTheUsersFolderReadableByTheOwnerOnly) {
    // The folder is still writable here, so being the installation folder is what moves the file
    // away from it.
    Plataforma::DefinirPastaDeInstalacao(programa.string());
    VariavelTemporaria xdg("XDG_CONFIG_HOME", configuracoes.string());
    const std::string esperado = (configuracoes / "VirodizedOzureZ" / "VirodizedOzureZ.ini").string();
    EXPECT_EQ(Plataforma::ArquivoDeConfiguracoesDoPrograma(), esperado);
    // The command-line companion, installed beside the window program, shares the same file.
    EXPECT_EQ(Plataforma::LocalDoArquivoDeConfiguracoes(programa.string(), "VirodizedOzureZ.ini"), esperado);

    // The test never creates this folder, so it has to exist, with mode 0700, as a result of the
    // calls above.
    EXPECT_EQ(fs::status(configuracoes / "VirodizedOzureZ").permissions(), fs::perms::owner_all);
    ArquivoIni ini(Plataforma::ArquivoDeConfiguracoesDoPrograma());
    // The file must be written before its mode can be checked.
    ini.GravarTexto("CONFIG", "WSUF", "SC");
    EXPECT_EQ(fs::status(esperado).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::exists(programa / "VirodizedOzureZ.ini"));
}

TEST_F(LocalDasConfiguracoes, TheUsersFolderFollowsXdgConfigHomeOrHomeDotConfig) {
    const fs::path casa = pasta.Caminho() / "casa";
    VariavelTemporaria home("HOME", casa.string());
    struct Case {
        std::optional<std::string> xdg;
        fs::path esperado;
    } casos[] = {
        {configuracoes.string(), configuracoes / "VirodizedOzureZ"},
        {std::nullopt, casa / ".config" / "VirodizedOzureZ"},
        {"", casa / ".config" / "VirodizedOzureZ"},
        // A relative XDG_CONFIG_HOME is invalid and ignored.
        {"relativa/cfg", casa / ".config" / "VirodizedOzureZ"},
    };
    for (const auto& c : casos) {
        // Lives for one pass of the loop, so each case starts from the variable's original state.
        VariavelTemporaria xdg("XDG_CONFIG_HOME", c.xdg);
        EXPECT_EQ(Plataforma::PastaDeConfiguracoesDoUsuario(), c.esperado.string())
            << c.xdg.value_or("(unset)");
    }
}

TEST_F(LocalDasConfiguracoes, AFolderTheUserMayNotWriteSendsTheFileToTheUsersFolder) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root may write into any folder; the installed folder case covers root";
    }
    VariavelTemporaria xdg("XDG_CONFIG_HOME", configuracoes.string());
    // Without the write bit the folder can still be listed and entered, but no file can be created
    // in it.
    fs::permissions(programa, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(Plataforma::ArquivoDeConfiguracoesDoPrograma(),
              (configuracoes / "VirodizedOzureZ" / "VirodizedOzureZ.ini").string());
    // Reached even after a mismatch, because EXPECT_EQ does not end the test.
    fs::permissions(programa, fs::perms::owner_all);
}
} // namespace
#endif

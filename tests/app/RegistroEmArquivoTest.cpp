// The log kept on disk for support: appended line by line, rotated by size keeping a few files,
// in the user's state folder for an installed copy; and the window's log lines reaching it, and
// copied from the list's context menu.
#include "RegistroEmArquivo.h"

#include "AmbienteDeTeste.h"
#include "CaminhosDoPrograma.h"
#include "DUZeDFeException.h"
#include "ListaDeLog.h"
#include "uPrincipal.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

namespace {
namespace fs = std::filesystem;

using RegistroDoLog = AmbienteDoPrograma;

TEST_F(RegistroDoLog, LinesAreAppendedAndRotatedKeepingAFewFiles) {
    const fs::path pastaDoLog = pasta / "estado" / "VirodizedOzureZ";
    // 30 bytes a file at most before it moves on; three files kept.
    RegistroEmArquivo registro(pastaDoLog.string(), true, 30, 3);
    const std::string arquivo = (pastaDoLog / "VirodizedOzureZ.log").string();
    EXPECT_EQ(registro.Arquivo(), arquivo);
    for (int i = 1; i <= 8; ++i) {
        registro.Acrescentar("linha numero " + std::to_string(i)); // 15 bytes with the newline
    }
    // Two lines a file: 7-8 in the current one, 5-6 and 3-4 in the older ones, 1-2 gone.
    EXPECT_EQ(Plataforma::LerArquivo(arquivo), "linha numero 7\nlinha numero 8\n");
    EXPECT_EQ(Plataforma::LerArquivo(arquivo + ".1"), "linha numero 5\nlinha numero 6\n");
    EXPECT_EQ(Plataforma::LerArquivo(arquivo + ".2"), "linha numero 3\nlinha numero 4\n");
    EXPECT_FALSE(fs::exists(arquivo + ".3"));
    EXPECT_EQ(fs::status(pastaDoLog).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(RegistroDoLog, AFolderThatCannotBeMadeFailsWithItsName) {
    Plataforma::GravarArquivoAtomico((pasta / "arquivo").string(), "x");
    RegistroEmArquivo registro((pasta / "arquivo" / "log").string());
    try {
        registro.Acrescentar("x");
        ADD_FAILURE() << "a log under a regular file was written";
    } catch (const EDUZeDFeException& e) {
        EXPECT_NE(std::string(e.what()).find((pasta / "arquivo" / "log").string()), std::string::npos)
            << e.what();
    }
    // Not told to make it: nothing kept, nothing raised.
    EXPECT_NO_THROW(RegistroEmArquivo((pasta / "falta").string(), false).Acrescentar("x"));
    EXPECT_FALSE(fs::exists(pasta / "falta"));
}

TEST_F(RegistroDoLog, AnInstalledCopyKeepsItInTheUsersStateFolder) {
    const char* antes = std::getenv("XDG_STATE_HOME");
    const std::optional<std::string> anterior =
        antes != nullptr ? std::optional<std::string>(antes) : std::nullopt;
    setenv("XDG_STATE_HOME", (pasta / "estado").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (pasta / "cfg").c_str(), 1);
    EXPECT_EQ(RegistroDoPrograma().Arquivo(), (pasta / "VirodizedOzureZ.log").string());
    Plataforma::DefinirPastaDeInstalacao(pasta.string());
    EXPECT_EQ(RegistroDoPrograma().Arquivo(),
              (pasta / "estado" / "VirodizedOzureZ" / "VirodizedOzureZ.log").string());
    Plataforma::DefinirPastaDeInstalacao("");
    unsetenv("XDG_CONFIG_HOME");
    if (anterior) {
        setenv("XDG_STATE_HOME", anterior->c_str(), 1);
    } else {
        unsetenv("XDG_STATE_HOME");
    }
}

TEST_F(RegistroDoLog, TheWindowsLinesReachTheFileAndTheListCopiesThem) {
    DialogosRoteirizados dialogos;
    auto janela = std::make_unique<TfrmPrincipal>(dialogos, [] { return true; });
    const std::string arquivo = (pasta / "VirodizedOzureZ.log").string();
    const std::string texto = Plataforma::LerArquivo(arquivo);
    EXPECT_EQ(texto.rfind("(info) 2016-05-02 14:03:05 - Inicializando Aplicativo!\n", 0), 0U) << texto;
    EXPECT_NE(texto.find("Iniciado Automaticamente!\n"), std::string::npos) << texto;

    QAction* copiar = janela->lbLog->findChild<QAction*>("acaoCopiarLog");
    QAction* copiarTudo = janela->lbLog->findChild<QAction*>("acaoCopiarTodoOLog");
    ASSERT_NE(copiar, nullptr);
    ASSERT_NE(copiarTudo, nullptr);
    EXPECT_EQ(copiar->text(), "Copiar");
    EXPECT_EQ(janela->lbLog->contextMenuPolicy(), Qt::ActionsContextMenu);
    janela->lbLog->selecionarLinha(janela->lbLog->count() - 1);
    copiar->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              "(info) 2016-05-02 14:03:05 - Inicializando Aplicativo!");
    copiarTudo->trigger();
    // Oldest first, as the file reads.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), Plataforma::LerArquivo(arquivo));
}

} // namespace

// One monitor per outbox: the lock's place in the program's own sub-folder, how a second monitor
// is told who holds the outbox, and the lock following the outbox the settings name.
#include "TravaDoMonitor.h"

#include "MonitorDePasta.h"
#include "PastaTemporaria.h"
#include "Plataforma.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using Plataforma::DonoDaTrava;

TEST(TravaDoMonitor, OArquivoFicaOcultoNaSubpastaDoProgramaEForaDasListagensDoCiclo) {
    PastaTemporaria pasta;
    const std::string envio = pasta.Em("envio");
    // The lock lives in the Assinado folder below the outbox. For "/x/envio" the path is
    // "/x/envio/Assinado/.monitor.trava".
    EXPECT_EQ(ArquivoDaTravaDoMonitor(envio), envio + "/Assinado/.monitor.trava");
    const std::string nome = fs::path(ArquivoDaTravaDoMonitor(envio)).filename().string();
    EXPECT_EQ(nome.front(), '.');
    EXPECT_FALSE(nome.starts_with(Plataforma::PrefixoTemporario));

    // Made with its folders, as the cycle makes them.
    TravaDoMonitor trava("blocox monitorar");
    // Tomar answers with the holder that stands in the way, so std::nullopt means the lock was
    // obtained.
    EXPECT_EQ(trava.Tomar(envio), std::nullopt);
    EXPECT_TRUE(trava.Tomada());
    EXPECT_TRUE(fs::is_regular_file(ArquivoDaTravaDoMonitor(envio)));
    // The lock file is already in the folder at this point, and neither listing may report it, or
    // the cycle would take it for an entry to handle.
    EXPECT_TRUE(ListarArquivosXML(envio + "/Assinado").empty());
    EXPECT_TRUE(ListarOutrasEntradasXML(envio + "/Assinado").empty());
}

// Both monitors live in this one process, so the lock has to conflict between two objects and not
// just between two processes. The process number is the same for both, and the name given to the
// constructor tells them apart.
TEST(TravaDoMonitor, UmSegundoMonitorSabeQuemTemAPastaETomaQuandoElaELiberada) {
    PastaTemporaria pasta;
    const std::string envio = pasta.Em("envio");
    EXPECT_EQ(MonitorDaPasta(envio), std::nullopt);
    TravaDoMonitor primeiro("blocox monitorar");
    ASSERT_EQ(primeiro.Tomar(envio), std::nullopt);
    // Held already: taken again, nothing changes.
    EXPECT_EQ(primeiro.Tomar(envio), std::nullopt);
    const DonoDaTrava dono{::getpid(), "blocox monitorar"};
    EXPECT_EQ(MonitorDaPasta(envio), dono);

    TravaDoMonitor segundo("VirodizedOzureZ");
    EXPECT_EQ(segundo.Tomar(envio), dono);
    EXPECT_FALSE(segundo.Tomada());
    // A try block instead of EXPECT_THROW, since both the message and the holder carried by the
    // exception are examined. ADD_FAILURE covers the case where Garantir returns normally.
    try {
        segundo.Garantir(envio);
        ADD_FAILURE() << "no exception";
    } catch (const EPastaJaMonitorada& e) {
        EXPECT_EQ(std::string(e.what()), "A pasta de envio " + envio +
                                             " j\xC3\xA1 \xC3\xA9 monitorada pelo processo " +
                                             std::to_string(::getpid()) + " (blocox monitorar)");
        EXPECT_EQ(e.Dono(), dono);
    }

    // Soltar frees the folder at once, without waiting for the object to be destroyed. The roles
    // then swap: segundo gets the lock and primeiro is told about segundo.
    primeiro.Soltar();
    EXPECT_EQ(MonitorDaPasta(envio), std::nullopt);
    EXPECT_NO_THROW(segundo.Garantir(envio));
    EXPECT_EQ(MonitorDaPasta(envio), (DonoDaTrava{::getpid(), "VirodizedOzureZ"}));
    EXPECT_EQ(primeiro.Tomar(envio), (DonoDaTrava{::getpid(), "VirodizedOzureZ"}));
}

TEST(TravaDoMonitor, ATravaSegueAPastaDeEnvioQueAsConfiguracoesNomeiam) {
    PastaTemporaria pasta;
    const std::string antiga = pasta.Em("antiga");
    const std::string nova = pasta.Em("nova");
    TravaDoMonitor trava("VirodizedOzureZ");
    ASSERT_EQ(trava.Tomar(antiga), std::nullopt);
    // One object holds one outbox at a time. Taking nova succeeds and also gives up antiga, which
    // the next two checks confirm from outside the object.
    ASSERT_EQ(trava.Tomar(nova), std::nullopt);
    EXPECT_EQ(MonitorDaPasta(antiga), std::nullopt);
    EXPECT_EQ(MonitorDaPasta(nova), (DonoDaTrava{::getpid(), "VirodizedOzureZ"}));

    // The old outbox is free for another monitor at once; the new one is held until let go.
    TravaDoMonitor outro("blocox monitorar");
    ASSERT_EQ(outro.Tomar(antiga), std::nullopt);
    trava.Soltar();
    // Here trava holds nothing, having just let go, and takes nova again. With antiga released by
    // outro as well, outro's attempt on nova must fail and name trava as the holder.
    ASSERT_EQ(trava.Tomar(nova), std::nullopt);
    outro.Soltar();
    ASSERT_EQ(outro.Tomar(nova), (DonoDaTrava{::getpid(), "VirodizedOzureZ"}));
    // Moving back works because outro let go of antiga and got nothing in exchange. The move frees
    // nova again, as the last check shows.
    EXPECT_EQ(trava.Tomar(antiga), std::nullopt);
    EXPECT_EQ(MonitorDaPasta(nova), std::nullopt);
}

TEST(TravaDoMonitor, UmArquivoDeTravaApagadoEFeitoDeNovoPeloMonitor) {
    PastaTemporaria pasta;
    const std::string envio = pasta.Em("envio");
    TravaDoMonitor trava("blocox monitorar");
    ASSERT_EQ(trava.Tomar(envio), std::nullopt);
    // Someone cleaning the folder: the next cycle's look makes the file again and holds it.
    fs::remove(ArquivoDaTravaDoMonitor(envio));
    // The lookup goes by the file's path, so with the file gone nobody is seen as holder, although
    // trava never let go.
    EXPECT_EQ(MonitorDaPasta(envio), std::nullopt);
    // Garantir may not rely on the lock it took earlier: it has to notice that the file is gone
    // and make a new one, or a second monitor could enter the same folder.
    EXPECT_NO_THROW(trava.Garantir(envio));
    EXPECT_EQ(MonitorDaPasta(envio), (DonoDaTrava{::getpid(), "blocox monitorar"}));
}

TEST(TravaDoMonitor, UmaPastaQueNaoPodeSerFeitaDizPorque) {
    PastaTemporaria pasta;
    Plataforma::GravarArquivoAtomico(pasta.Em("arquivo"), "x");
    // The parent of this outbox is a regular file, so no folder can be created below it.
    const std::string envio = pasta.Em("arquivo") + "/envio";
    TravaDoMonitor trava("blocox monitorar");
    EXPECT_THROW(trava.Tomar(envio), EDUZeDFeException);
    // A failed attempt leaves the object without a lock, and asking who monitors such a path
    // answers nobody instead of throwing.
    EXPECT_FALSE(trava.Tomada());
    EXPECT_EQ(MonitorDaPasta(envio), std::nullopt);
}

TEST(TravaDoMonitor, ComoOutroMonitorEDito) {
    struct Caso {
        DonoDaTrava dono;
        std::string texto;
    };
    const Caso casos[] = {
        {{1234, "blocox monitorar"},
         "A pasta de envio /pdv/envio j\xC3\xA1 \xC3\xA9 monitorada pelo processo 1234 (blocox monitorar)"},
        {{77, "VirodizedOzureZ"},
         "A pasta de envio /pdv/envio j\xC3\xA1 \xC3\xA9 monitorada pelo processo 77 (VirodizedOzureZ)"},
        // A holder caught between taking the lock and writing its name.
        {{0, ""}, "A pasta de envio /pdv/envio j\xC3\xA1 \xC3\xA9 monitorada por outro processo"},
    };
    for (const Caso& c : casos) {
        // Only the wording is checked here, so the folder need not exist. A process number of 0
        // with an empty name selects the general sentence, which names no process.
        EXPECT_EQ(TextoDePastaJaMonitorada("/pdv/envio", c.dono), c.texto);
    }
}

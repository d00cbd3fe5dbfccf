// The file system's word about a folder, as the monitor cycle hears it: real files in a real
// temporary folder, written, renamed and removed by this process.
#include "PastaTemporaria.h"
#include "PlataformaVigia.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using Plataforma::EventoDePasta;
using Tipo = Plataforma::EventoDePasta::Tipo;

namespace {

std::string NomeDoTipo(Tipo tipo) {
    switch (tipo) {
    case Tipo::Criado:
        return "Criado";
    case Tipo::Aberto:
        return "Aberto";
    case Tipo::Modificado:
        return "Modificado";
    case Tipo::FechadoSemGravar:
        return "FechadoSemGravar";
    case Tipo::FechadoAposGravar:
        return "FechadoAposGravar";
    case Tipo::MovidoPara:
        return "MovidoPara";
    case Tipo::Saiu:
        return "Saiu";
    case Tipo::Perdidos:
        return "Perdidos";
    case Tipo::PastaPerdida:
        return "PastaPerdida";
    }
    return "?";
}

// Every event that is there once the watch says it has some (a generous wait: nothing here
// depends on how fast the system tells).
std::vector<std::string> Eventos(Plataforma::VigiaDePasta& vigia) {
    std::vector<std::string> textos;
    while (Plataforma::AguardarEventos(&vigia, std::chrono::milliseconds(200))) {
        for (const EventoDePasta& e : vigia.Ler()) {
            textos.push_back(NomeDoTipo(e.tipo) + ":" + e.nome);
        }
    }
    return textos;
}

class VigiaDePastaTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string motivo;
        vigia = Plataforma::VigiaDePasta::Abrir(pasta.Caminho().string(), motivo);
        ASSERT_NE(vigia, nullptr) << motivo;
    }
    [[nodiscard]] std::string Em(const std::string& nome) const {
        return pasta.Caminho().string() + "/" + nome;
    }

    PastaTemporaria pasta;
    std::unique_ptr<Plataforma::VigiaDePasta> vigia;
};

TEST_F(VigiaDePastaTest, AWriterThatPausesIsToldAsWritingUntilItCloses) {
    const int fd = ::open(Em("z.xml").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "<a>", 3), 3);
    EXPECT_EQ(Eventos(*vigia),
              (std::vector<std::string>{"Criado:z.xml", "Aberto:z.xml", "Modificado:z.xml"}));
    // Nothing while the writer pauses; its next write and its close are told.
    EXPECT_EQ(Eventos(*vigia), std::vector<std::string>{});
    ASSERT_EQ(::write(fd, "</a>", 4), 4);
    ::close(fd);
    EXPECT_EQ(Eventos(*vigia), (std::vector<std::string>{"Modificado:z.xml", "FechadoAposGravar:z.xml"}));
}

TEST_F(VigiaDePastaTest, RenamesInAndOutAndRemovalsAreToldWithTheirPairing) {
    const std::string fora =
        (pasta.Caminho().parent_path() / ("vigia-fora-" + std::to_string(::getpid()) + ".xml")).string();
    {
        std::FILE* f = std::fopen(fora.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("<a/>", f);
        std::fclose(f);
    }
    fs::rename(fora, Em("a.xml"));
    fs::rename(Em("a.xml"), Em("b.xml"));
    fs::remove(Em("b.xml"));
    EXPECT_EQ(Eventos(*vigia),
              (std::vector<std::string>{"MovidoPara:a.xml", "Saiu:a.xml", "MovidoPara:b.xml", "Saiu:b.xml"}));

    // The two halves of a rename inside the folder carry the same pair.
    {
        std::FILE* f = std::fopen(Em("c.xml").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    EXPECT_EQ(Eventos(*vigia),
              (std::vector<std::string>{"Criado:c.xml", "Aberto:c.xml", "FechadoAposGravar:c.xml"}));
    fs::rename(Em("c.xml"), Em("d.xml"));
    ASSERT_TRUE(Plataforma::AguardarEventos(vigia.get(), std::chrono::seconds(10)));
    std::vector<EventoDePasta> eventos = vigia->Ler();
    while (eventos.size() < 2 && Plataforma::AguardarEventos(vigia.get(), std::chrono::seconds(10))) {
        for (auto& e : vigia->Ler()) {
            eventos.push_back(std::move(e));
        }
    }
    ASSERT_EQ(eventos.size(), 2U);
    EXPECT_EQ(eventos[0].tipo, Tipo::Saiu);
    EXPECT_EQ(eventos[1].tipo, Tipo::MovidoPara);
    EXPECT_NE(eventos[0].par, 0U);
    EXPECT_EQ(eventos[0].par, eventos[1].par);
}

// Every look lists the folder and its sub-folder: the folder's own opening tells nothing, and a
// sub-folder's is told as a folder's, never as a file's.
TEST_F(VigiaDePastaTest, ListingsTellNothingOfTheFolderItselfAndASubFolderAsAFolder) {
    fs::create_directory(Em("Assinado"));
    EXPECT_EQ(Eventos(*vigia), (std::vector<std::string>{"Criado:Assinado"}));
    for (const auto& entrada : fs::directory_iterator(pasta.Caminho())) {
        static_cast<void>(entrada);
    }
    EXPECT_EQ(Eventos(*vigia), std::vector<std::string>{});
    for (const auto& entrada : fs::directory_iterator(Em("Assinado"))) {
        static_cast<void>(entrada);
    }
    ASSERT_TRUE(Plataforma::AguardarEventos(vigia.get(), std::chrono::seconds(10)));
    std::vector<EventoDePasta> eventos;
    do {
        for (auto& e : vigia->Ler()) {
            eventos.push_back(std::move(e));
        }
    } while (Plataforma::AguardarEventos(vigia.get(), std::chrono::milliseconds(200)));
    ASSERT_EQ(eventos.size(), 2U);
    for (const EventoDePasta& e : eventos) {
        EXPECT_EQ(e.nome, "Assinado");
        EXPECT_TRUE(e.pasta);
    }
    EXPECT_EQ(eventos[0].tipo, Tipo::Aberto);
    EXPECT_EQ(eventos[1].tipo, Tipo::FechadoSemGravar);
}

TEST_F(VigiaDePastaTest, TheFolderGoingAwayEndsTheWatch) {
    fs::remove(pasta.Caminho().string());
    const std::vector<std::string> eventos = Eventos(*vigia);
    ASSERT_FALSE(eventos.empty());
    EXPECT_EQ(eventos.front(), "PastaPerdida:");
}

TEST(VigiaDePasta, AFolderThatIsNotThereCannotBeWatchedAndSaysWhy) {
    PastaTemporaria pasta;
    std::string motivo;
    EXPECT_EQ(Plataforma::VigiaDePasta::Abrir(pasta.Caminho().string() + "/nao-existe", motivo), nullptr);
    EXPECT_EQ(motivo, "No such file or directory");
}

// A watch on a local disk hears of every change; elsewhere (here the kernel's own /proc, which
// changes without a word, as a share's server does) it is not trusted to.
TEST(VigiaDePasta, OnlyALocalDiskIsTrustedToTellEveryChange) {
    struct Case {
        const char* pasta;
        bool ouveTudo;
    } casos[] = {{"/dev/shm", true}, {"/proc", false}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.pasta);
        std::string motivo;
        const auto vigia = Plataforma::VigiaDePasta::Abrir(c.pasta, motivo);
        ASSERT_NE(vigia, nullptr) << motivo;
        EXPECT_EQ(vigia->OuveTudo(), c.ouveTudo);
        // A folder not made yet is judged by the parent it will be made in.
        EXPECT_EQ(Plataforma::AvisosOuvemTudo(std::string(c.pasta) + "/ainda/por/fazer"), c.ouveTudo);
    }
}

TEST(VigiaDePasta, AWaitWithNothingToTellEndsWhenItsTimeIsUp) {
    PastaTemporaria pasta;
    std::string motivo;
    const auto vigia = Plataforma::VigiaDePasta::Abrir(pasta.Caminho().string(), motivo);
    ASSERT_NE(vigia, nullptr);
    EXPECT_FALSE(Plataforma::AguardarEventos(vigia.get(), std::chrono::milliseconds(50)));
    EXPECT_FALSE(Plataforma::AguardarEventos(nullptr, std::chrono::milliseconds(50)));
    EXPECT_TRUE(vigia->Ler().empty());
}

TEST(DescricaoDeEntrada, ALinkIsDescribedItselfUnlessFollowed) {
    PastaTemporaria pasta;
    const std::string alvo = pasta.Caminho().string() + "/alvo.xml";
    const std::string link = pasta.Caminho().string() + "/link.xml";
    {
        std::FILE* f = std::fopen(alvo.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("12345", f);
        std::fclose(f);
    }
    fs::create_symlink(alvo, link);
    const auto proprio = Plataforma::DescreverEntrada(link);
    const auto seguido = Plataforma::DescreverEntrada(link, true);
    ASSERT_TRUE(proprio && seguido);
    EXPECT_FALSE(proprio->regular);
    EXPECT_TRUE(seguido->regular);
    EXPECT_EQ(seguido->tamanho, 5U);
    EXPECT_EQ(*seguido, *Plataforma::DescreverEntrada(alvo));
    EXPECT_FALSE(Plataforma::DescreverEntrada(pasta.Caminho().string() + "/nada.xml"));
}

} // namespace

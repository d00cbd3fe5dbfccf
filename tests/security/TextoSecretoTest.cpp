// The owner of passwords and PINs, and the password taken out of the environment.
#include "TextoSecreto.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <utility>

TEST(TextoSecreto, GuardaPassaAdianteEEsvazia) {
    TextoSecreto curto("1234");
    EXPECT_EQ(curto.Texto(), "1234");
    EXPECT_STREQ(curto.CStr(), "1234");
    EXPECT_EQ(curto.Tamanho(), 4U);

    // Moved on, the value lives in the new owner only.
    TextoSecreto outro(std::move(curto));
    EXPECT_EQ(outro.Texto(), "1234");
    EXPECT_TRUE(curto.Vazio()); // NOLINT(bugprone-use-after-move): a moved-from owner is empty
    const std::string longo(300, 's');
    curto.Definir(longo);
    outro = std::move(curto);
    EXPECT_EQ(outro.Texto(), longo);
    EXPECT_TRUE(curto.Vazio()); // NOLINT(bugprone-use-after-move)

    outro.Limpar();
    EXPECT_TRUE(outro.Vazio());
    EXPECT_STREQ(outro.CStr(), "");
}

TEST(TextoSecreto, ApagarTextoZeraTodoOEspaco) {
    std::string texto(64, 'x');
    texto.resize(3); // a shorter value in the same room
    const char* espaco = texto.data();
    const std::size_t capacidade = texto.capacity();
    ApagarTexto(texto);
    EXPECT_TRUE(texto.empty());
    ASSERT_EQ(texto.data(), espaco);
    for (std::size_t i = 0; i < capacidade; ++i) {
        EXPECT_EQ(espaco[i], '\0') << i;
    }
}

TEST(TextoSecreto, TomarDoAmbienteTiraAVariavel) {
    ASSERT_EQ(setenv("BLOCOX_TESTE_SEGREDO", "senha-do-ambiente", 1), 0);
    const TextoSecreto senha = TomarDoAmbiente("BLOCOX_TESTE_SEGREDO");
    EXPECT_EQ(senha.Texto(), "senha-do-ambiente");
    EXPECT_EQ(std::getenv("BLOCOX_TESTE_SEGREDO"), nullptr);
    // Not set: nothing, and nothing done.
    EXPECT_TRUE(TomarDoAmbiente("BLOCOX_TESTE_SEGREDO").Vazio());
}

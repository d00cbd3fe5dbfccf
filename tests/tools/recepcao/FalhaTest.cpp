/*
 * Checks how simulated faults are read from text and handed out one request at a time. LerFalha
 * turns a specification such as "atraso:1500" into a type and a number, or into nothing when the
 * text does not fit. FilaDeFalhas then gives out the programmed faults in order, each once, and
 * falls back on the permanent one when the queue is empty.
 */
#include "Falha.h"

#include <gtest/gtest.h>

// Names are case-sensitive. Those that take a number require it, with digits only: "atraso:",
// "atraso:-5" and "atraso:10x" are refused. The others refuse one, as in "sem-fim:5". Zero is a
// valid delay.
TEST(Falha, LeAsEspecificacoes) {
    struct Case {
        const char* texto;
        bool valida;
        TipoFalha tipo;
        int ms;
    };
    const Case casos[] = {
        {"atraso:1500", true, TipoFalha::Atraso, 1500},
        {"atraso:0", true, TipoFalha::Atraso, 0},
        {"erro500", true, TipoFalha::Erro500, 0},
        {"vazio", true, TipoFalha::CorpoVazio, 0},
        {"derrubar", true, TipoFalha::Derrubar, 0},
        {"atraso:", false, TipoFalha::Atraso, 0},
        {"atraso:-5", false, TipoFalha::Atraso, 0},
        {"atraso:10x", false, TipoFalha::Atraso, 0},
        {"Erro500", false, TipoFalha::Atraso, 0},
        {"", false, TipoFalha::Atraso, 0},
        {"estagnar:800", true, TipoFalha::Estagnar, 800},
        {"gotejar:50", true, TipoFalha::Gotejar, 50},
        {"pingar:2000", true, TipoFalha::Pingar, 2000},
        {"estagnar", false, TipoFalha::Atraso, 0},
        {"gotejar:-1", false, TipoFalha::Atraso, 0},
        {"html", true, TipoFalha::Html, 0},
        {"sem-resultado", true, TipoFalha::SemResultado, 0},
        {"resultado-vazio", true, TipoFalha::ResultadoVazio, 0},
        {"binario", true, TipoFalha::Binario, 0},
        {"sem-fim", true, TipoFalha::SemFim, 0},
        {"enorme:300", true, TipoFalha::Enorme, 0},
        {"enorme", false, TipoFalha::Atraso, 0},
        {"sem-fim:5", false, TipoFalha::Atraso, 0},
        {"aguardar", true, TipoFalha::Aguardar, 0},
        {"rejeitar", true, TipoFalha::Rejeitar, 0},
        {"rejeitar:1", false, TipoFalha::Atraso, 0},
        {"sem-situacao", true, TipoFalha::SemSituacao, 0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto);
        const auto f = LerFalha(c.texto);
        ASSERT_EQ(f.has_value(), c.valida);
        // For a refused text the type and number in the table are mere filler and are not
        // compared.
        if (c.valida) {
            EXPECT_EQ(f->tipo, c.tipo);
            EXPECT_EQ(f->milissegundos, c.ms);
        }
    }
    // The number of "enorme:" is a size.
    EXPECT_EQ(LerFalha("enorme:300")->mebibytes, 300);
}

// Without a permanent fault an empty queue gives nothing, which means a normal answer.
TEST(Falha, FilaAtendeEmOrdemEDepoisAPermanente) {
    FilaDeFalhas fila;
    EXPECT_FALSE(fila.Proxima().has_value());
    fila.Programar({TipoFalha::Erro500, 0});
    fila.Programar({TipoFalha::CorpoVazio, 0});
    fila.DefinirPermanente(Falha{TipoFalha::Atraso, 7});
    // The permanent fault is not counted: only the two queued ones are pending.
    EXPECT_EQ(fila.Pendentes(), 2U);
    EXPECT_EQ(fila.Proxima()->tipo, TipoFalha::Erro500);
    EXPECT_EQ(fila.Proxima()->tipo, TipoFalha::CorpoVazio);
    // Asked twice, because the permanent fault must not be used up as the queued ones are.
    for (int i = 0; i < 2; ++i) {
        const auto f = fila.Proxima();
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(f->tipo, TipoFalha::Atraso);
        EXPECT_EQ(f->milissegundos, 7);
    }
    // Clearing removes the permanent fault as well; otherwise the next call would still return it.
    fila.Limpar();
    EXPECT_FALSE(fila.Proxima().has_value());
}

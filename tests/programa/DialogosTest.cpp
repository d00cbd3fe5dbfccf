/*
 * Checks that a filter of description and pattern pairs separated by bars is turned into the form
 * Qt's file dialogs take.
 */
#include "Dialogos.h"

#include <gtest/gtest.h>

namespace {
TEST(FiltroNoFormatoQt, PairsBecomeDescriptionsWithPatterns) {
    // Pairs are joined by ";;", semicolons inside a pattern become spaces, and a description
    // without a pattern gets "*".
    struct Case {
        std::string filtro, esperado;
    } casos[] = {
        {"", ""},
        {"Arquivos de certificado|*.pfx", "Arquivos de certificado (*.pfx)"},
        {"Arquivos de certificado|*.pfx|Arquivos XML|*.xml|Arquivos TXT|*.txt|Todos os arquivos|*.*",
         "Arquivos de certificado (*.pfx);;Arquivos XML (*.xml);;Arquivos TXT (*.txt);;Todos os arquivos "
         "(*.*)"},
        {"Documentos|*.xml;*.txt", "Documentos (*.xml *.txt)"},
        {"Arquivos de certificado|*.pfx;*.p12", "Arquivos de certificado (*.pfx *.p12)"},
        {"Sem padrão", "Sem padrão (*)"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(FiltroNoFormatoQt(c.filtro), c.esperado) << c.filtro;
    }
}
} // namespace

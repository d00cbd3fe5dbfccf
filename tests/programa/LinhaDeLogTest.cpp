/*
 * Pins the clock to fixed moments and compares the line built from a kind and a message with the
 * exact text expected.
 */
#include "LinhaDeLog.h"

#include "Relogio.h"

#include <gtest/gtest.h>

namespace {
TEST(LinhaDeLog, KindThenZeroPaddedLocalTimeThenMessage) {
    struct Case {
        DataHora agora;
        std::string tipo, mensagem, esperada;
    } casos[] = {
        {{2016, 5, 2, 14, 3, 5, 0},
         "info",
         "Arquivo Assinado!",
         "(info) 2016-05-02 14:03:05 - Arquivo Assinado!"},
        {{2026, 12, 31, 23, 59, 59, 999},
         "erro",
         "Paralizando Timer...",
         "(erro) 2026-12-31 23:59:59 - Paralizando Timer..."},
        {{987, 1, 9, 0, 0, 0, 0}, "info", "", "(info) 0987-01-09 00:00:00 - "},
        {{2016, 5, 2, 9, 7, 1, 0},
         "info",
         "Exportando arquivo Z ção.xml...",
         "(info) 2016-05-02 09:07:01 - Exportando arquivo Z ção.xml..."},
    };
    for (const auto& c : casos) {
        Relogio::definir([&c] { return c.agora; });
        EXPECT_EQ(LinhaDeLog(c.tipo, c.mensagem), c.esperada);
    }
    // The lambda set last refers to the loop's own case, so an empty function takes its place
    // before the test ends.
    Relogio::definir({});
}
} // namespace

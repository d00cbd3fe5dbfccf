// Core dumps of the programs: off unless the debugging switch says otherwise.
#include "Plataforma.h"

#include <cstdlib>
#include <gtest/gtest.h>

#ifdef __linux__
#include <sys/prctl.h>

TEST(Plataforma, DespejoDeMemoriaDesligadoSalvoNaDepuracao) {
    ASSERT_EQ(prctl(PR_SET_DUMPABLE, 1, 0, 0, 0), 0);
    struct Case {
        const char* permitir; // BLOCOX_PERMITIR_DUMP, or none
        bool desligado;
    };
    const Case casos[] = {{"1", false}, {"0", true}, {"sim", true}, {nullptr, true}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.permitir != nullptr ? c.permitir : "(nada)");
        if (c.permitir != nullptr) {
            setenv("BLOCOX_PERMITIR_DUMP", c.permitir, 1);
        } else {
            unsetenv("BLOCOX_PERMITIR_DUMP");
        }
        EXPECT_EQ(Plataforma::ImpedirDespejoDeMemoria(), c.desligado);
        EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), c.desligado ? 0 : 1);
        // Back on for the next case and the rest of the tests.
        ASSERT_EQ(prctl(PR_SET_DUMPABLE, 1, 0, 0, 0), 0);
    }
    unsetenv("BLOCOX_PERMITIR_DUMP");
}
#endif

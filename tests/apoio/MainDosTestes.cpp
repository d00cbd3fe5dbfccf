// The test binaries' main: the process's libraries are owned here as in the programs, so a
// module's clean-up runs before the crypto library's own at exit, in every build type.
#include "BibliotecasDoProcesso.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const BibliotecasDoProcesso bibliotecas;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

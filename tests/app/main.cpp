#include "BibliotecasDoProcesso.h"

#include <QApplication>
#include <gtest/gtest.h>

// The window tests need one QApplication for the whole run; listing the tests (done by the build
// to register them) needs none, and may run where no platform plugin is set.
int main(int argc, char* argv[]) {
    // Owned as in the window's own main: the modules close before the crypto library's clean-up.
    const BibliotecasDoProcesso bibliotecas;
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    QApplication aplicativo(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VirodizedOzureZ"));
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}

// Pictures of the window's two pages for the documentation, as a first start shows them (no
// settings file, fixed clock). Run under a display server (Xvfb): app_capturas <folder>.

#include "DialogosQt.h"
#include "IconeDoAplicativo.h"
#include "Plataforma.h"
#include "Relogio.h"
#include "uPrincipal.h"

#include <QApplication>
#include <QPixmap>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <filesystem>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "uso: %s <pasta de saída>\n", argv[0]);
        return 2;
    }
    QApplication aplicativo(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VirodizedOzureZ"));
    QApplication::setWindowIcon(IconeDoAplicativo());
    const std::filesystem::path saida = std::filesystem::absolute(argv[1]);
    std::filesystem::create_directories(saida);

    // The settings file goes to a fresh folder, so the pictures show the defaults.
    const std::filesystem::path pasta = std::filesystem::temp_directory_path() / "app_capturas";
    std::filesystem::remove_all(pasta);
    std::filesystem::create_directories(pasta);
    Plataforma::DefinirCaminhoDoExecutavel((pasta / "VirodizedOzureZ").string());
    Relogio::definir([] { return DataHora{2016, 5, 2, 14, 3, 5, 0}; });

    DialogosQt dialogos;
    TfrmPrincipal frmPrincipal(dialogos, [] { return false; }); // stays on screen
    frmPrincipal.Timer1->stop();                                // nothing to monitor here
    frmPrincipal.show();
    if (!QTest::qWaitForWindowExposed(&frmPrincipal)) {
        std::fprintf(stderr, "a janela não apareceu\n");
        return 1;
    }
    const struct {
        int pagina;
        const char* arquivo;
    } capturas[] = {{0, "transmissao.png"}, {1, "configuracoes.png"}};
    int resultado = 0;
    for (const auto& c : capturas) {
        frmPrincipal.PageControl1->setCurrentIndex(c.pagina);
        QTest::qWait(200);
        const QString caminho = QString::fromStdString((saida / c.arquivo).string());
        if (!frmPrincipal.grab().save(caminho)) {
            std::fprintf(stderr, "não foi possível gravar %s\n", caminho.toLocal8Bit().constData());
            resultado = 1;
        }
    }
    std::filesystem::remove_all(pasta);
    return resultado;
}

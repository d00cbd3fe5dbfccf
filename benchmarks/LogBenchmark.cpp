// Adding one line to the activity log when it holds 10 lines and when it holds 9 999 (the
// steady state under the 10 000-line rule), layout and painting of the shown list included.
#include "LinhaDeLog.h"
#include "ListaDeLog.h"

#include <QApplication>
#include <QListWidget>
#include <benchmark/benchmark.h>

namespace {

void BM_AcrescentarLinhaDeLog(benchmark::State& estado) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static int argc = 1;
    static char nome[] = "blocox_benchmarks";
    static char* argv[] = {nome, nullptr};
    const QApplication app(argc, argv);

    const int linhas = static_cast<int>(estado.range(0));
    QListWidget lista;
    PrepararListaDeLog(lista);
    lista.resize(800, 300);
    lista.show();
    const QString exemplo = QString::fromStdString(LinhaDeLog(
        "info", "Arquivo retorno gerado em: /opt/Tarvosk/PDV/Dovezovov/retorno/000123-ReducaoZ.xml"));
    for (int i = 0; i < linhas; ++i) {
        AcrescentarLinhaDeLog(lista, exemplo);
    }
    QApplication::processEvents();
    for (auto _ : estado) {
        AcrescentarLinhaDeLog(lista, exemplo);
        if (lista.count() > linhas) {
            delete lista.takeItem(lista.count() - 1);
        }
        QApplication::processEvents();
    }
    estado.counters["linhas"] = lista.count();
}

} // namespace

BENCHMARK(BM_AcrescentarLinhaDeLog)->Arg(10)->Arg(9999)->Unit(benchmark::kMicrosecond);

// The window's costs that must not grow with what it has shown: adding one line to the activity
// log when it holds 10 lines and when it holds 9 999 (the steady state under the 10 000-line
// rule), layout and painting of the shown list included, beside the list widget the log used to
// be; the resident memory of a pane set up as the window's signed-text pane, before, while and
// after it shows a 100 MB one-line text; and the resident memory after a 100 MB Estoque went
// the monitor cycle's way (read, signed, shown in the pane).
#include "DUZeDFeSSL.h"
#include "DUZeDFeUtil.h"
#include "LinhaDeLog.h"
#include "ListaDeLog.h"
#include "MemoriaLivre.h"
#include "Plataforma.h"

#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <benchmark/benchmark.h>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace {

std::unique_ptr<QApplication>& AplicacaoGuardada() {
    static std::unique_ptr<QApplication> app;
    return app;
}

QApplication& Aplicacao() {
    std::unique_ptr<QApplication>& app = AplicacaoGuardada();
    if (!app) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        static int argc = 1;
        static char nome[] = "blocox_benchmarks";
        static char* argv[] = {nome, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
    }
    return *app;
}

double RssAtualMB() {
    std::ifstream statm("/proc/self/statm");
    long total = 0;
    long residente = 0;
    statm >> total >> residente;
    return static_cast<double>(residente) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Counts the paintings of a widget, to show that the measured additions are drawn.
class ContadorDePinturas : public QObject {
public:
    int pinturas = 0;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() == QEvent::Paint) {
            ++pinturas;
        }
        return QObject::eventFilter(objeto, evento);
    }
};

QString LinhaDeExemplo() {
    return QString::fromStdString(LinhaDeLog(
        "info", "Arquivo retorno gerado em: /opt/Tarvosk/PDV/Dovezovov/retorno/000123-ReducaoZ.xml"));
}

// The window's log in its steady state: every addition drops the oldest line, as at the
// 10 000-line rule; the events the addition posts (scroll bar, painting) are handled per line.
void BM_AcrescentarLinhaDeLog(benchmark::State& estado) {
    Aplicacao();
    const int linhas = static_cast<int>(estado.range(0));
    TListaDeLog lista(nullptr, linhas + 1);
    lista.resize(800, 300);
    lista.show();
    const QString exemplo = LinhaDeExemplo();
    for (int i = 0; i < linhas; ++i) {
        lista.Acrescentar(exemplo);
    }
    QApplication::processEvents();
    ContadorDePinturas contador;
    lista.viewport()->installEventFilter(&contador);
    for (auto _ : estado) {
        lista.Acrescentar(exemplo);
        QApplication::processEvents();
    }
    estado.counters["linhas"] = lista.count();
    estado.counters["pinturas"] = benchmark::Counter(contador.pinturas, benchmark::Counter::kAvgIterations);
}

// The same with the list widget the log used to be (uniform item sizes), as the reference.
void BM_AcrescentarLinhaDeLogQListWidget(benchmark::State& estado) {
    Aplicacao();
    const int linhas = static_cast<int>(estado.range(0));
    QListWidget lista;
    lista.setUniformItemSizes(true);
    lista.resize(800, 300);
    lista.show();
    const QString exemplo = LinhaDeExemplo();
    for (int i = 0; i < linhas; ++i) {
        lista.insertItem(0, exemplo);
    }
    QApplication::processEvents();
    ContadorDePinturas contador;
    lista.viewport()->installEventFilter(&contador);
    for (auto _ : estado) {
        lista.insertItem(0, exemplo);
        if (lista.count() > linhas) {
            delete lista.takeItem(lista.count() - 1);
        }
        QApplication::processEvents();
    }
    estado.counters["linhas"] = lista.count();
    estado.counters["pinturas"] = benchmark::Counter(contador.pinturas, benchmark::Counter::kAvgIterations);
}

void BM_PainelCom100MB(benchmark::State& estado) {
    Aplicacao();
    QPlainTextEdit painel;
    painel.setReadOnly(true);
    painel.setLineWrapMode(QPlainTextEdit::NoWrap);
    painel.resize(600, 300);
    painel.show();
    QApplication::processEvents();
    const double antes = RssAtualMB();
    double comTexto = 0;
    for (auto _ : estado) {
        {
            const QString texto(100 * 1024 * 1024, QLatin1Char('x'));
            painel.setPlainText(texto);
        }
        QApplication::processEvents();
        comTexto = RssAtualMB();
        painel.clear();
        QApplication::processEvents();
    }
    estado.counters["rss_antes_MB"] = antes;
    estado.counters["rss_com_texto_MB"] = comTexto;
    estado.counters["rss_depois_MB"] = RssAtualMB();
}

// The monitor cycle's path of a 100 MB Estoque through memory, as the window runs it: the file's
// text, its signature through the facade (certificate loaded once), the CR LF normalisation,
// the signed-text pane filled with it; then the texts go, as when the cycle returns, and the
// window gives free memory back to the system as it does after a cycle that handled a large
// text. Resident memory: idle (pane shown, empty), after the cycle with the pane still showing
// the document, the same before the memory is given back, and once the next cycle empties the pane.
void BM_CicloCom100MB(benchmark::State& estado) {
    Aplicacao();
    const std::string dados = std::string(BLOCOX_TEST_DATA) + "/";
    TDFeSSL ssl;
    ssl.SetSSLLib(TSSLLib::libOpenSSL);
    ssl.SetArquivoPFX(std::string(BLOCOX_PKI_DIR) + "/ecnpj.pfx");
    ssl.SetSenha("senha-teste");
    QPlainTextEdit painel;
    painel.setReadOnly(true);
    painel.setLineWrapMode(QPlainTextEdit::NoWrap);
    painel.resize(600, 300);
    painel.show();
    QApplication::processEvents();
    DevolverMemoriaLivre();
    const double ociosa = RssAtualMB();
    double semDevolver = 0;
    double comPainel = 0;
    for (auto _ : estado) {
        {
            std::string texto = Plataforma::LerArquivo(dados + "estoque-linha-unica.xml");
            const std::size_t inicio = texto.find("<Produto>");
            const std::size_t fim = texto.find("</Produto>") + std::string("</Produto>").size();
            const std::string produto = texto.substr(inicio, fim - inicio);
            std::string produtos;
            produtos.reserve(100U * 1024U * 1024U + produto.size());
            while (produtos.size() < 100U * 1024U * 1024U) {
                produtos += produto;
            }
            texto = texto.substr(0, inicio) + produtos + texto.substr(fim);
            produtos = std::string();
            const std::string assinado = NormalizarQuebrasCrLf(ssl.Assinar(texto, "Estoque", "Mensagem"));
            painel.setPlainText(QString::fromStdString(assinado));
        }
        QApplication::processEvents();
        semDevolver = RssAtualMB();
        DevolverMemoriaLivre();
        comPainel = RssAtualMB();
        painel.clear();
        QApplication::processEvents();
        DevolverMemoriaLivre();
    }
    estado.counters["rss_ociosa_MB"] = ociosa;
    estado.counters["rss_apos_ciclo_sem_devolver_MB"] = semDevolver;
    estado.counters["rss_apos_ciclo_MB"] = comPainel;
    estado.counters["rss_painel_vazio_MB"] = RssAtualMB();
}

} // namespace

// Called by main before it returns: the application object must go before Qt's own statics.
void EncerrarAplicacaoQt() {
    AplicacaoGuardada().reset();
}

BENCHMARK(BM_AcrescentarLinhaDeLog)->Arg(10)->Arg(9999)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AcrescentarLinhaDeLogQListWidget)->Arg(10)->Arg(9999)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PainelCom100MB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CicloCom100MB)->Iterations(1)->Unit(benchmark::kMillisecond);

// The window's costs that must not grow with what it has shown: adding one line to the activity
// log when it holds 10 lines and when it holds 9 999 (the steady state under the 10 000-line
// rule), layout and painting of the shown list included, beside the list widget the log used to
// be; the resident memory of a pane set up as the window's signed-text pane, before, while and
// after it shows a 100 MB one-line text; and the resident memory after a 100 MB Estoque went
// the monitor cycle's way (read, signed, shown) through the window's own method the cycle calls.
#include "ArquivosDeTeste.h"
#include "DUZeDFeSSL.h"
#include "DUZeDFeUtil.h"
#include "LinhaDeLog.h"
#include "ListaDeLog.h"
#include "MemoriaLivre.h"
#include "MemoriaResidente.h"
#include "Plataforma.h"
#include "uPrincipal.h"

// The window's private operations, as its tests reach them.
#include "AcessoAoPrincipal.h"

#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <benchmark/benchmark.h>
#include <filesystem>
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

// A window that asks nothing: the benchmark has nobody to answer.
class DialogosMudos : public Dialogos {
public:
    bool confirmar(const std::string& /*pergunta*/) override { return false; }
    void mensagem(const std::string& /*titulo*/, const std::string& /*texto*/, Tipo /*tipo*/) override {}
    void avisar(const std::string& /*texto*/) override {}
    void erro(const std::string& /*mensagem*/) override {}
    std::optional<std::string> pedirTexto(const std::string& /*titulo*/, const std::string& /*rotulo*/,
                                          const std::string& /*inicial*/) override {
        return std::nullopt;
    }
    std::optional<std::string> abrirArquivo(const ConfiguracaoDialogoArquivo& /*configuracao*/) override {
        return std::nullopt;
    }
    std::optional<std::string> salvarArquivo(const ConfiguracaoDialogoArquivo& /*configuracao*/) override {
        return std::nullopt;
    }
};

// The same 100 MB Estoque shown by the window's own method the monitor cycle calls, in the real
// window (settings from an empty temporary folder). Resident memory: idle, after the cycle with
// the document still shown (before and after the free heap is given back, as the cycle does), and
// once the next cycle empties the pane.
void BM_CicloDaJanelaCom100MB(benchmark::State& estado) {
    Aplicacao();
    const std::filesystem::path pasta =
        std::filesystem::temp_directory_path() / ("blocox_benchmark_janela_" + std::to_string(getpid()));
    std::filesystem::create_directories(pasta);
    Plataforma::DefinirCaminhoDoExecutavel((pasta / "VirodizedOzureZ").string());
    TDFeSSL ssl;
    ssl.SetSSLLib(TSSLLib::libOpenSSL);
    ssl.SetArquivoPFX(std::string(BLOCOX_PKI_DIR) + "/ecnpj.pfx");
    ssl.SetSenha("senha-teste");
    double ociosa = 0;
    double semDevolver = 0;
    double comDocumento = 0;
    double vazio = 0;
    {
        DialogosMudos dialogos;
        TfrmPrincipal janela(dialogos, [] { return true; });
        janela.show();
        QApplication::processEvents();
        DevolverMemoriaLivre();
        ociosa = RssAtualMB();
        for (auto _ : estado) {
            {
                // The text is handed to the signer, as the cycle hands over the file it read.
                const std::string assinado = NormalizarQuebrasCrLf(
                    ssl.Assinar(EstoqueGrande(std::size_t{100} * 1024 * 1024), "Estoque", "Mensagem"));
                AcessoAoPrincipal::MostrarAssinado(janela, assinado);
            }
            QApplication::processEvents();
            semDevolver = RssAtualMB();
            DevolverMemoriaLivre();
            comDocumento = RssAtualMB();
            AcessoAoPrincipal::MostrarAssinado(janela, "");
            QApplication::processEvents();
            DevolverMemoriaLivre();
            vazio = RssAtualMB();
        }
    }
    Plataforma::DefinirCaminhoDoExecutavel("");
    std::error_code ignorado;
    std::filesystem::remove_all(pasta, ignorado);
    estado.counters["rss_ociosa_MB"] = ociosa;
    estado.counters["rss_apos_ciclo_sem_devolver_MB"] = semDevolver;
    estado.counters["rss_apos_ciclo_MB"] = comDocumento;
    estado.counters["acima_da_ociosa_MB"] = comDocumento - ociosa;
    estado.counters["rss_painel_vazio_MB"] = vazio;
}

} // namespace

// Called by main before it returns: the application object must go before Qt's own statics.
void EncerrarAplicacaoQt() {
    AplicacaoGuardada().reset();
}

BENCHMARK(BM_AcrescentarLinhaDeLog)->Arg(10)->Arg(9999)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AcrescentarLinhaDeLogQListWidget)->Arg(10)->Arg(9999)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PainelCom100MB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CicloDaJanelaCom100MB)->Iterations(1)->Unit(benchmark::kMillisecond);

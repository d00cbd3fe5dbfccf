// The program's cost per file as the monitor cycle runs for a long time: the real window (shown,
// offscreen), its settings file naming the test PKI's PFX certificate and the local reception
// service, which runs as a process of its own (its CPU and that of the xmlsec1 runs with which it
// checks every signature are not the program's). One Reducao Z is dropped in the outbox before
// each cycle, dated in the past so that the cycle takes it at once; the cycle runs as Timer1 runs
// it, then the events it posted (painting of the log and the panes, scroll bars) are handled as
// the event loop would. Only the cycle and those events are measured: the CPU time of the whole
// program (all its threads, user + system), that of the GUI thread alone, and the wall time.
// Counters give the mean per file over a range of files ("1_100" = the first hundred) and the
// ratio of the last range to the first: flat means close to 1.
#include "AcessoAoPrincipal.h"
#include "ApoioTransporte.h"
#include "ConfiguracoesDeTeste.h"
#include "Dialogos.h"
#include "LinhaDeLog.h"
#include "ListaDeLog.h"
#include "MemoriaResidente.h"
#include "MonitorDePasta.h"
#include "Plataforma.h"
#include "PlataformaVigia.h"
#include "Processo.h"
#include "ServicoEmOutroProcesso.h"
#include "VIDiZadodO.h"
#include "XmlSecBiblioteca.h"
#include "uPrincipal.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

double Milissegundos(clockid_t relogio) {
    timespec t{};
    clock_gettime(relogio, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Open file descriptors of this process (sockets included).
int DescritoresAbertos() {
    int n = 0;
    for ([[maybe_unused]] const auto& entrada : fs::directory_iterator("/proc/self/fd")) {
        ++n;
    }
    return n;
}

struct Amostra {
    double cpu = 0;     // the program: every thread of this process
    double cpuGui = 0;  // the GUI thread alone
    double parede = 0;  // wall time
    double servico = 0; // the reception service and the xmlsec1 runs it waited for (10 ms ticks)

    static Amostra Agora() {
        return {Milissegundos(CLOCK_PROCESS_CPUTIME_ID), Milissegundos(CLOCK_THREAD_CPUTIME_ID),
                Milissegundos(CLOCK_MONOTONIC)};
    }
    Amostra operator-(const Amostra& antes) const {
        return {cpu - antes.cpu, cpuGui - antes.cpuGui, parede - antes.parede, servico - antes.servico};
    }
};

// Nobody answers a box during the run: any box shown is counted, and fails the run.
class DialogosSemUsuario : public Dialogos {
public:
    std::vector<std::string> mostrados;

    bool confirmar(const std::string& pergunta) override {
        mostrados.push_back(pergunta);
        return false;
    }
    void mensagem(const std::string& titulo, const std::string& texto, Tipo /*tipo*/) override {
        mostrados.push_back(titulo + ": " + texto);
    }
    void avisar(const std::string& texto) override { mostrados.push_back(texto); }
    void erro(const std::string& mensagem) override { mostrados.push_back(mensagem); }
    std::optional<std::string> pedirTexto(const std::string& titulo, const std::string& /*rotulo*/,
                                          const std::string& /*inicial*/) override {
        mostrados.push_back(titulo);
        return std::nullopt;
    }
    std::optional<std::string> abrirArquivo(const ConfiguracaoDialogoArquivo& c) override {
        mostrados.push_back(c.titulo);
        return std::nullopt;
    }
    std::optional<std::string> salvarArquivo(const ConfiguracaoDialogoArquivo& c) override {
        mostrados.push_back(c.titulo);
        return std::nullopt;
    }
};

// The program as installed in a folder of its own: its settings file beside the "executable",
// the folders it shares with the point-of-sale software under it, the window created as at every
// start (monitoring on) and shown. Everything undone at the end.
class ProgramaInstalado {
public:
    explicit ProgramaInstalado(const std::string& url)
        : envio(pasta.Em("envio")), retorno(pasta.Em("retorno")), backup(pasta.Em("Enviados")) {
        fs::create_directories(envio);
        Plataforma::DefinirCaminhoDoExecutavel(pasta.Em("VirodizedOzureZ"));
        GravarConfiguracoesDoMonitor(pasta.Em("VirodizedOzureZ.ini"),
                                     {.url = url, .envio = envio, .retorno = retorno, .backup = backup});
        // Without a notification area the window stays shown, so the log is drawn as it grows.
        janela = std::make_unique<TfrmPrincipal>(dialogos, [] { return false; });
        janela->resize(900, 700);
        janela->show();
        TratarEventos();
    }
    ~ProgramaInstalado() {
        janela.reset();
        Plataforma::DefinirCaminhoDoExecutavel("");
    }
    ProgramaInstalado(const ProgramaInstalado&) = delete;
    ProgramaInstalado& operator=(const ProgramaInstalado&) = delete;
    ProgramaInstalado(ProgramaInstalado&&) = delete;
    ProgramaInstalado& operator=(ProgramaInstalado&&) = delete;

    // What the event loop does between two ticks: the posted events, deferred deletions included.
    static void TratarEventos() {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A file the point-of-sale software finished writing a while ago.
    void Soltar(const std::string& nome, const std::string& conteudo) const {
        const std::string caminho = envio + Plataforma::DelimitadorDePasta + nome;
        Plataforma::GravarArquivoAtomico(caminho, conteudo);
        fs::last_write_time(caminho, fs::file_time_type::clock::now() - std::chrono::seconds(5));
    }

    // One tick of Timer1 and the events it leaves behind.
    [[nodiscard]] Amostra Ciclo() const {
        const Amostra antes = Amostra::Agora();
        AcessoAoPrincipal::DispararTimer1(*janela);
        TratarEventos();
        return Amostra::Agora() - antes;
    }

    // "" when the file was answered with a receipt; what went wrong otherwise.
    [[nodiscard]] std::string ConferirRecibo(const std::string& nome) const {
        const std::string resposta =
            retorno + Plataforma::DelimitadorDePasta + NomeDeRetorno(nome, "-ret.xml");
        if (!fs::exists(resposta)) {
            return "no return file for " + nome;
        }
        if (LerArquivoTeste(resposta).find("<SituacaoProcessamentoCodigo>1</SituacaoProcessamentoCodigo>") ==
            std::string::npos) {
            return "no receipt for " + nome + ": " + LerArquivoTeste(resposta);
        }
        return "";
    }

    PastaTemporaria pasta;
    std::string envio, retorno, backup;
    DialogosSemUsuario dialogos;
    std::unique_ptr<TfrmPrincipal> janela;
};

// Files primeiro..ultimo, counted from 1.
struct Faixa {
    int primeiro;
    int ultimo;
    [[nodiscard]] std::string Nome() const { return std::to_string(primeiro) + "_" + std::to_string(ultimo); }
};

Amostra Media(const std::vector<Amostra>& amostras, const Faixa& faixa) {
    Amostra soma;
    for (int i = faixa.primeiro - 1; i < faixa.ultimo; ++i) {
        const Amostra& a = amostras[static_cast<std::size_t>(i)];
        soma.cpu += a.cpu;
        soma.cpuGui += a.cpuGui;
        soma.parede += a.parede;
        soma.servico += a.servico;
    }
    const double n = faixa.ultimo - faixa.primeiro + 1;
    return {soma.cpu / n, soma.cpuGui / n, soma.parede / n, soma.servico / n};
}

// The program's CPU per file at the given quantile of a range (0.5: the median). A low quantile
// shows the cost when the machine's other load lets the cycle run undisturbed.
double QuantilDaCpu(const std::vector<Amostra>& amostras, const Faixa& faixa, double quantil) {
    std::vector<double> valores;
    for (int i = faixa.primeiro - 1; i < faixa.ultimo; ++i) {
        valores.push_back(amostras[static_cast<std::size_t>(i)].cpu);
    }
    const auto posicao =
        valores.begin() + static_cast<std::ptrdiff_t>(static_cast<double>(valores.size()) * quantil);
    std::nth_element(valores.begin(), posicao, valores.end());
    return *posicao;
}

// How the files reach the outbox: one before each cycle, or all before the first (a backlog, as
// after a day with the program closed).
enum class Entrega { UmPorCiclo, TodosDeUmaVez };

// When BLOCOX_AMOSTRAS names a file, one line per file is added to it: the log lines at the start
// of the run, "um" or "todos" (the files' delivery), the file's number, the program's CPU, the GUI thread's
// CPU, the wall time and the service's CPU (ms), for a closer look than the ranges give.
void GravarAmostras(const std::vector<Amostra>& amostras, int linhasIniciais, Entrega entrega) {
    const QByteArray destino = qgetenv("BLOCOX_AMOSTRAS");
    if (destino.isEmpty()) {
        return;
    }
    std::ofstream saida(destino.toStdString(), std::ios::app);
    for (std::size_t i = 0; i < amostras.size(); ++i) {
        const Amostra& a = amostras[i];
        saida << linhasIniciais << (entrega == Entrega::UmPorCiclo ? " um " : " todos ") << i + 1 << ' '
              << a.cpu << ' ' << a.cpuGui << ' ' << a.parede << ' ' << a.servico << '\n';
    }
    if (!saida) {
        throw std::runtime_error("could not write " + destino.toStdString());
    }
}

std::string NomeDoArquivo(int numero) {
    std::string nome(16, '\0');
    nome.resize(static_cast<std::size_t>(std::snprintf(nome.data(), nome.size(), "Z%05d.xml", numero)));
    return nome;
}

// The run: the log first filled with linhasIniciais lines through the window's log, then
// `arquivos` files through the cycle, one per tick; counters for each range, the last against the
// first.
void ArquivosPeloMonitor(benchmark::State& estado, int linhasIniciais, int arquivos, Entrega entrega,
                         const std::vector<Faixa>& faixas) {
    const std::string documento = LerArquivoTeste(DadoDeTeste("reducaoz-linha-unica.xml"));
    ServicoEmOutroProcesso servico(RECEPCAO_LOCAL);
    ProgramaInstalado programa(servico.Url());
    for (int i = 0; i < linhasIniciais; ++i) {
        AcessoAoPrincipal::AdicionarLog(*programa.janela, "info",
                                        "Linha de enchimento " + std::to_string(i) + " do log");
    }
    ProgramaInstalado::TratarEventos();
    const int linhasAntes = programa.janela->lbLog->count();
    const int descritoresAntes = DescritoresAbertos();
    if (entrega == Entrega::TodosDeUmaVez) {
        for (int i = 1; i <= arquivos; ++i) {
            programa.Soltar(NomeDoArquivo(i), documento);
        }
    }

    std::vector<Amostra> amostras;
    amostras.reserve(static_cast<std::size_t>(arquivos));
    while (estado.KeepRunning()) {
        for (int i = 1; i <= arquivos; ++i) {
            estado.PauseTiming();
            if (entrega == Entrega::UmPorCiclo) {
                programa.Soltar(NomeDoArquivo(i), documento);
            }
            const double servicoAntes = servico.CpuMs();
            estado.ResumeTiming();
            Amostra amostra = programa.Ciclo();
            estado.PauseTiming();
            amostra.servico = servico.CpuMs() - servicoAntes;
            estado.ResumeTiming();
            amostras.push_back(amostra);
        }
    }

    GravarAmostras(amostras, linhasIniciais, entrega);
    for (int i = 1; i <= arquivos; ++i) {
        const std::string falha = programa.ConferirRecibo(NomeDoArquivo(i));
        if (!falha.empty()) {
            estado.SkipWithError(falha.c_str());
            return;
        }
    }
    if (!programa.dialogos.mostrados.empty()) {
        const std::string caixa = "a box was shown: " + programa.dialogos.mostrados.front();
        estado.SkipWithError(caixa.c_str());
        return;
    }
    for (const Faixa& faixa : faixas) {
        const Amostra media = Media(amostras, faixa);
        estado.counters["cpu_ms_" + faixa.Nome()] = media.cpu;
        estado.counters["cpu_mediana_ms_" + faixa.Nome()] = QuantilDaCpu(amostras, faixa, 0.5);
        estado.counters["cpu_p10_ms_" + faixa.Nome()] = QuantilDaCpu(amostras, faixa, 0.1);
        estado.counters["cpu_gui_ms_" + faixa.Nome()] = media.cpuGui;
        estado.counters["parede_ms_" + faixa.Nome()] = media.parede;
        estado.counters["servico_cpu_ms_" + faixa.Nome()] = media.servico;
    }
    const Amostra primeira = Media(amostras, faixas.front());
    const Amostra ultima = Media(amostras, faixas.back());
    estado.counters["razao_cpu"] = ultima.cpu / primeira.cpu;
    estado.counters["razao_cpu_mediana"] =
        QuantilDaCpu(amostras, faixas.back(), 0.5) / QuantilDaCpu(amostras, faixas.front(), 0.5);
    estado.counters["razao_cpu_p10"] =
        QuantilDaCpu(amostras, faixas.back(), 0.1) / QuantilDaCpu(amostras, faixas.front(), 0.1);
    estado.counters["razao_cpu_gui"] = ultima.cpuGui / primeira.cpuGui;
    estado.counters["razao_parede"] = ultima.parede / primeira.parede;
    estado.counters["razao_servico_cpu"] = ultima.servico / primeira.servico;
    estado.counters["descritores_antes"] = descritoresAntes;
    estado.counters["descritores_depois"] = DescritoresAbertos();
    estado.counters["handshakes"] = servico.Encerrar();
    estado.counters["linhas_antes"] = linhasAntes;
    estado.counters["linhas_depois"] = programa.janela->lbLog->count();
}

// 1 000 files from the program's start: the log grows from a few lines to about 7 000.
void BM_MilArquivosPeloMonitor(benchmark::State& estado) {
    ArquivosPeloMonitor(estado, 0, 1000, Entrega::UmPorCiclo, {{1, 100}, {451, 550}, {901, 1000}});
}

// The log at its limit from the start (every addition drops the oldest line): 300 files.
void BM_ArquivosPeloMonitorComLogCheio(benchmark::State& estado) {
    ArquivosPeloMonitor(estado, LimiteDeLinhasDoLog - 1, 300, Entrega::UmPorCiclo, {{1, 100}, {201, 300}});
}

// 1 000 files in the outbox at once: every cycle lists the outbox and looks at each file waiting
// (the files left fall from 1 000 to 1), so the cost per file here depends on the backlog.
void BM_MilArquivosDeUmaVezPeloMonitor(benchmark::State& estado) {
    ArquivosPeloMonitor(estado, 0, 1000, Entrega::TodosDeUmaVez, {{1, 100}, {451, 550}, {901, 1000}});
}

// A 100 MB Estoque through the cycle: read, signed, shown, written, sent whole and answered.
// (The local service answers it with "XML mal formado": its parser keeps libxml2's 10 MB limit on
// one text node, and the document travels as one escaped text inside the envelope. The program's
// part is the same as with a receipt.) Resident memory of the program idle (after an empty cycle), after the
// document's cycle with the document still shown in the pane, and after the next (empty) cycle. The request's
// time-out is raised for this one document: the service verifies it with xmlsec1, which takes
// longer than the usual limit.
void BM_ArquivoDe100MBPeloMonitor(benchmark::State& estado) {
    ServicoEmOutroProcesso servico(RECEPCAO_LOCAL);
    ProgramaInstalado programa(servico.Url());
    programa.janela->VIDiZadodO1->Configuracoes().WebServices().SetTimeOut(600000);
    static_cast<void>(programa.Ciclo());
    const double ocioso = RssAtualMB();
    programa.Soltar("E.xml", EstoqueGrande(std::size_t{100} * 1024 * 1024));
    double depois = 0;
    while (estado.KeepRunning()) {
        static_cast<void>(programa.Ciclo());
        depois = RssAtualMB();
    }
    const std::string resposta =
        programa.retorno + Plataforma::DelimitadorDePasta + NomeDeRetorno("E.xml", "-ret.xml");
    if (!fs::exists(resposta)) {
        estado.SkipWithError("no return file for E.xml");
        return;
    }
    static_cast<void>(programa.Ciclo());
    estado.counters["rss_ocioso_MB"] = ocioso;
    estado.counters["rss_depois_MB"] = depois;
    estado.counters["acima_do_ocioso_MB"] = depois - ocioso;
    estado.counters["rss_ciclo_seguinte_MB"] = RssAtualMB();
    estado.counters["pico_rss_MB"] = PicoRssMB();
}

// An event posted to the window's thread, stamped with the moment it was posted.
class EventoDaSonda : public QEvent {
public:
    static QEvent::Type Tipo() {
        static const auto tipo = static_cast<QEvent::Type>(QEvent::registerEventType());
        return tipo;
    }
    explicit EventoDaSonda(std::chrono::steady_clock::time_point momento)
        : QEvent(Tipo()), postado(momento) {}
    std::chrono::steady_clock::time_point postado;
};

// Notes how long each probe event waited for the window's thread.
class Sonda : public QObject {
public:
    std::vector<double> esperas; // milliseconds

protected:
    bool event(QEvent* evento) override {
        if (evento->type() == EventoDaSonda::Tipo()) {
            esperas.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                          static_cast<EventoDaSonda*>(evento)->postado)
                    .count());
            return true;
        }
        return QObject::event(evento);
    }
};

double Quantil(std::vector<double> valores, double quantil) {
    const auto posicao =
        valores.begin() + static_cast<std::ptrdiff_t>(static_cast<double>(valores.size() - 1) * quantil);
    std::nth_element(valores.begin(), posicao, valores.end());
    return *posicao;
}

// Whether the window answers a click while a backlog drains: 1 000 finished files renamed into the
// outbox at once are taken by the window's own timers and watch while its event loop runs, and
// meanwhile another thread posts an event to the window's thread every 20 ms, as a click arrives.
// The wait of each until it is handled (median, 99th percentile, longest) and the drain's time, to
// the last answer in the return folder. Once with the service checking signatures with the xmlsec1
// program, once with the xmlsec library in its own process; the service's CPU per file beside.
void BM_CliqueDuranteADrenagem(benchmark::State& estado, const std::string& verificador) {
    constexpr int arquivos = 1000;
    const std::string documento = LerArquivoTeste(DadoDeTeste("reducaoz-linha-unica.xml"));
    ServicoEmOutroProcesso servico(RECEPCAO_LOCAL, {"--verificador", verificador});
    ProgramaInstalado programa(servico.Url());
    // The first cycles (the folders made, the settings read) are over before the files come.
    QEventLoop inicio;
    QTimer::singleShot(std::chrono::seconds(3), &inicio, &QEventLoop::quit);
    inicio.exec();
    const std::string fora = programa.pasta.Em("fora");
    fs::create_directories(fora);
    for (int i = 1; i <= arquivos; ++i) {
        Plataforma::GravarArquivoAtomico(fora + "/" + NomeDoArquivo(i), documento);
    }
    std::string motivo;
    const auto vigiaDoRetorno = Plataforma::VigiaDePasta::Abrir(programa.retorno, motivo);
    if (!vigiaDoRetorno) {
        estado.SkipWithError(("no watch on the return folder: " + motivo).c_str());
        return;
    }
    for (auto _ : estado) {
        QEventLoop laco;
        int respostas = 0;
        QSocketNotifier avisos(static_cast<qintptr>(vigiaDoRetorno->Descritor()), QSocketNotifier::Read);
        QObject::connect(&avisos, &QSocketNotifier::activated, &laco, [&] {
            for (const auto& e : vigiaDoRetorno->Ler()) {
                // An answer comes whole under its final name; hidden names are the program's steps
                // on the way.
                if (e.tipo == Plataforma::EventoDePasta::Tipo::MovidoPara && !e.nome.starts_with('.')) {
                    ++respostas;
                }
            }
            if (respostas >= arquivos) {
                laco.quit();
            }
        });
        QTimer::singleShot(std::chrono::minutes(30), &laco, &QEventLoop::quit);
        Sonda sonda;
        std::atomic<bool> parar{false};
        const double servicoAntes = servico.CpuMs();
        const auto comeco = std::chrono::steady_clock::now();
        for (int i = 1; i <= arquivos; ++i) {
            fs::rename(fora + "/" + NomeDoArquivo(i), programa.envio + "/" + NomeDoArquivo(i));
        }
        std::thread cliques([&] {
            while (!parar) {
                QCoreApplication::postEvent(&sonda, new EventoDaSonda(std::chrono::steady_clock::now()));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        laco.exec();
        const double segundos =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - comeco).count();
        parar = true;
        cliques.join();
        estado.SetIterationTime(segundos);
        if (respostas < arquivos || sonda.esperas.empty()) {
            estado.SkipWithError(("only " + std::to_string(respostas) + " answers came").c_str());
            return;
        }
        estado.counters["drenagem_s"] = segundos;
        estado.counters["servico_cpu_ms_por_arquivo"] = (servico.CpuMs() - servicoAntes) / arquivos;
        estado.counters["cliques"] = static_cast<double>(sonda.esperas.size());
        estado.counters["espera_mediana_ms"] = Quantil(sonda.esperas, 0.5);
        estado.counters["espera_p99_ms"] = Quantil(sonda.esperas, 0.99);
        estado.counters["espera_max_ms"] = *std::max_element(sonda.esperas.begin(), sonda.esperas.end());
        estado.counters["acima_de_100ms"] = static_cast<double>(
            std::count_if(sonda.esperas.begin(), sonda.esperas.end(), [](double ms) { return ms > 100.0; }));
    }
    for (int i = 1; i <= arquivos; ++i) {
        const std::string falha = programa.ConferirRecibo(NomeDoArquivo(i));
        if (!falha.empty()) {
            estado.SkipWithError(falha.c_str());
            return;
        }
    }
}

} // namespace

BENCHMARK(BM_ArquivoDe100MBPeloMonitor)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MilArquivosPeloMonitor)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArquivosPeloMonitorComLogCheio)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MilArquivosDeUmaVezPeloMonitor)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CliqueDuranteADrenagem, xmlsec1, std::string("xmlsec1"))
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_CliqueDuranteADrenagem, biblioteca, std::string("biblioteca"))
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    {
        QApplication aplicacao(argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    EncerrarXmlSec();
    return 0;
}

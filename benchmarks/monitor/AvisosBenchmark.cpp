// How soon a dropped file is answered, how fast a backlog drains and what an idle program costs,
// for the window (offscreen) and blocox monitorar, each run as the programs are run: a process of
// its own with its settings file, the test PKI's PFX certificate, and the local reception service
// as another process (which checks every signature with xmlsec1). Each program runs in both ways
// of looking at the outbox: by the file system's word ("avisos") and by the one-second look
// ("tique", BLOCOX_SEM_AVISOS=1). When BLOCOX_REFERENCIA names another blocox executable (a build
// of the program before the file system's word was heard), it runs beside them as the reference;
// BLOCOX_REFERENCIA_JANELA names another build of the window, whose idle figures are taken beside
// those of this one (both references are measured idle in both ways of looking).
// The "token" runs sign with the e-CNPJ certificate on a SoftHSM2 token reached through p11-kit's
// proxy module (the store mode), the others with the PFX file.
//
//   RespostaAposRenomear  a finished file renamed into the outbox until its answer is in the return
//                         folder: median, shortest and longest of 15 files, dropped at moments
//                         spread over the second
//   Drenagem              N files renamed in at once until the last answer (the reference drains
//                         20 and its figure for 1000 is its rate times 1000), once with the service
//                         checking signatures with the xmlsec1 program and once with the xmlsec
//                         library in its own process ("biblioteca")
//   Ocioso                one minute with nothing to do: CPU milliseconds per second (each
//                         thread's time on the CPU in nanoseconds, from the scheduler), wake-ups
//                         per 30 seconds (bursts of CPU use seen by sampling every 50 ms) and the
//                         threads' voluntary context switches per 30 seconds (a wait on the disk
//                         during a burst counts too), in all and for each thread by its name
#include "ApoioTransporte.h"
#include "ConfiguracoesDeTeste.h"
#include "Plataforma.h"
#include "PlataformaVigia.h"
#include "Processo.h"
#include "ServicoEmOutroProcesso.h"
#include "TokensDeTeste.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

namespace {

// CPU milliseconds of a process so far (user + system, in the system's 10 ms ticks), with those of
// the children it waited for when comFilhos.
double CpuDoProcessoMs(pid_t pid, bool comFilhos) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string texto((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // After the command's name in parentheses: utime, stime, cutime, cstime are fields 14 to 17.
    std::istringstream campos(texto.substr(texto.rfind(')') + 2));
    const std::vector<std::string> valores{std::istream_iterator<std::string>(campos),
                                           std::istream_iterator<std::string>()};
    double ticks = std::stod(valores.at(11)) + std::stod(valores.at(12));
    if (comFilhos) {
        ticks += std::stod(valores.at(13)) + std::stod(valores.at(14));
    }
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

enum class Tipo { Janela, Blocox, Referencia, ReferenciaJanela };
enum class Chave { Pfx, Token };

// What the scheduler counted for each thread of a process so far, by the thread's name (threads
// of one name summed).
struct ContasDaThread {
    double cpuMs = 0;
    long despertares = 0;
};
std::map<std::string, ContasDaThread> ContasPorThread(pid_t pid) {
    std::map<std::string, ContasDaThread> contas;
    for (const auto& tarefa : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream comm(tarefa.path() / "comm");
        std::ifstream schedstat(tarefa.path() / "schedstat");
        std::ifstream status(tarefa.path() / "status");
        std::string nome;
        std::getline(comm, nome);
        std::replace(nome.begin(), nome.end(), ' ', '_');
        double nanossegundos = 0;
        schedstat >> nanossegundos;
        long voluntarias = 0;
        for (std::string linha; std::getline(status, linha);) {
            if (linha.starts_with("voluntary_ctxt_switches:")) {
                voluntarias = std::stol(linha.substr(linha.find(':') + 1));
            }
        }
        contas[nome].cpuMs += nanossegundos / 1e6;
        contas[nome].despertares += voluntarias;
    }
    return contas;
}

// One program running with its own folders; what it writes on standard output is read (and
// dropped) as it comes, so a long run never blocks on a full pipe.
class Programa {
public:
    Programa(Tipo tipo, bool semAvisos, const std::string& url, Chave chave = Chave::Pfx)
        : envio(pasta.Em("envio")), retorno(pasta.Em("retorno")), fora(pasta.Em("fora")) {
        fs::create_directories(envio);
        fs::create_directories(retorno);
        fs::create_directories(fora);
        fs::create_directories(pasta.Em("bin"));
        const bool janela = tipo == Tipo::Janela || tipo == Tipo::ReferenciaJanela;
        const std::string ini =
            janela ? pasta.Em("bin/VirodizedOzureZ.ini") : pasta.Em("VirodizedOzureZ.ini");
        if (chave == Chave::Token) {
            // The tokens' copy of this process; the programs find it through SOFTHSM2_CONF.
            apoio::TokensDeTeste::Instancia();
        }
        GravarConfiguracoesDoMonitor(ini, {.token = chave == Chave::Token,
                                           .url = url,
                                           .envio = envio,
                                           .retorno = retorno,
                                           .backup = pasta.Em("Enviados")});
        std::vector<std::string> argumentos{"/usr/bin/env",
                                            "-u",
                                            "DISPLAY",
                                            "-u",
                                            "WAYLAND_DISPLAY",
                                            "QT_QPA_PLATFORM=offscreen",
                                            "XDG_STATE_HOME=" + pasta.Em("estado")};
        if (semAvisos) {
            argumentos.emplace_back("BLOCOX_SEM_AVISOS=1");
        }
        if (janela) {
            // A copy of its own, so that its settings file is the one beside it.
            fs::copy_file(tipo == Tipo::Janela ? std::string(VIRODIZED)
                                               : std::string(std::getenv("BLOCOX_REFERENCIA_JANELA")),
                          pasta.Em("bin/VirodizedOzureZ"));
            argumentos.push_back(pasta.Em("bin/VirodizedOzureZ"));
        } else {
            argumentos.emplace_back(tipo == Tipo::Blocox ? std::string(BLOCOX_CLI)
                                                         : std::string(std::getenv("BLOCOX_REFERENCIA")));
            argumentos.insert(argumentos.end(), {"monitorar", "--config", ini});
        }
        std::string motivo;
        vigiaDoRetorno = Plataforma::VigiaDePasta::Abrir(retorno, motivo);
        if (!vigiaDoRetorno) {
            throw std::runtime_error("no watch on the return folder: " + motivo);
        }
        processo = std::make_unique<Processo>(argumentos, pasta.Em("erros.txt"));
        leitor = std::thread([this] {
            std::string linha;
            while (processo->LerLinha(linha)) {
            }
        });
        // The first answer: folders made, libraries loaded, the connection to the service open.
        Soltar({"aquecimento.xml"});
        Esperar(1, std::chrono::minutes(5));
    }
    ~Programa() {
        processo->Sinalizar(SIGKILL);
        processo->Esperar();
        leitor.join();
    }
    Programa(const Programa&) = delete;
    Programa& operator=(const Programa&) = delete;
    Programa(Programa&&) = delete;
    Programa& operator=(Programa&&) = delete;

    // Written whole outside, then renamed in, each with a number of its own; the moment of the
    // first rename.
    Relogio::time_point Soltar(const std::vector<std::string>& nomes) {
        for (const auto& nome : nomes) {
            Plataforma::GravarArquivoAtomico((fs::path(fora) / nome).string(), DocumentoComNumero(++numero));
        }
        const auto inicio = Relogio::now();
        for (const auto& nome : nomes) {
            fs::rename(fs::path(fora) / nome, fs::path(envio) / nome);
        }
        return inicio;
    }

    // Until n more answers are in the return folder; the moment the last one came.
    Relogio::time_point Esperar(int n, Relogio::duration prazo) {
        const auto limite = Relogio::now() + prazo;
        int respostas = 0;
        while (respostas < n) {
            const auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Relogio::now());
            if (falta.count() <= 0) {
                throw std::runtime_error("only " + std::to_string(respostas) + " of " + std::to_string(n) +
                                         " answers came: " + LerArquivoTeste(pasta.Em("erros.txt")));
            }
            if (Plataforma::AguardarEventos(vigiaDoRetorno.get(), falta)) {
                for (const auto& e : vigiaDoRetorno->Ler()) {
                    // An answer comes whole under its final name; hidden names are the program's
                    // steps on the way.
                    respostas +=
                        e.tipo == Plataforma::EventoDePasta::Tipo::MovidoPara && !e.nome.starts_with('.');
                }
            }
        }
        return Relogio::now();
    }

    [[nodiscard]] std::map<std::string, ContasDaThread> Contas() const {
        return ContasPorThread(processo->Pid());
    }
    [[nodiscard]] double CpuMs() const { return CpuDoProcessoMs(processo->Pid(), false); }
    // Nanoseconds on the CPU of the threads alive now.
    [[nodiscard]] double CpuNs() const {
        double ns = 0;
        for (const auto& [nome, conta] : Contas()) {
            ns += conta.cpuMs * 1e6;
        }
        return ns;
    }

private:
    static std::string DocumentoComNumero(int n) {
        static const std::string modelo = LerArquivoTeste(DadoDeTeste("reducaoz-indentado.xml"));
        std::string documento = modelo;
        const auto inicio = documento.find("<COO>");
        const auto fim = documento.find("</COO>");
        if (inicio != std::string::npos && fim != std::string::npos) {
            documento.replace(inicio + 5, fim - inicio - 5, std::to_string(n));
        }
        return documento;
    }

    PastaTemporaria pasta;
    std::string envio, retorno, fora;
    std::unique_ptr<Plataforma::VigiaDePasta> vigiaDoRetorno;
    std::unique_ptr<Processo> processo;
    std::thread leitor;
    int numero = 0;
};

// One service for each way of checking signatures ("xmlsec1", the default, or "biblioteca"), started
// when first asked for and kept for the whole run.
ServicoEmOutroProcesso& ServicoCompartilhado(const std::string& verificador = "xmlsec1") {
    static std::map<std::string, std::unique_ptr<ServicoEmOutroProcesso>> servicos;
    auto& servico = servicos[verificador];
    if (!servico) {
        servico = std::make_unique<ServicoEmOutroProcesso>(
            RECEPCAO_LOCAL, std::vector<std::string>{"--verificador", verificador});
    }
    return *servico;
}

double Ms(Relogio::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void RespostaAposRenomear(benchmark::State& state, Tipo tipo, bool semAvisos, Chave chave) {
    for (auto _ : state) {
        Programa programa(tipo, semAvisos, ServicoCompartilhado().Url(), chave);
        std::vector<double> latencias;
        for (int i = 0; i < 15; ++i) {
            // Moments spread over the second, the same for every program.
            std::this_thread::sleep_for(std::chrono::milliseconds(150 + (i * 379) % 1000));
            const auto inicio = programa.Soltar({"L" + std::to_string(i) + ".xml"});
            latencias.push_back(Ms(programa.Esperar(1, std::chrono::minutes(1)) - inicio));
        }
        std::sort(latencias.begin(), latencias.end());
        state.SetIterationTime(latencias[latencias.size() / 2] / 1000.0);
        state.counters["mediana_ms"] = latencias[latencias.size() / 2];
        state.counters["min_ms"] = latencias.front();
        state.counters["max_ms"] = latencias.back();
    }
}

void Drenagem(benchmark::State& state, Tipo tipo, int n, const std::string& verificador) {
    ServicoEmOutroProcesso& servico = ServicoCompartilhado(verificador);
    for (auto _ : state) {
        Programa programa(tipo, false, servico.Url());
        std::vector<std::string> nomes;
        for (int i = 0; i < n; ++i) {
            nomes.push_back("D" + std::to_string(100000 + i) + ".xml");
        }
        const double programaAntes = programa.CpuMs();
        const double servicoAntes = servico.CpuMs();
        const auto inicio = programa.Soltar(nomes);
        const double segundos = Ms(programa.Esperar(n, std::chrono::hours(1)) - inicio) / 1000.0;
        // Where the time goes: the program's own work and the service's (its signature checks
        // with xmlsec1's processes included), per file.
        state.counters["programa_cpu_ms_por_arquivo"] = (programa.CpuMs() - programaAntes) / n;
        state.counters["servico_cpu_ms_por_arquivo"] = (servico.CpuMs() - servicoAntes) / n;
        state.SetIterationTime(segundos);
        state.counters["arquivos"] = n;
        state.counters["segundos"] = segundos;
        state.counters["arquivos_por_s"] = n / segundos;
        state.counters["estimado_1000_s"] = segundos / n * 1000.0;
    }
}

void Ocioso(benchmark::State& state, Tipo tipo, bool semAvisos, Chave /*chave*/) {
    for (auto _ : state) {
        Programa programa(tipo, semAvisos, ServicoCompartilhado().Url());
        // The answer's own wake-ups (the status look after a cycle) are over by then.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const auto antes = programa.Contas();
        const auto inicio = Relogio::now();
        // Sampled every 50 ms: each run of samples in which the program used the CPU after one in
        // which it did not is a wake-up, however many times it waited on the disk meanwhile.
        long surtos = 0;
        double cpuAnterior = programa.CpuNs();
        bool ativo = false;
        while (Relogio::now() - inicio < std::chrono::seconds(60)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const double cpuAgora = programa.CpuNs();
            const bool agora = cpuAgora != cpuAnterior;
            if (agora && !ativo) {
                ++surtos;
            }
            ativo = agora;
            cpuAnterior = cpuAgora;
        }
        const double segundos = Ms(Relogio::now() - inicio) / 1000.0;
        const auto depois = programa.Contas();
        state.SetIterationTime(segundos);
        double cpu = 0;
        long despertares = 0;
        for (const auto& [nome, conta] : depois) {
            // A thread that came during the minute counts from nothing.
            const auto anterior = antes.contains(nome) ? antes.at(nome) : ContasDaThread{};
            const long seus = conta.despertares - anterior.despertares;
            cpu += conta.cpuMs - anterior.cpuMs;
            despertares += seus;
            state.counters["trocas_voluntarias_por_30s_" + nome] =
                static_cast<double>(seus) / segundos * 30.0;
        }
        state.counters["threads"] = static_cast<double>(depois.size());
        state.counters["cpu_ms_por_s"] = cpu / segundos;
        state.counters["trocas_voluntarias_por_30s"] = static_cast<double>(despertares) / segundos * 30.0;
        state.counters["despertares_por_30s"] = static_cast<double>(surtos) / segundos * 30.0;
        // Other work on the machine makes each look dearer (caches, the scheduler): said beside
        // the figures.
        std::array<double, 1> carga{};
        if (getloadavg(carga.data(), 1) == 1) {
            state.counters["carga_1min"] = carga[0];
        }
    }
}

void Registrar(const std::string& nome, void (*funcao)(benchmark::State&, Tipo, bool, Chave), Tipo tipo,
               bool semAvisos, Chave chave = Chave::Pfx) {
    benchmark::RegisterBenchmark(nome.c_str(), funcao, tipo, semAvisos, chave)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv) {
    const bool referencia = std::getenv("BLOCOX_REFERENCIA") != nullptr;
    for (const auto& [nome, tipo] : {std::pair{"janela", Tipo::Janela}, std::pair{"blocox", Tipo::Blocox}}) {
        Registrar(std::string("RespostaAposRenomear/") + nome + "/avisos", RespostaAposRenomear, tipo, false);
        Registrar(std::string("RespostaAposRenomear/") + nome + "/tique", RespostaAposRenomear, tipo, true);
        Registrar(std::string("RespostaAposRenomear/") + nome + "/avisos/token", RespostaAposRenomear, tipo,
                  false, Chave::Token);
        Registrar(std::string("RespostaAposRenomear/") + nome + "/tique/token", RespostaAposRenomear, tipo,
                  true, Chave::Token);
    }
    if (referencia) {
        Registrar("RespostaAposRenomear/referencia/tique", RespostaAposRenomear, Tipo::Referencia, true);
    }
    for (const auto& [nome, tipo] : {std::pair{"janela", Tipo::Janela}, std::pair{"blocox", Tipo::Blocox}}) {
        for (const std::string verificador : {"xmlsec1", "biblioteca"}) {
            benchmark::RegisterBenchmark((std::string("Drenagem/") + nome + "/1000/" + verificador).c_str(),
                                         Drenagem, tipo, 1000, verificador)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kSecond);
        }
    }
    if (referencia) {
        benchmark::RegisterBenchmark("Drenagem/referencia/20", Drenagem, Tipo::Referencia, 20,
                                     std::string("xmlsec1"))
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    }
    for (const auto& [nome, tipo] : {std::pair{"janela", Tipo::Janela}, std::pair{"blocox", Tipo::Blocox}}) {
        Registrar(std::string("Ocioso/") + nome + "/avisos", Ocioso, tipo, false);
        Registrar(std::string("Ocioso/") + nome + "/tique", Ocioso, tipo, true);
    }
    if (referencia) {
        Registrar("Ocioso/referencia/avisos", Ocioso, Tipo::Referencia, false);
        Registrar("Ocioso/referencia/tique", Ocioso, Tipo::Referencia, true);
    }
    if (std::getenv("BLOCOX_REFERENCIA_JANELA") != nullptr) {
        Registrar("Ocioso/referencia-janela/avisos", Ocioso, Tipo::ReferenciaJanela, false);
        Registrar("Ocioso/referencia-janela/tique", Ocioso, Tipo::ReferenciaJanela, true);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

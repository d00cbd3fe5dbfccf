// The cost of one look of the status check, which the window and blocox monitorar take after a
// monitor cycle at most every 30 s: a till that has sent for years keeps thousands of answers in
// the return folder and of files in the backup folder, and every one of them is looked at.
#include "ArquivoIni.h"
#include "EstadoDoPrograma.h"
#include "Plataforma.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

// A settings file and the four folders: n return files (one in ten an error answer), n files in
// the backup folder and ten waiting in the outbox.
class PastasComHistorico {
public:
    explicit PastasComHistorico(int n) {
        std::random_device aleatorio;
        raiz = fs::temp_directory_path() / ("blocox-estado-" + std::to_string(aleatorio()));
        const std::string envio = (raiz / "envio").string();
        const std::string retorno = (raiz / "retorno").string();
        const std::string backup = (raiz / "Enviados").string();
        for (const std::string& p : {envio, envio + "/Assinado", retorno, backup}) {
            fs::create_directories(p);
        }
        for (int i = 0; i < n; ++i) {
            const std::string nome = "Z" + std::to_string(i);
            Plataforma::GravarArquivoAtomico(retorno + "/" + nome + (i % 10 == 0 ? ".err" : "-ret.xml"),
                                             i % 10 == 0 ? "303;Falha" : "<Resposta/>");
            Plataforma::GravarArquivoAtomico(backup + "/" + nome + ".xml", "<ReducaoZ/>");
        }
        for (int i = 0; i < 10; ++i) {
            Plataforma::GravarArquivoAtomico(envio + "/N" + std::to_string(i) + ".xml", "<ReducaoZ/>");
        }
        arquivo = (raiz / "VirodizedOzureZ.ini").string();
        ArquivoIni ini(arquivo);
        ini.GravarTexto("Monitor", "PastaEnvio", envio);
        ini.GravarTexto("Monitor", "PastaRetorno", retorno);
        ini.GravarTexto("Monitor", "PastaBackup", backup);
    }
    ~PastasComHistorico() {
        std::error_code ignorado;
        fs::remove_all(raiz, ignorado);
    }
    PastasComHistorico(const PastasComHistorico&) = delete;
    PastasComHistorico& operator=(const PastasComHistorico&) = delete;

    std::string arquivo;

private:
    fs::path raiz;
};

void BM_UmaOlhadaDoEstado(benchmark::State& estado) {
    const PastasComHistorico pastas(static_cast<int>(estado.range(0)));
    const SituacaoDoCertificado certificado{true, DataHora{2030, 1, 1}, ""};
    for (auto _ : estado) {
        const EstadoDoPrograma e = AvaliarEstado(pastas.arquivo, std::chrono::system_clock::now(),
                                                 DataHora{2026, 12, 16}, {}, certificado);
        benchmark::DoNotOptimize(e.nivel);
    }
    estado.SetLabel("arquivos no retorno e no backup: " + std::to_string(estado.range(0)) + " cada");
}
BENCHMARK(BM_UmaOlhadaDoEstado)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

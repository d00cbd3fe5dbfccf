// One SOAP request over a connection kept alive, through the facade, to the local reception
// service on loopback: the PFX back-end (key in memory) beside the store back-end with the
// certificate's key on a SoftHSM2 token reached through p11-kit's proxy module. The first request
// (the TLS handshake) runs before the timing; "handshakes" shows that the timed ones made none.
// A second pair times requests that each make a new handshake, where the token's key signs.
#include "../MemoriaResidente.h"
#include "ArquivosDeTeste.h"
#include "DUZeDFeSSL.h"
#include "RecepcaoLocal.h"
#include "TokensDeTeste.h"
#include "XmlSecBiblioteca.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <random>
#include <string>

namespace {

// The service in this process, storing what it receives under a temporary folder.
class Servico {
public:
    Servico() {
        std::random_device aleatorio;
        pasta = std::filesystem::temp_directory_path() / ("blocox-bench-" + std::to_string(aleatorio()));
        OpcoesRecepcao o;
        o.certificado = Pki("servidor.pem");
        o.chave = Pki("servidor-key.pem");
        o.caClientes = Pki("ca.pem");
        o.pasta = pasta.string();
        servico = std::make_unique<RecepcaoLocal>(o);
        servico->Iniciar();
    }
    ~Servico() {
        servico.reset();
        std::error_code ignorado;
        std::filesystem::remove_all(pasta, ignorado);
    }
    Servico(const Servico&) = delete;
    Servico& operator=(const Servico&) = delete;
    Servico(Servico&&) = delete;
    Servico& operator=(Servico&&) = delete;
    RecepcaoLocal* operator->() { return servico.get(); }

private:
    std::filesystem::path pasta;
    std::unique_ptr<RecepcaoLocal> servico;
};

const std::string Envelope =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap12:Envelope "
    "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body><Consultar "
    "xmlns=\"http://tempuri.org/\"><pRecibo>r</pRecibo></Consultar></soap12:Body></soap12:Envelope>";
const std::string Acao = "http://tempuri.org/Consultar";

void ConfigurarPfx(TDFeSSL& ssl) {
    ssl.SetSSLLib(TSSLLib::libOpenSSL);
    ssl.SetArquivoPFX(Pki("ecnpj.pfx"));
    ssl.SetSenha("senha-teste");
    ssl.SetArquivoCA(Pki("ca.pem"));
}

void ConfigurarToken(TDFeSSL& ssl) {
    apoio::TokensDeTeste::Instancia();
    ssl.SetSSLLib(TSSLLib::libCapicom);
    ssl.SetModuloPKCS11(apoio::TokensDeTeste::ModuloProxy());
    ssl.SetNumeroSerie(apoio::SerieDoPem(Pki("ecnpj.pem")));
    ssl.SetSenha(apoio::TokensDeTeste::PinA);
    ssl.SetArquivoCA(Pki("ca.pem"));
}

void RequisicaoConexaoMantida(benchmark::State& estado, void (*configurar)(TDFeSSL&)) {
    Servico servico;
    TDFeSSL ssl;
    configurar(ssl);
    const std::string url = servico->Url() + "?op=Consultar";
    ssl.Enviar(Envelope, url, Acao); // the handshake, outside the timing
    for (auto _ : estado) {
        benchmark::DoNotOptimize(ssl.Enviar(Envelope, url, Acao));
    }
    estado.counters["handshakes"] = servico->Handshakes();
}

// Every request on a new connection: the TLS handshake, with the client key's signature, each time.
// The CA file is named by a new path every other request, which the clients treat as a new trust
// setting; the file is the same.
void RequisicaoNovaConexao(benchmark::State& estado, void (*configurar)(TDFeSSL&)) {
    Servico servico;
    TDFeSSL ssl;
    configurar(ssl);
    const std::string url = servico->Url() + "?op=Consultar";
    const std::string ca = Pki("ca.pem");
    const std::string outroCa = Pki("./ca.pem");
    ssl.Enviar(Envelope, url, Acao);
    bool alternar = false;
    for (auto _ : estado) {
        alternar = !alternar;
        ssl.SetArquivoCA(alternar ? outroCa : ca);
        benchmark::DoNotOptimize(ssl.Enviar(Envelope, url, Acao));
    }
    estado.counters["handshakes"] = servico->Handshakes();
}

void BM_RequisicaoConexaoMantidaPfx(benchmark::State& estado) {
    RequisicaoConexaoMantida(estado, ConfigurarPfx);
}
void BM_RequisicaoConexaoMantidaToken(benchmark::State& estado) {
    RequisicaoConexaoMantida(estado, ConfigurarToken);
}
void BM_RequisicaoNovaConexaoPfx(benchmark::State& estado) {
    RequisicaoNovaConexao(estado, ConfigurarPfx);
}
void BM_RequisicaoNovaConexaoToken(benchmark::State& estado) {
    RequisicaoNovaConexao(estado, ConfigurarToken);
}

// An answer that never ends, cut off at the clients' limit: the memory the process reaches while
// it arrives (the service, in this process too, sends it a piece at a time and holds none of it).
// Run one of the two alone (--benchmark_filter) for a peak that is its own.
void RespostaSemFim(benchmark::State& estado, void (*configurar)(TDFeSSL&)) {
    Servico servico;
    TDFeSSL ssl;
    configurar(ssl);
    ssl.SetTimeOut(120000);
    const std::string url = servico->Url() + "?op=Consultar";
    ssl.Enviar(Envelope, url, Acao);
    const double antes = PicoRssMB();
    int cortadas = 0;
    for (auto _ : estado) {
        servico->Falhas().Programar({TipoFalha::SemFim, 0});
        try {
            ssl.Enviar(Envelope, url, Acao);
        } catch (const std::exception&) {
            ++cortadas;
        }
    }
    estado.counters["pico_rss_antes_MB"] = antes;
    estado.counters["pico_rss_MB"] = PicoRssMB();
    estado.counters["rss_depois_MB"] = RssAtualMB();
    estado.counters["cortadas"] = cortadas;
}

void BM_RespostaSemFimPfx(benchmark::State& estado) {
    RespostaSemFim(estado, ConfigurarPfx);
}
void BM_RespostaSemFimToken(benchmark::State& estado) {
    RespostaSemFim(estado, ConfigurarToken);
}

} // namespace

BENCHMARK(BM_RespostaSemFimPfx)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RespostaSemFimToken)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RequisicaoConexaoMantidaPfx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RequisicaoConexaoMantidaToken)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RequisicaoNovaConexaoPfx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RequisicaoNovaConexaoToken)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    EncerrarXmlSec();
    return 0;
}

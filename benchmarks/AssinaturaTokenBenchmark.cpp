// Signing the small Reducao Z with the key on a SoftHSM2 token through the store back-end,
// beside BM_AssinarReducaoZ (the PFX back-end, same document). The token is logged in once, as
// in the program; each iteration finds the key on the token again and signs there, and the
// signature is checked with the certificate before it is returned.
#include "DUZeDFeSSL.h"
#include "Plataforma.h"
#include "RepositorioCertificados.h"
#include "TokensDeTeste.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

void AssinarNoToken(benchmark::State& estado, const std::string& modulo) {
    apoio::TokensDeTeste::Instancia();
    const std::string xml =
        Plataforma::LerArquivo(std::string(BLOCOX_TEST_DATA) + "/reducaoz-linha-unica.xml");
    std::string serie;
    for (const auto& c : RepositorioPKCS11(modulo).Listar()) {
        if (c.Fatos.Cnpj == "12345678000195") {
            serie = c.Fatos.Serie;
        }
    }
    TDFeSSL ssl;
    ssl.SetSSLLib(TSSLLib::libCapicom);
    ssl.SetModuloPKCS11(modulo);
    ssl.SetNumeroSerie(serie);
    ssl.SetSenha(apoio::TokensDeTeste::PinA);
    for (auto _ : estado) {
        benchmark::DoNotOptimize(ssl.Assinar(xml, "ReducaoZ", "Mensagem"));
    }
    estado.SetBytesProcessed(static_cast<int64_t>(estado.iterations()) * static_cast<int64_t>(xml.size()));
}

void BM_AssinarReducaoZNoTokenSoftHsm(benchmark::State& estado) {
    AssinarNoToken(estado, apoio::TokensDeTeste::ModuloSoftHsm());
}
void BM_AssinarReducaoZNoTokenPeloProxy(benchmark::State& estado) {
    AssinarNoToken(estado, apoio::TokensDeTeste::ModuloProxy());
}

} // namespace

BENCHMARK(BM_AssinarReducaoZNoTokenSoftHsm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssinarReducaoZNoTokenPeloProxy)->Unit(benchmark::kMillisecond);

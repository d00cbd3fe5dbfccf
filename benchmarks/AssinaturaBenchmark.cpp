// Signing a small Reducao Z and a 10 MB Estoque with the PFX back-end, beside the xmlsec1
// command line signing the same documents (process start and PKCS#12 reading included on both
// sides: the back-end reads the key at every signing too).
#include "DUZeDFeSSL.h"
#include "DUZeDFeUtil.h"
#include "Plataforma.h"
#include "XmlSecBiblioteca.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/resource.h>

namespace {

const std::string Pki = std::string(BLOCOX_PKI_DIR) + "/";
const std::string Dados = std::string(BLOCOX_TEST_DATA) + "/";
const std::string Senha = "senha-teste";

std::string ReducaoZ() {
    return Plataforma::LerArquivo(Dados + "reducaoz-linha-unica.xml");
}

// The sample Estoque with its product repeated until the document passes 10 MB.
std::string Estoque10MB() {
    const std::string base = Plataforma::LerArquivo(Dados + "estoque-linha-unica.xml");
    const std::size_t inicio = base.find("<Produto>");
    const std::size_t fim = base.find("</Produto>") + std::string("</Produto>").size();
    const std::string produto = base.substr(inicio, fim - inicio);
    std::string produtos;
    produtos.reserve(10 * 1024 * 1024 + produto.size());
    while (produtos.size() < 10 * 1024 * 1024) {
        produtos += produto;
    }
    return base.substr(0, inicio) + produtos + base.substr(fim);
}

void Assinar(benchmark::State& estado, const std::string& xml, const std::string& raiz) {
    TDFeSSL ssl;
    ssl.SetSSLLib(TSSLLib::libOpenSSL);
    ssl.SetArquivoPFX(Pki + "ecnpj.pfx");
    ssl.SetSenha(Senha);
    for (auto _ : estado) {
        benchmark::DoNotOptimize(ssl.Assinar(xml, raiz, "Mensagem"));
    }
    estado.SetBytesProcessed(static_cast<int64_t>(estado.iterations()) * static_cast<int64_t>(xml.size()));
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    estado.counters["pico_rss_MB"] = static_cast<double>(uso.ru_maxrss) / 1024.0;
}

void Xmlsec1(benchmark::State& estado, const std::string& xml, const std::string& raiz) {
    // The same document with the same template, signed by the command line.
    TDFeSSL ssl;
    const std::string fim = "</" + raiz + ">";
    const std::string modelo =
        xml.substr(0, xml.rfind(fim)) + ssl.SSLClass().MontarTemplateAssinatura("", true, "") + fim;
    const auto pasta = std::filesystem::temp_directory_path() / ("blocox-bench-" + raiz);
    std::filesystem::create_directories(pasta);
    const std::string entrada = (pasta / "modelo.xml").string();
    const std::string saida = (pasta / "assinado.xml").string();
    Plataforma::GravarArquivoAtomico(entrada, modelo);
    const std::string linha = "xmlsec1 --sign --pkcs12 '" + Pki + "ecnpj.pfx' --pwd " + Senha +
                              " --output '" + saida + "' '" + entrada + "' >/dev/null 2>&1";
    for (auto _ : estado) {
        if (std::system(linha.c_str()) != 0) {
            estado.SkipWithError("xmlsec1 --sign falhou");
            break;
        }
    }
    estado.SetBytesProcessed(static_cast<int64_t>(estado.iterations()) * static_cast<int64_t>(xml.size()));
    std::filesystem::remove_all(pasta);
}

void BM_AssinarReducaoZ(benchmark::State& estado) {
    Assinar(estado, ReducaoZ(), "ReducaoZ");
}
void BM_AssinarEstoque10MB(benchmark::State& estado) {
    static const std::string xml = Estoque10MB();
    Assinar(estado, xml, "Estoque");
}
void BM_Xmlsec1ReducaoZ(benchmark::State& estado) {
    Xmlsec1(estado, ReducaoZ(), "ReducaoZ");
}
void BM_Xmlsec1Estoque10MB(benchmark::State& estado) {
    static const std::string xml = Estoque10MB();
    Xmlsec1(estado, xml, "Estoque");
}

} // namespace

BENCHMARK(BM_AssinarReducaoZ)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xmlsec1ReducaoZ)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssinarEstoque10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xmlsec1Estoque10MB)->Unit(benchmark::kMillisecond);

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

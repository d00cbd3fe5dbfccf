// Signing with the PFX back-end beside its references, in one run: a small Reducao Z through the
// facade with the certificate loaded once (as the program signs a stream of files) beside bare
// xmlsec signing the same document with one key object kept (the floor), and a 20 MB Estoque
// through the facade beside the xmlsec1 command line signing the same document (process start
// and PKCS#12 reading included there). Peak memory: pico_rss_MB is this process's (run the
// benchmark alone with --benchmark_filter for a figure of its own), pico_rss_filho_MB the
// command line's.
#include "DUZeDFeSSL.h"
#include "DUZeDFeUtil.h"
#include "Owners.h"
#include "Plataforma.h"
#include "XmlSecBiblioteca.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <xmlsec/crypto.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmltree.h>

namespace {

const std::string Pki = std::string(BLOCOX_PKI_DIR) + "/";
const std::string Dados = std::string(BLOCOX_TEST_DATA) + "/";
const std::string Senha = "senha-teste";

std::string ReducaoZ() {
    return Plataforma::LerArquivo(Dados + "reducaoz-linha-unica.xml");
}

// The sample Estoque with its product repeated until the document passes the size.
std::string EstoqueDe(std::size_t tamanho) {
    const std::string base = Plataforma::LerArquivo(Dados + "estoque-linha-unica.xml");
    const std::size_t inicio = base.find("<Produto>");
    const std::size_t fim = base.find("</Produto>") + std::string("</Produto>").size();
    const std::string produto = base.substr(inicio, fim - inicio);
    std::string produtos;
    produtos.reserve(tamanho + produto.size());
    while (produtos.size() < tamanho) {
        produtos += produto;
    }
    return base.substr(0, inicio) + produtos + base.substr(fim);
}

const std::string& Estoque20MB() {
    static const std::string xml = EstoqueDe(20U * 1024U * 1024U);
    return xml;
}

double PicoMB(int quem) {
    rusage uso{};
    getrusage(quem, &uso);
    return static_cast<double>(uso.ru_maxrss) / 1024.0;
}

std::string ComModelo(const std::string& xml, const std::string& raiz) {
    TDFeSSL ssl;
    const std::string fim = "</" + raiz + ">";
    return xml.substr(0, xml.rfind(fim)) + ssl.SSLClass().MontarTemplateAssinatura("", true, "") + fim;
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
    estado.counters["pico_rss_MB"] = PicoMB(RUSAGE_SELF);
}

void Xmlsec1(benchmark::State& estado, const std::string& xml, const std::string& raiz) {
    // The same document with the same template, signed by the command line.
    const auto pasta = std::filesystem::temp_directory_path() / ("blocox-bench-" + raiz);
    std::filesystem::create_directories(pasta);
    const std::string entrada = (pasta / "modelo.xml").string();
    const std::string saida = (pasta / "assinado.xml").string();
    Plataforma::GravarArquivoAtomico(entrada, ComModelo(xml, raiz));
    const std::string linha = "xmlsec1 --sign --pkcs12 '" + Pki + "ecnpj.pfx' --pwd " + Senha +
                              " --output '" + saida + "' '" + entrada + "' >/dev/null 2>&1";
    for (auto _ : estado) {
        std::filesystem::remove(saida);
        if (std::system(linha.c_str()) != 0) {
            estado.SkipWithError("xmlsec1 --sign falhou");
            break;
        }
    }
    estado.SetBytesProcessed(static_cast<int64_t>(estado.iterations()) * static_cast<int64_t>(xml.size()));
    estado.counters["pico_rss_filho_MB"] = PicoMB(RUSAGE_CHILDREN);
    std::filesystem::remove_all(pasta);
}

// A signature context that borrows the kept key and gives it back before it goes.
struct DestruirContexto {
    void operator()(xmlSecDSigCtx* ctx) const noexcept {
        if (ctx != nullptr) {
            ctx->signKey = nullptr;
            xmlSecDSigCtxDestroy(ctx);
        }
    }
};

void BM_AssinarReducaoZ(benchmark::State& estado) {
    Assinar(estado, ReducaoZ(), "ReducaoZ");
}

// The floor: xmlsec over libxml2 with one key object decoded once, parsing the document with its
// template, signing and writing it out, and nothing else. Its PKCS#12 holds the holder's
// certificate alone (RSA-2048 like the other), so the signature carries one certificate, as the
// facade's does.
void BM_XmlSecChaveReutilizada(benchmark::State& estado) {
    IniciarXmlSec();
    const std::string pfx = Plataforma::LerArquivo(Pki + "ecnpj-oid.pfx");
    const XmlSecKey chave(xmlSecCryptoAppKeyLoadMemory(
        reinterpret_cast<const xmlSecByte*>(pfx.data()), static_cast<xmlSecSize>(pfx.size()),
        xmlSecKeyDataFormatPkcs12, Senha.c_str(), nullptr, nullptr));
    if (!chave) {
        estado.SkipWithError("chave não lida");
        return;
    }
    const std::string modelo = ComModelo(ReducaoZ(), "ReducaoZ");
    for (auto _ : estado) {
        const XmlDoc doc(
            xmlReadMemory(modelo.data(), static_cast<int>(modelo.size()), nullptr, nullptr, XML_PARSE_NONET));
        xmlNodePtr assinatura =
            doc ? xmlSecFindChild(xmlDocGetRootElement(doc.get()), xmlSecNodeSignature, xmlSecDSigNs)
                : nullptr;
        const std::unique_ptr<xmlSecDSigCtx, DestruirContexto> ctx(xmlSecDSigCtxCreate(nullptr));
        if (assinatura == nullptr || !ctx) {
            estado.SkipWithError("documento ou contexto");
            break;
        }
        ctx->signKey = chave.get();
        if (xmlSecDSigCtxSign(ctx.get(), assinatura) < 0) {
            estado.SkipWithError("xmlSecDSigCtxSign falhou");
            break;
        }
        xmlChar* bruto = nullptr;
        int tamanho = 0;
        xmlDocDumpMemory(doc.get(), &bruto, &tamanho);
        const XmlTexto texto(bruto);
        benchmark::DoNotOptimize(texto.get());
    }
}

void BM_Xmlsec1ReducaoZ(benchmark::State& estado) {
    Xmlsec1(estado, ReducaoZ(), "ReducaoZ");
}
void BM_AssinarEstoque20MB(benchmark::State& estado) {
    Assinar(estado, Estoque20MB(), "Estoque");
}
void BM_Xmlsec1Estoque20MB(benchmark::State& estado) {
    Xmlsec1(estado, Estoque20MB(), "Estoque");
}

} // namespace

BENCHMARK(BM_AssinarReducaoZ)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlSecChaveReutilizada)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xmlsec1ReducaoZ)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssinarEstoque20MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xmlsec1Estoque20MB)->Unit(benchmark::kMillisecond);

#ifdef BLOCOX_BENCHMARK_JANELA
void EncerrarAplicacaoQt();
#endif

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
#ifdef BLOCOX_BENCHMARK_JANELA
    EncerrarAplicacaoQt();
#endif
    EncerrarXmlSec();
    return 0;
}

// Signing with the PFX back-end beside its references, in one run: a small Reducao Z through the
// facade with the certificate loaded once (as the program signs a stream of files) beside bare
// xmlsec signing the same document with one key object kept (the floor); a 20 MB Estoque
// through the facade in this process; and `blocox assinar` signing a 20 MB and a 50 MB Estoque
// file beside the xmlsec1 command line signing the same document, each as a process of its own
// (process start, file reading and writing and PKCS#12 reading included in both), and the 20 MB
// file signed by `blocox assinar --serie` with the key on a SoftHSM2 token. Peak memory:
// pico_rss_MB is this process's (run the benchmark alone with --benchmark_filter for a figure of
// its own), pico_rss_filho_MB the largest of the command's runs, each measured alone.
#include "ArquivosDeTeste.h"
#include "BibliotecasDoProcesso.h"
#include "DUZeDFeSSL.h"
#include "DUZeDFeUtil.h"
#include "Owners.h"
#include "PastaTemporaria.h"
#include "Plataforma.h"
#include "TokensDeTeste.h"
#include "XmlSecBiblioteca.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>
#include <xmlsec/crypto.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmltree.h>

namespace {

std::string ReducaoZ() {
    return LerArquivoTeste(DadoDeTeste("reducaoz-linha-unica.xml"));
}

const std::string& Estoque20MB() {
    static const std::string xml = EstoqueGrande(20U * 1024U * 1024U);
    return xml;
}

const std::string& EstoqueDeMB(int64_t megabytes) {
    if (megabytes == 20) {
        return Estoque20MB();
    }
    static const std::string xml50 = EstoqueGrande(50U * 1024U * 1024U);
    return xml50;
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
    ssl.SetArquivoPFX(Pki("ecnpj.pfx"));
    ssl.SetSenha(SenhaPki);
    for (auto _ : estado) {
        benchmark::DoNotOptimize(ssl.Assinar(xml, raiz, "Mensagem"));
    }
    estado.SetBytesProcessed(static_cast<int64_t>(estado.iterations()) * static_cast<int64_t>(xml.size()));
    estado.counters["pico_rss_MB"] = PicoMB(RUSAGE_SELF);
}

// What a command cost: its own peak resident memory and its processor time (user and system).
struct Custo {
    double picoMB = 0;
    double cpuMs = 0;
};

// Runs a command with no shell, its output discarded and the certificate's password in its
// environment; nothing comes back when it failed.
// GNU time starts it and reads the figure: a process started straight from this one would count
// this one's memory too, which the kernel charges to it until it loads its program.
std::optional<Custo> ExecutarMedindo(const std::vector<std::string>& comando,
                                     const std::vector<std::string>& ambienteExtra = {}) {
    const std::string medida = (std::filesystem::temp_directory_path() / "blocox-bench-pico.txt").string();
    std::vector<std::string> argumentos{"/usr/bin/time", "-f", "%M %U %S", "-o", medida};
    argumentos.insert(argumentos.end(), comando.begin(), comando.end());
    std::vector<char*> argv;
    for (std::string& argumento : argumentos) {
        argv.push_back(argumento.data());
    }
    argv.push_back(nullptr);
    std::string senha = "BLOCOX_SENHA=" + SenhaPki;
    std::string caminho = "PATH=/usr/bin:/bin";
    // The extra variables come first: the first of a name is the one a program reads.
    std::vector<std::string> variaveis = ambienteExtra;
    variaveis.push_back(senha);
    variaveis.push_back(caminho);
    std::vector<char*> ambiente;
    for (std::string& variavel : variaveis) {
        ambiente.push_back(variavel.data());
    }
    ambiente.push_back(nullptr);
    posix_spawn_file_actions_t acoes{};
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int erro = posix_spawn(&pid, argv[0], &acoes, nullptr, argv.data(), ambiente.data());
    posix_spawn_file_actions_destroy(&acoes);
    if (erro != 0) {
        return std::nullopt;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    std::istringstream linha(Plataforma::LerArquivo(medida));
    double kb = 0;
    double usuario = 0;
    double sistema = 0;
    linha >> kb >> usuario >> sistema;
    return Custo{kb / 1024.0, (usuario + sistema) * 1000.0};
}

// A command signing the same document over and over; entrada is written once for all runs.
void Comando(benchmark::State& estado, const std::string& entradaTexto, std::size_t tamanho,
             const std::vector<std::string>& argumentos, const std::string& entrada, const std::string& saida,
             const std::vector<std::string>& ambienteExtra = {}) {
    Plataforma::GravarArquivoAtomico(entrada, entradaTexto);
    double pico = 0;
    double cpu = 0;
    for (auto _ : estado) {
        std::filesystem::remove(saida);
        const std::optional<Custo> custo = ExecutarMedindo(argumentos, ambienteExtra);
        if (!custo) {
            estado.SkipWithError((argumentos[0] + " falhou").c_str());
            break;
        }
        pico = std::max(pico, custo->picoMB);
        cpu += custo->cpuMs;
    }
    estado.SetBytesProcessed(static_cast<int64_t>(estado.iterations()) * static_cast<int64_t>(tamanho));
    estado.counters["pico_rss_filho_MB"] = pico;
    // Its processor time per run, steadier than the elapsed time on a shared machine.
    estado.counters["cpu_filho_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

// The same document with the same template, signed by the command line.
void Xmlsec1(benchmark::State& estado, const std::string& xml, const std::string& raiz) {
    const PastaTemporaria pasta;
    const std::string entrada = pasta.Em("modelo.xml");
    const std::string saida = pasta.Em("assinado.xml");
    Comando(
        estado, ComModelo(xml, raiz), xml.size(),
        {"xmlsec1", "--sign", "--pkcs12", Pki("ecnpj.pfx"), "--pwd", SenhaPki, "--output", saida, entrada},
        entrada, saida);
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
    const std::string pfx = Plataforma::LerArquivo(Pki("ecnpj-oid.pfx"));
    const XmlSecKey chave(xmlSecCryptoAppKeyLoadMemory(
        reinterpret_cast<const xmlSecByte*>(pfx.data()), static_cast<xmlSecSize>(pfx.size()),
        xmlSecKeyDataFormatPkcs12, SenhaPki.c_str(), nullptr, nullptr));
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

#ifdef BLOCOX_CLI
// The program's command line and xmlsec1 on the same Estoque file of the given size in MB.
void BM_BlocoxAssinarEstoque(benchmark::State& estado) {
    const std::string& xml = EstoqueDeMB(estado.range(0));
    const PastaTemporaria pasta;
    const std::string entrada = pasta.Em("estoque.xml");
    const std::string saida = pasta.Em("assinado.xml");
    Comando(estado, xml, xml.size(), {BLOCOX_CLI, "assinar", "--pfx", Pki("ecnpj.pfx"), entrada, saida},
            entrada, saida);
}
void BM_Xmlsec1AssinarEstoque(benchmark::State& estado) {
    Xmlsec1(estado, EstoqueDeMB(estado.range(0)), "Estoque");
}
// The same command with the certificate on a SoftHSM2 token (the store mode, the module loaded
// directly), its PIN as the password.
void BM_BlocoxAssinarEstoqueNoToken(benchmark::State& estado) {
    const std::string& xml = EstoqueDeMB(estado.range(0));
    const PastaTemporaria pasta;
    const std::string entrada = pasta.Em("estoque.xml");
    const std::string saida = pasta.Em("assinado.xml");
    const auto& tokens = apoio::TokensDeTeste::Instancia();
    Comando(estado, xml, xml.size(),
            {BLOCOX_CLI, "assinar", "--serie", apoio::SerieDoPem(Pki("ecnpj.pem")), "--modulo",
             apoio::TokensDeTeste::ModuloSoftHsm(), entrada, saida},
            entrada, saida,
            {"SOFTHSM2_CONF=" + tokens.Conf(), "BLOCOX_SENHA=" + std::string(apoio::TokensDeTeste::PinA)});
}
#endif

} // namespace

BENCHMARK(BM_AssinarReducaoZ)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlSecChaveReutilizada)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xmlsec1ReducaoZ)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssinarEstoque20MB)->Unit(benchmark::kMillisecond);
#ifdef BLOCOX_CLI
// Side by side, size by size.
BENCHMARK(BM_BlocoxAssinarEstoque)->Arg(20)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlocoxAssinarEstoqueNoToken)->Arg(20)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xmlsec1AssinarEstoque)->Arg(20)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlocoxAssinarEstoque)->Arg(50)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xmlsec1AssinarEstoque)->Arg(50)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

#ifdef BLOCOX_BENCHMARK_JANELA
void EncerrarAplicacaoQt();
#endif

int main(int argc, char** argv) {
    const BibliotecasDoProcesso bibliotecas;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
#ifdef BLOCOX_BENCHMARK_JANELA
    EncerrarAplicacaoQt();
#endif
    return 0;
}

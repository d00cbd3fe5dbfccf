#include "TokensDeTeste.h"

#include "Owners.h"
#include "Processo.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <random>
#include <sstream>
#include <stdexcept>

// OpenSC's spy keeps a few buffers after C_Finalize. It stays mapped (see below), so the leak
// checker can name it and leave its allocations alone; nothing of the program's own is hidden.
extern "C" const char* __lsan_default_suppressions() { // NOLINT(bugprone-reserved-identifier)
    return "leak:pkcs11-spy.so\n";
}

namespace apoio {

TokensDeTeste& TokensDeTeste::Instancia() {
    static TokensDeTeste tokens;
    return tokens;
}

TokensDeTeste::TokensDeTeste() {
    namespace fs = std::filesystem;
    std::random_device semente;
    std::mt19937_64 gerador(semente());
    fs::path raiz;
    do {
        raiz = fs::temp_directory_path() / ("blocox-tokens-" + std::to_string(gerador()));
    } while (!fs::create_directory(raiz));
    pasta = raiz.string();
    fs::copy(fs::path(BLOCOX_TOKENS_DIR) / "tokens", raiz / "tokens", fs::copy_options::recursive);
    GravarConfSoftHsm2(raiz / "softhsm2.conf", raiz / "tokens");
    setenv("SOFTHSM2_CONF", (raiz / "softhsm2.conf").c_str(), 1);
    setenv("PKCS11SPY", BLOCOX_SOFTHSM2_MODULO, 1);
    setenv("PKCS11SPY_OUTPUT", ArquivoSpy().c_str(), 1);
    // Kept mapped after the module holder unloads it at exit, so its leftovers have a name.
    if (dlopen(BLOCOX_PKCS11_SPY, RTLD_NOW | RTLD_NODELETE) == nullptr) {
        throw std::runtime_error(std::string("não foi possível carregar ") + BLOCOX_PKCS11_SPY);
    }
}

TokensDeTeste::~TokensDeTeste() {
    std::error_code ignorado; // a leftover temporary folder must not fail a test
    std::filesystem::remove_all(pasta, ignorado);
}

void TokensDeTeste::MarcarUltimaTentativa(const std::string& rotulo) const {
    // SoftHSM2 keeps a token's label (blank-padded to 32 bytes) and its flags (eight bytes, most
    // significant first) in token.object. A token as the build made it reports rng, login
    // required, user PIN initialised, restore key not needed and token initialised.
    const std::string rotuloNoArquivo = (rotulo + std::string(32, ' ')).substr(0, 32);
    const std::string flags("\0\0\0\0\0\0\x04\x2D", 8);
    const std::string ultimaTentativa("\0\0\0\0\0\x03\x04\x2D", 8); // + count low, final try
    for (const auto& token : std::filesystem::directory_iterator(pasta + "/tokens")) {
        const auto arquivo = token.path() / "token.object";
        std::ifstream entrada(arquivo, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(entrada)), std::istreambuf_iterator<char>());
        entrada.close();
        const std::size_t onde = bytes.find(flags);
        if (bytes.find(rotuloNoArquivo) == std::string::npos || onde == std::string::npos) {
            continue;
        }
        bytes.replace(onde, flags.size(), ultimaTentativa);
        std::ofstream saida(arquivo, std::ios::binary | std::ios::trunc);
        saida << bytes;
        if (!saida.flush()) {
            throw std::runtime_error("não foi possível gravar " + arquivo.string());
        }
        return;
    }
    throw std::runtime_error("token sem os flags esperados: " + rotulo);
}

std::string TokensDeTeste::ArquivoSpy() const {
    return pasta + "/pkcs11-spy.log";
}

int TokensDeTeste::ChamadasNoSpy(const std::string& funcao) const {
    std::ifstream log(ArquivoSpy());
    int n = 0;
    std::string linha;
    while (std::getline(log, linha)) {
        // The spy starts each call with "N: C_Name" and the time on its own line.
        const std::size_t p = linha.find(": " + funcao);
        if (p != std::string::npos && p + 2 + funcao.size() == linha.size()) {
            ++n;
        }
    }
    return n;
}

void GravarConfSoftHsm2(const std::filesystem::path& arquivo, const std::filesystem::path& pastaDosTokens) {
    std::ofstream conf(arquivo);
    conf << "directories.tokendir = " << pastaDosTokens.string() << "\n"
         << "objectstore.backend = file\n"
         << "log.level = ERROR\n"
         << "slots.removable = true\n"
         << "slots.mechanisms = ALL\n"
         << "library.reset_on_fork = false\n";
    conf.close();
    if (!conf) {
        throw std::runtime_error("não foi possível escrever " + arquivo.string());
    }
}

void MoverTokensNovos(const std::filesystem::path& trabalho, const std::filesystem::path& destino) {
    const Resultado r = Executar({"env", "SOFTHSM2_MODULO=" + TokensDeTeste::ModuloSoftHsm(), "bash",
                                  BLOCOX_TOKENS_SCRIPT, BLOCOX_PKI_DIR, trabalho.string()});
    if (r.status != 0) {
        throw std::runtime_error("os tokens não foram criados: " + r.saida);
    }
    for (const auto& token : std::filesystem::directory_iterator(trabalho / "tokens")) {
        std::filesystem::rename(token.path(), destino / token.path().filename());
    }
}

namespace {
// OpenSSL frees its strings through a macro; this gives the call an address.
void LiberarTextoOpenSsl(char* p) noexcept {
    OPENSSL_free(p);
}
} // namespace

std::string SerieDoCertificado(const X509& certificado) {
    using Bignum = std::unique_ptr<BIGNUM, FreeWith<BN_free>>;
    using TextoOpenSsl = std::unique_ptr<char, FreeWith<LiberarTextoOpenSsl>>;
    const Bignum numero(ASN1_INTEGER_to_BN(X509_get0_serialNumber(&certificado), nullptr));
    if (!numero) {
        throw std::runtime_error("número de série ilegível");
    }
    const TextoOpenSsl hex(BN_bn2hex(numero.get()));
    if (!hex) {
        throw std::runtime_error("número de série ilegível");
    }
    return hex.get();
}

std::string SerieDoPem(const std::string& caminho) {
    const Bio arquivo(BIO_new_file(caminho.c_str(), "r"));
    const X509Cert certificado(arquivo ? PEM_read_bio_X509(arquivo.get(), nullptr, nullptr, nullptr)
                                       : nullptr);
    if (!certificado) {
        throw std::runtime_error("certificado ilegível: " + caminho);
    }
    return SerieDoCertificado(*certificado);
}

} // namespace apoio

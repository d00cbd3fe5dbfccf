/*
 * Builds the list of PKCS#11 modules offered for choice. ListarModulosPKCS11 puts the p11-kit
 * proxy first, appends what p11-kit reports as registered, then tries each known driver file name
 * in each given folder. Every file found is compared with the list built so far, so the order of
 * sources and folders decides which path is kept. A missing folder or a failed p11-kit load just
 * adds no entries.
 */
#include "ModulosPKCS11.h"

#include "DUZeDFeSSL.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <p11-kit/p11-kit.h>

namespace fs = std::filesystem;

namespace {

// The token drivers sold with e-CNPJ tokens and cards, by the file names their installers use.
struct ModuloDeFornecedor {
    const char* nome;
    const char* arquivo;
};
// The size must match the rows: with fewer rows than 11, the rest would hold null pointers, which
// the path join cannot take.
constexpr std::array<ModuloDeFornecedor, 11> ModulosDeFornecedores{{
    {"SafeNet eToken (SafeNet Authentication Client)", "libeTPkcs11.so"},
    {"Thales/Gemalto IDPrime", "libIDPrimePKCS11.so"},
    {"Gemalto Classic Client", "libgclib.so"},
    {"G+D StarSign", "libaetpkss.so"},
    {"G+D StarSign", "libaetpkss.so.3"},
    {"Watchdata", "libwdpkcs_icp.so"},
    {"Watchdata", "libwdpkcs.so"},
    {"Feitian ePass2003", "libcastle.so.1.0.0"},
    {"Feitian", "libshuttle_p11v220.so"},
    {"OpenSC", "opensc-pkcs11.so"},
    {"SoftHSM2", "libsofthsm2.so"},
}};

struct LiberarModulos {
    void operator()(CK_FUNCTION_LIST** modulos) const noexcept { p11_kit_modules_release(modulos); }
};
// p11-kit hands over these strings allocated with malloc, so they need free, not delete.
struct LiberarTexto {
    void operator()(char* texto) const noexcept { std::free(texto); } // NOLINT(cppcoreguidelines-no-malloc)
};
using TextoDoP11Kit = std::unique_ptr<char, LiberarTexto>;

// Follows links, so two spellings of one file match. A path that cannot be examined counts as
// different.
bool MesmoArquivo(const std::string& a, const std::string& b) {
    std::error_code erro;
    const bool iguais = fs::equivalent(a, b, erro);
    return !erro && iguais;
}

std::vector<ModuloDisponivel> RegistradosNoP11Kit() {
    std::vector<ModuloDisponivel> modulos;
    // Loaded only: initialising would open every slot, and a module's state belongs to whoever
    // initialised it.
    const std::unique_ptr<CK_FUNCTION_LIST*, LiberarModulos> carregados(
        p11_kit_modules_load(nullptr, P11_KIT_MODULE_UNMANAGED));
    if (!carregados) {
        return modulos;
    }
    for (CK_FUNCTION_LIST** m = carregados.get(); *m != nullptr; ++m) {
        const TextoDoP11Kit nome(p11_kit_module_get_name(*m));
        const TextoDoP11Kit arquivo(p11_kit_module_get_filename(*m));
        if (arquivo) {
            // Copied into strings here, because both buffers are freed when the iteration ends. A
            // module without a name is shown by its path; one without a path is skipped.
            modulos.push_back({nome ? nome.get() : arquivo.get(), arquivo.get(), "p11-kit"});
        }
    }
    std::sort(modulos.begin(), modulos.end(),
              [](const ModuloDisponivel& a, const ModuloDisponivel& b) { return a.nome < b.nome; });
    return modulos;
}

} // namespace

std::vector<std::string> PastasDeModulosDeFornecedores() {
    std::vector<std::string> pastas{"/usr/lib",          "/usr/lib64",       "/usr/local/lib",
                                    "/usr/lib/pkcs11",   "/usr/lib/softhsm", "/usr/lib/watchdata/ICP/lib",
                                    "/opt/watchdata/lib"};
#ifdef BLOCOX_ARQUITETURA
    const std::string multiarquitetura = std::string("/usr/lib/") + BLOCOX_ARQUITETURA;
    pastas.push_back(multiarquitetura);
    pastas.push_back(multiarquitetura + "/pkcs11");
    pastas.push_back(multiarquitetura + "/softhsm");
#endif
    return pastas;
}

std::vector<ModuloDisponivel> ListarModulosPKCS11(const std::vector<std::string>& pastas) {
    // Added without any check, so the list is never empty.
    std::vector<ModuloDisponivel> lista{{NomeDoModuloPadrao, ModuloPKCS11Padrao, "p11-kit"}};
    const std::vector<ModuloDisponivel> registrados = RegistradosNoP11Kit();
    lista.insert(lista.end(), registrados.begin(), registrados.end());
    for (const std::string& pasta : pastas) {
        for (const ModuloDeFornecedor& f : ModulosDeFornecedores) {
            const std::string caminho = (fs::path(pasta) / f.arquivo).string();
            std::error_code erro;
            if (!fs::is_regular_file(caminho, erro)) {
                continue;
            }
            // Entries added by this loop count too: if libaetpkss.so links to libaetpkss.so.3, the
            // first is listed and the second is then found equivalent and dropped.
            const bool conhecido = std::any_of(lista.begin(), lista.end(), [&](const ModuloDisponivel& m) {
                return m.caminho == caminho || MesmoArquivo(m.caminho, caminho);
            });
            if (!conhecido) {
                lista.push_back({f.nome, caminho, "disco"});
            }
        }
    }
    return lista;
}

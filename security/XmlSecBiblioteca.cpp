#include "XmlSecBiblioteca.h"

#include "DUZeDFeException.h"
#include "ProvedoresOpenSSL.h"

#include <array>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxslt/xslt.h>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/version.h>
#include <xmlsec/xmlsec.h>

#ifdef XMLSEC_CRYPTO_DYNAMIC_LOADING
#include <xmlsec/dl.h>
#endif

namespace {

// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): xmlsec starts once per process
bool iniciado = false;
int passoComFalhaSimulada = 0;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

struct Passo {
    int numero;
    const char* mensagem;
    int (*executar)();  // negative (or, for the version check, anything but 1) is a failure
    void (*desfazer)(); // undoes a step that succeeded when a later one fails; may be null
    bool sucessoEhUm;
};

int CarregarBackEndCripto() {
#ifdef XMLSEC_CRYPTO_DYNAMIC_LOADING
    // Loaded by name at run time in builds that ask for it.
    return xmlSecCryptoDLLoadLibrary(BAD_CAST "openssl");
#else
    // The OpenSSL back-end is linked in; there is nothing to load by name.
    return 0;
#endif
}

int VerificarVersao() {
    return xmlSecCheckVersionExt(XMLSEC_VERSION_MAJOR, XMLSEC_VERSION_MINOR, XMLSEC_VERSION_SUBMINOR,
                                 xmlSecCheckVersionABICompatible);
}

int IniciarCriptoApp() {
    return xmlSecCryptoAppInit(nullptr);
}

void EncerrarXmlSecBase() {
    xmlSecShutdown();
}
void EncerrarCriptoApp() {
    xmlSecCryptoAppShutdown();
}
void EncerrarCripto() {
    xmlSecCryptoShutdown();
}

const std::array<Passo, 5> Passos{{
    {3, "Error: xmlsec initialization failed.", xmlSecInit, EncerrarXmlSecBase, false},
    {4, "Error: loaded xmlsec library version is not compatible.", VerificarVersao, nullptr, true},
    {5,
     "Error: unable to load default xmlsec-crypto library. Make sure\n"
     "that you have it installed and check shared libraries path\n"
     "(LD_LIBRARY_PATH) environment variable.",
     CarregarBackEndCripto, nullptr, false},
    {6, "Error: crypto initialization failed.", IniciarCriptoApp, EncerrarCriptoApp, false},
    {7, "Error: xmlsec-crypto initialization failed.", xmlSecCryptoInit, EncerrarCripto, false},
}};

} // namespace

void IniciarXmlSec() {
    if (iniciado) {
        return;
    }
    // Legacy PKCS#12 files (RC2, 3DES) must load through xmlsec too.
    GarantirProvedoresOpenSSL();
    xmlInitThreads();
    xmlInitParser();
    // The process-wide defaults for DTD loading and entity substitution stay as libxml2 ships
    // them: every parse here passes its own options (and refuses external entities), and
    // other code in the process that parses with the defaults must not start fetching DTDs.
    xmlIndentTreeOutput = 1;

    std::size_t feitos = 0;
    for (const Passo& passo : Passos) {
        const int r = passo.numero == passoComFalhaSimulada ? -1 : passo.executar();
        const bool falhou = passo.sucessoEhUm ? r != 1 : r < 0;
        if (falhou) {
            passoComFalhaSimulada = 0;
            // Undo what started, in reverse, so the next attempt begins from a clean state.
            for (std::size_t i = feitos; i-- > 0;) {
                if (Passos.at(i).desfazer != nullptr) {
                    Passos.at(i).desfazer();
                }
            }
            throw EDUZeDFeException(passo.mensagem);
        }
        ++feitos;
    }
    // Every failure reaches the caller as one of the system's messages; the libraries' own
    // printing would only repeat it on standard error.
    xmlSecErrorsDefaultCallbackEnableOutput(0);
    iniciado = true;
}

void EncerrarXmlSec() {
    if (!iniciado) {
        return;
    }
    xmlSecCryptoShutdown();
    xmlSecCryptoAppShutdown();
    xmlSecShutdown();
    xsltCleanupGlobals();
    xmlCleanupParser();
    iniciado = false;
}

bool XmlSecIniciado() {
    return iniciado;
}

void SimularFalhaNaPartidaDoXmlSec(int passo) {
    passoComFalhaSimulada = passo;
}

#include "ProvedoresOpenSSL.h"

#include "DUZeDFeException.h"

#include <mutex>
#include <openssl/provider.h>

namespace {
// Kept where leak checkers can see them: the providers live as long as the process.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): process-wide OpenSSL state
OSSL_PROVIDER* volatile provedorPadrao = nullptr;
OSSL_PROVIDER* volatile provedorLegado = nullptr;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)
} // namespace

void GarantirProvedoresOpenSSL() {
    static std::once_flag uma;
    std::call_once(uma, [] {
        // Loaded providers stay for the life of the process, as OpenSSL intends.
        provedorPadrao = OSSL_PROVIDER_load(nullptr, "default");
        if (provedorPadrao == nullptr) {
            throw EDUZeDFeException("Erro: não foi possível carregar o provedor \"default\" do OpenSSL");
        }
        // Without the legacy provider only files made with modern algorithms load; that is
        // no reason to refuse those.
        provedorLegado = OSSL_PROVIDER_load(nullptr, "legacy");
    });
}

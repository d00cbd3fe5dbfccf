#include "ProvedoresOpenSSL.h"

#include "DUZeDFeException.h"

#include <openssl/provider.h>

#include <mutex>

void GarantirProvedoresOpenSSL() {
    static std::once_flag uma;
    std::call_once(uma, [] {
        // Loaded providers stay for the life of the process, as OpenSSL intends.
        if (OSSL_PROVIDER_load(nullptr, "default") == nullptr) {
            throw EDUZeDFeException("Erro: não foi possível carregar o provedor \"default\" do OpenSSL");
        }
        // Without the legacy provider only files made with modern algorithms load; that is
        // no reason to refuse those.
        OSSL_PROVIDER_load(nullptr, "legacy");
    });
}

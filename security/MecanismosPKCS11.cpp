// The mechanism list of a token, read straight from the module libp11 already loaded: libp11
// offers no call for it. The module is only initialised when nobody has done it yet, and never
// finalised here, since it stays loaded for the life of the process.
#include "MecanismosPKCS11.h"

#include "PlataformaRecursos.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <p11-kit/pkcs11.h>
#include <string_view>
#include <vector>

namespace {

std::string Aparado(const unsigned char* texto, size_t tamanho) {
    std::string_view v(reinterpret_cast<const char*>(texto), tamanho);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\0')) {
        v.remove_suffix(1);
    }
    return std::string(v);
}

// Nothing when the module or the token could not be asked.
std::optional<bool> LerSeTokenAssinaPss(const std::string& modulo, const IdentidadeDoToken& identidade) {
    // The library libp11 loaded: loading it again only counts one more reference to it, and the
    // owner gives that reference back.
    const Plataforma::BibliotecaDinamica biblioteca(modulo);
    if (!biblioteca.Carregada()) {
        return std::nullopt;
    }
    auto* obterLista = reinterpret_cast<CK_C_GetFunctionList>(biblioteca.Simbolo("C_GetFunctionList"));
    CK_FUNCTION_LIST_PTR f = nullptr;
    if (obterLista == nullptr || obterLista(&f) != CKR_OK || f == nullptr) {
        return std::nullopt;
    }
    const CK_RV inicio = f->C_Initialize(nullptr);
    if (inicio != CKR_OK && inicio != CKR_CRYPTOKI_ALREADY_INITIALIZED) {
        return std::nullopt;
    }
    CK_ULONG n = 0;
    if (f->C_GetSlotList(CK_TRUE, nullptr, &n) != CKR_OK) {
        return std::nullopt;
    }
    std::vector<CK_SLOT_ID> slots(n);
    if (n == 0 || f->C_GetSlotList(CK_TRUE, slots.data(), &n) != CKR_OK) {
        return std::nullopt;
    }
    slots.resize(n);
    for (CK_SLOT_ID slot : slots) {
        CK_TOKEN_INFO token{};
        if (slot != identidade.Slot || f->C_GetTokenInfo(slot, &token) != CKR_OK ||
            (token.flags & CKF_TOKEN_INITIALIZED) == 0 ||
            Aparado(static_cast<const unsigned char*>(token.serialNumber), sizeof token.serialNumber) !=
                identidade.Serie ||
            Aparado(static_cast<const unsigned char*>(token.label), sizeof token.label) !=
                identidade.Rotulo) {
            continue;
        }
        // The list, not a query of the one mechanism: a token may answer for mechanisms it does
        // not offer.
        CK_ULONG m = 0;
        if (f->C_GetMechanismList(slot, nullptr, &m) != CKR_OK) {
            return std::nullopt;
        }
        std::vector<CK_MECHANISM_TYPE> mecanismos(m);
        if (f->C_GetMechanismList(slot, mecanismos.data(), &m) != CKR_OK) {
            return std::nullopt;
        }
        mecanismos.resize(m);
        CK_MECHANISM_INFO info{};
        return std::find(mecanismos.begin(), mecanismos.end(), CKM_RSA_X_509) != mecanismos.end() &&
               f->C_GetMechanismInfo(slot, CKM_RSA_X_509, &info) == CKR_OK && (info.flags & CKF_SIGN) != 0;
    }
    return std::nullopt;
}

} // namespace

bool TokenAssinaPss(const std::string& modulo, const IdentidadeDoToken& token) {
    // A token's mechanisms are its make's: asked once per token and module in the process.
    static std::mutex trava;
    static std::map<std::pair<std::string, IdentidadeDoToken>, bool> respostas;
    const std::lock_guard lock(trava);
    const auto chave = std::make_pair(modulo, token);
    const auto achada = respostas.find(chave);
    if (achada != respostas.end()) {
        return achada->second;
    }
    const std::optional<bool> assina = LerSeTokenAssinaPss(modulo, token);
    if (!assina) {
        return false;
    }
    respostas.emplace(chave, *assina);
    return *assina;
}

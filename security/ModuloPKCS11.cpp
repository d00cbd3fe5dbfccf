/*
 * Loads PKCS#11 modules through libp11, one instance per path, and uses them to list certificates
 * with their tokens, log in and hand out private keys. Obter loads the module; the slots are
 * listed at the first use that needs them and kept until Reler or the unloading. Login, state and
 * key requests name a token by slot, label and serial, which is looked up in that shared list.
 * Entrar normally comes before ChavePrivada, since a token may hide its private keys until login.
 */
#include "ModuloPKCS11.h"

#include "DUZeDFeException.h"

#include <chrono>
#include <libp11.h>
#include <map>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <string_view>

namespace {

// Return values of the PKCS#11 standard, which Entrar compares with the reason code of OpenSSL's
// last error after a failed login.
constexpr unsigned long CkrPinIncorrect = 0xA0;
constexpr unsigned long CkrPinLocked = 0xA4;
constexpr unsigned long CkrUserAlreadyLoggedIn = 0x100;

std::string Texto(const char* c) {
    return c != nullptr ? std::string(c) : std::string();
}

// Key and certificate ids are raw bytes that may contain zeros, so the length is taken from the
// caller and not from a terminator. A null id becomes "", which Certificados skips.
std::string Id(const unsigned char* id, std::size_t tamanho) {
    return id != nullptr ? std::string(reinterpret_cast<const char*>(id), tamanho) : std::string();
}

// Whether the token holds that certificate, byte for byte. Certificates are public objects, seen
// before login.
bool GuardaCertificado(PKCS11_TOKEN& token, const std::string& der) {
    PKCS11_CERT* certs = nullptr;
    unsigned int ncerts = 0;
    if (der.empty() || PKCS11_enumerate_certs(&token, &certs, &ncerts) < 0) {
        ERR_clear_error();
        return false;
    }
    for (unsigned int c = 0; c < ncerts; ++c) {
        if (certs[c].x509 == nullptr) {
            continue;
        }
        unsigned char* bytes = nullptr;
        // With a null pointer given, i2d_X509 allocates the buffer itself; the owner below frees
        // it on each way out of the loop body.
        const int tamanho = i2d_X509(certs[c].x509, &bytes);
        const BufferOpenSsl dono(bytes);
        if (tamanho > 0 && std::string_view(reinterpret_cast<const char*>(bytes),
                                            static_cast<std::size_t>(tamanho)) == der) {
            return true;
        }
    }
    ERR_clear_error();
    return false;
}

} // namespace

struct ModuloPKCS11::Impl {
    std::string caminho;
    PKCS11_CTX* ctx = nullptr;
    PKCS11_SLOT* slots = nullptr;
    unsigned int nslots = 0;
    bool listados = false;
    std::chrono::steady_clock::time_point listadosEm;

    explicit Impl(std::string modulo) : caminho(std::move(modulo)) {}
    ~Impl() { Descarregar(); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    Impl(Impl&&) = delete;
    Impl& operator=(Impl&&) = delete;

    void Carregar() {
        ctx = PKCS11_CTX_new();
        if (ctx == nullptr || PKCS11_CTX_load(ctx, caminho.c_str()) < 0) {
            // The context is freed and ctx set back to null, so a failed load leaves nothing half
            // open and a later Atualizar starts again from Carregar.
            ERR_clear_error();
            if (ctx != nullptr) {
                PKCS11_CTX_free(ctx);
                ctx = nullptr;
            }
            throw EDUZeDFeException("Não foi possível carregar o módulo PKCS#11: " + caminho);
        }
    }

    // Closing the module (C_Finalize) logs every token out.
    void Descarregar() noexcept {
        // Slots go first, because releasing them needs the loaded module, then the module, then
        // the context. The fields are reset so that a second call does nothing and Atualizar can
        // load anew.
        if (ctx != nullptr) {
            if (slots != nullptr) {
                PKCS11_release_all_slots(ctx, slots, nslots);
            }
            PKCS11_CTX_unload(ctx);
            PKCS11_CTX_free(ctx);
        }
        ctx = nullptr;
        slots = nullptr;
        nslots = 0;
        listados = false;
    }

    // The slots, listed once; read again only by Reler. Listing again in the same context would
    // release the old slot objects, which closes their sessions and logs their tokens out, and
    // libp11 0.4.12's PKCS11_update_slots crashes on its second call; a token is still looked up
    // by its serial at each use, so a token that is gone is not used.
    void Atualizar() {
        if (listados) {
            return;
        }
        if (ctx == nullptr) {
            Carregar();
        }
        const int r = PKCS11_enumerate_slots(ctx, &slots, &nslots);
        ERR_clear_error();
        if (r < 0) {
            throw EDUZeDFeException("Erro ao listar os leitores de certificado do módulo PKCS#11");
        }
        // Set only after a successful listing: a failure leaves the next call free to try again,
        // and Reler counts its interval from this moment.
        listados = true;
        listadosEm = std::chrono::steady_clock::now();
    }

    // A slot may be empty or hold a token that was never initialised; neither has an identity
    // worth matching.
    static bool TokenUtil(const PKCS11_SLOT& slot) {
        return slot.token != nullptr && slot.token->initialized != 0;
    }

    static IdentidadeDoToken Identidade(PKCS11_SLOT& slot) {
        return {PKCS11_get_slotid_from_slot(&slot), Texto(slot.token->label), Texto(slot.token->serialnr)};
    }

    // The slot returned belongs to the list and is valid only until Descarregar, so callers use it
    // at once and do not keep it. Null means that no usable token has this slot, label and serial
    // together.
    PKCS11_SLOT* Localizar(const IdentidadeDoToken& token) {
        Atualizar();
        for (unsigned int i = 0; i < nslots; ++i) {
            PKCS11_SLOT& slot = slots[i];
            if (TokenUtil(slot) && Identidade(slot) == token) {
                return &slot;
            }
        }
        return nullptr;
    }
};

std::string IdentidadeDoToken::Texto() const {
    // The label's length keeps the text unambiguous when a label contains a colon: slot 1, label
    // "a:b", serial "c" gives "1:3:a:b:c", while label "a", serial "b:c" gives "1:1:a:b:c".
    return std::to_string(Slot) + ":" + std::to_string(Rotulo.size()) + ":" + Rotulo + ":" + Serie;
}

ModuloPKCS11::ModuloPKCS11(std::unique_ptr<Impl> i) : impl(std::move(i)) {}
ModuloPKCS11::~ModuloPKCS11() = default;

namespace {

// The modules loaded in the process, by path. Closed by EncerrarTodos from main; a process
// without that owner (a test) still closes them at its static destruction.
std::map<std::string, std::unique_ptr<ModuloPKCS11>>& Carregados() {
    static std::map<std::string, std::unique_ptr<ModuloPKCS11>> carregados;
    return carregados;
}

} // namespace

void ModuloPKCS11::EncerrarTodos() noexcept {
    // Destroying each instance unloads its module through Impl's destructor, so references got
    // from Obter must not be used afterwards.
    Carregados().clear();
}

ModuloPKCS11& ModuloPKCS11::Obter(const std::string& modulo) {
    // OpenSSL starts before the holder exists, so its own clean-up at exit runs after the
    // modules are unloaded.
    OPENSSL_init_crypto(0, nullptr);
    auto& carregados = Carregados();
    if (const auto achado = carregados.find(modulo); achado != carregados.end()) {
        return *achado->second;
    }
    // Loaded before the map is touched, so a module that fails to load leaves no entry and the
    // next call tries it again.
    auto impl = std::make_unique<Impl>(modulo);
    impl->Carregar();
    auto& novo = carregados[modulo];
    novo.reset(new ModuloPKCS11(std::move(impl)));
    return *novo;
}

bool ModuloPKCS11::Reler() {
    // A listing younger than the interval is kept and false returned, which limits how often
    // tokens are logged out by a reload. Without a successful listing there is nothing to wait
    // for.
    if (impl->listados && std::chrono::steady_clock::now() - impl->listadosEm < IntervaloDeReleitura) {
        return false;
    }
    // Most modules (SoftHSM2, p11-kit's proxy) read their slots when they start: the list is
    // new only after the module is closed and started again.
    impl->Descarregar();
    impl->Atualizar();
    return true;
}

std::vector<CertificadoDoRepositorio> ModuloPKCS11::Certificados() {
    impl->Atualizar();
    std::vector<CertificadoDoRepositorio> lista;
    for (unsigned int i = 0; i < impl->nslots; ++i) {
        PKCS11_SLOT& slot = impl->slots[i];
        if (!Impl::TokenUtil(slot)) {
            continue;
        }
        PKCS11_TOKEN* token = slot.token;
        PKCS11_CERT* certs = nullptr;
        unsigned int ncerts = 0;
        PKCS11_KEY* chaves = nullptr;
        unsigned int nchaves = 0;
        PKCS11_KEY* publicas = nullptr;
        unsigned int npublicas = 0;
        if (PKCS11_enumerate_certs(token, &certs, &ncerts) < 0) {
            ERR_clear_error();
            continue; // a token that cannot be read now holds nothing for the store
        }
        // Failing to list keys does not drop the token: with a count of zero, its certificates are
        // judged by whatever keys can still be seen.
        if (PKCS11_enumerate_keys(token, &chaves, &nchaves) < 0) {
            nchaves = 0;
        }
        if (PKCS11_enumerate_public_keys(token, &publicas, &npublicas) < 0) {
            npublicas = 0;
        }
        int logado = 0;
        // True only when the token demands login and is known to be logged out. If the login state
        // cannot be asked, keys are not taken as hidden.
        const bool escondeChaves =
            token->loginRequired != 0 && PKCS11_is_logged_in(&slot, 0, &logado) == 0 && logado == 0;
        ERR_clear_error();
        // A certificate and its keys are paired by equal id. Public keys count too, since a token
        // may show them while the private one is still hidden.
        const auto temChave = [&](const std::string& id) {
            for (unsigned int k = 0; k < nchaves; ++k) {
                if (Id(chaves[k].id, chaves[k].id_len) == id) {
                    return true;
                }
            }
            for (unsigned int k = 0; k < npublicas; ++k) {
                if (Id(publicas[k].id, publicas[k].id_len) == id) {
                    return true;
                }
            }
            return false;
        };
        for (unsigned int c = 0; c < ncerts; ++c) {
            const PKCS11_CERT& cert = certs[c];
            const std::string id = Id(cert.id, cert.id_len);
            // On a logged-out token that requires login, a certificate without a visible key is
            // still listed, because the key may appear after login. Once logged in, the same
            // certificate is skipped if no key has its id.
            if (cert.x509 == nullptr || id.empty() || (!escondeChaves && !temChave(id))) {
                continue;
            }
            unsigned char* der = nullptr;
            const int tamanho = i2d_X509(cert.x509, &der);
            const BufferOpenSsl donoDoDer(der);
            if (tamanho <= 0) {
                ERR_clear_error();
                continue;
            }
            CertificadoDoRepositorio r;
            r.Der.assign(reinterpret_cast<const char*>(der), static_cast<std::size_t>(tamanho));
            r.Fatos = LerFatosDoCertificado(r.Der);
            if (r.Fatos.Autoridade) {
                continue;
            }
            const IdentidadeDoToken identidade = Impl::Identidade(slot);
            r.SlotToken = identidade.Slot;
            r.RotuloToken = identidade.Rotulo;
            r.SerieToken = identidade.Serie;
            r.IdChave = id;
            r.EmHardware = slot.removable != 0;
            // False here only for a certificate let through because the token hides its keys.
            r.ChaveVisivel = temChave(id);
            lista.push_back(std::move(r));
        }
    }
    return lista;
}

EstadoDoToken ModuloPKCS11::Estado(const IdentidadeDoToken& token) {
    EstadoDoToken e;
    PKCS11_SLOT* slot = impl->Localizar(token);
    if (slot == nullptr) {
        return e;
    }
    const PKCS11_TOKEN& t = *slot->token;
    e.Presente = true;
    int logado = 0;
    // A failed query counts as not logged in.
    e.Logado = PKCS11_is_logged_in(slot, 0, &logado) == 0 && logado != 0;
    ERR_clear_error();
    e.LeitorComTeclado = t.secureLogin != 0;
    e.PoucasTentativas = t.userPinCountLow != 0;
    e.UltimaTentativa = t.userPinFinalTry != 0;
    e.Bloqueado = t.userPinLocked != 0;
    e.Rotulo = Texto(t.label);
    return e;
}

ResultadoLogin ModuloPKCS11::Entrar(const IdentidadeDoToken& token, const std::string& derDoCertificado,
                                    const std::string* pin) {
    PKCS11_SLOT* slot = impl->Localizar(token);
    // The certificate is checked before the PIN is sent, so a PIN is not spent on a token that has
    // the same identity but lacks the certificate; a wrong one could use up its attempts.
    if (slot == nullptr || !GuardaCertificado(*slot->token, derDoCertificado)) {
        return ResultadoLogin::TokenAusente;
    }
    // Emptied first, so that the error read after the login is the login's own.
    ERR_clear_error();
    if (PKCS11_login(slot, 0, pin != nullptr ? pin->c_str() : nullptr) == 0) {
        return ResultadoLogin::Aceito;
    }
    // Must be read before the queue is cleared, which would erase the reason.
    const unsigned long motivo = ERR_GET_REASON(ERR_peek_last_error());
    ERR_clear_error();
    switch (motivo) {
    case CkrPinIncorrect:
        return ResultadoLogin::PinIncorreto;
    case CkrPinLocked:
        return ResultadoLogin::PinBloqueado;
    // The token already has an open user login, which is what the caller wanted; the PIN given was
    // not verified in this case.
    case CkrUserAlreadyLoggedIn:
        return ResultadoLogin::Aceito;
    default:
        return ResultadoLogin::Falhou;
    }
}

// Gives null when the token is absent, its keys cannot be listed or none has this id; a private
// key still hidden for lack of login ends the same way. The first key with the id is taken.
EvpKey ModuloPKCS11::ChavePrivada(const IdentidadeDoToken& token, const std::string& idChave) {
    PKCS11_SLOT* slot = impl->Localizar(token);
    if (slot == nullptr) {
        return nullptr;
    }
    PKCS11_KEY* chaves = nullptr;
    unsigned int nchaves = 0;
    if (PKCS11_enumerate_keys(slot->token, &chaves, &nchaves) < 0) {
        ERR_clear_error();
        return nullptr;
    }
    for (unsigned int k = 0; k < nchaves; ++k) {
        if (Id(chaves[k].id, chaves[k].id_len) == idChave) {
            EvpKey chave(PKCS11_get_private_key(&chaves[k]));
            ERR_clear_error();
            return chave;
        }
    }
    return nullptr;
}

#pragma once

#include "FatosDoCertificado.h"
#include "Owners.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

// A token told apart by its slot, its label and its serial together: some software tokens report
// one fixed serial for every token they make.
struct IdentidadeDoToken {
    unsigned long Slot = 0;
    std::string Rotulo;
    std::string Serie;
    // clang-tidy 14 takes the defaulted comparison for a comparison with a literal 0.
    friend auto operator<=>(const IdentidadeDoToken&,
                            const IdentidadeDoToken&) = default; // NOLINT(modernize-use-nullptr)
    friend bool operator==(const IdentidadeDoToken&, const IdentidadeDoToken&) = default;
    // One text for the three, for names and keys: the label's length goes before it, so no label
    // can take the place of another label and serial.
    [[nodiscard]] std::string Texto() const;
};

// A certificate of the personal store and where its key lives. Nothing here refers to the
// module's own objects: tokens come and go, so each use looks the token up again by its slot,
// label and serial.
struct CertificadoDoRepositorio {
    std::string Der;
    FatosDoCertificado Fatos;
    unsigned long SlotToken = 0;
    std::string RotuloToken;
    std::string SerieToken;
    std::string IdChave;     // CKA_ID shared by the certificate and its key
    bool EmHardware = false; // the slot is a removable device (a card reader, a USB token)
    // False when the key was not seen, only taken on trust because the token hides private
    // objects until login: it is confirmed once the user is logged in.
    bool ChaveVisivel = true;
    [[nodiscard]] IdentidadeDoToken Token() const { return {SlotToken, RotuloToken, SerieToken}; }
};

// What a token reports about its user PIN and login.
struct EstadoDoToken {
    bool Presente = false;
    bool Logado = false;
    bool LeitorComTeclado = false; // protected authentication path: the PIN is typed on the reader
    bool PoucasTentativas = false;
    bool UltimaTentativa = false;
    bool Bloqueado = false;
    std::string Rotulo;
};

enum class ResultadoLogin { Aceito, PinIncorreto, PinBloqueado, TokenAusente, Falhou };

// One PKCS#11 module, loaded through libp11 once per process and kept until the program ends
// (or until its slot list is read again): unloading it logs every token out, and a second context
// on the same module would disagree with this one about the login state. Slots without a token, and tokens
// whose initialised flag is off, are never looked into (listing a spare uninitialised token can hang).
class ModuloPKCS11 {
public:
    // The module at that path (a bare file name is searched like any shared library). Raises
    // EDUZeDFeException when it cannot be loaded; a later call tries again.
    static ModuloPKCS11& Obter(const std::string& modulo);

    ModuloPKCS11(const ModuloPKCS11&) = delete;
    ModuloPKCS11& operator=(const ModuloPKCS11&) = delete;
    ModuloPKCS11(ModuloPKCS11&&) = delete;
    ModuloPKCS11& operator=(ModuloPKCS11&&) = delete;
    ~ModuloPKCS11();

    // Closes every module loaded in the process (its tokens are logged out). The owner of the
    // process's libraries calls it before the crypto library's own clean-up.
    static void EncerrarTodos() noexcept;

    // Every certificate of an initialised token, CA certificates left out, whose key is visible
    // under the certificate's id (its private or its public object), or whose token hides private
    // objects until login: a card often holds no public-key object, and its private key shows
    // only once the user is logged in. Such a key is confirmed by ChavePrivada after login.
    std::vector<CertificadoDoRepositorio> Certificados();

    // Reads the module's slot list again, so that a token plugged in since the last listing is
    // seen: the module is closed and started again, which logs every token out (each user logs in
    // again at its next use). At most once per IntervaloDeReleitura; false when it was too soon.
    bool Reler();
    static constexpr std::chrono::seconds IntervaloDeReleitura{5};

    EstadoDoToken Estado(const IdentidadeDoToken& token);
    // Logs the user in; without a PIN the reader's own PIN pad is used. The PIN goes only to a
    // token that holds that certificate (its DER bytes): TokenAusente otherwise.
    ResultadoLogin Entrar(const IdentidadeDoToken& token, const std::string& derDoCertificado,
                          const std::string* pin);
    // The private key with that id, signing on the token; null when the token or key is gone
    // (keys are seen only after login on most tokens).
    EvpKey ChavePrivada(const IdentidadeDoToken& token, const std::string& idChave);

private:
    struct Impl;
    explicit ModuloPKCS11(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl;
};

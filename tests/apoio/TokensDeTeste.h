#pragma once

#include <filesystem>
#include <openssl/x509.h>
#include <string>

// The SoftHSM2 tokens of the tests, for any test binary that signs with a token:
//   "Token A", user PIN 1234: the e-CNPJ certificate with its key, the test CA's certificate and
//             a certificate without key;
//   "Token B", user PIN 4321: the CNPJ-in-otherName certificate and the expired one, each with
//             its key;
//   "Token C", user PIN 2468: shaped as a card is: the long-lived certificate and its private
//             key, seen only after login, and no public-key object;
// plus SoftHSM's spare uninitialised slot. Every process gets its own copy of the tokens made at
// build time, in a temporary folder removed at exit; SOFTHSM2_CONF points at it, which is what
// both SoftHSM2 loaded directly and p11-kit's proxy module (through SoftHSM2's registration) read.
// Call Instancia() before any PKCS#11 module is loaded in the process.
namespace apoio {

class TokensDeTeste {
public:
    static TokensDeTeste& Instancia();

    static constexpr const char* RotuloA = "Token A";
    static constexpr const char* PinA = "1234";
    static constexpr const char* RotuloB = "Token B";
    static constexpr const char* PinB = "4321";
    static constexpr const char* RotuloC = "Token C";
    static constexpr const char* PinC = "2468";

    // SoftHSM2's module, loaded directly.
    [[nodiscard]] static std::string ModuloSoftHsm() { return BLOCOX_SOFTHSM2_MODULO; }
    // p11-kit's proxy module, as the field uses it.
    [[nodiscard]] static std::string ModuloProxy() { return "p11-kit-proxy.so"; }
    // OpenSC's pkcs11-spy in front of SoftHSM2: every call a test makes is written to ArquivoSpy.
    [[nodiscard]] static std::string ModuloSpy() { return BLOCOX_PKCS11_SPY; }
    [[nodiscard]] std::string ArquivoSpy() const;
    // How many calls of that PKCS#11 function the spy has seen so far (e.g. "C_Login").
    [[nodiscard]] int ChamadasNoSpy(const std::string& funcao) const;

    [[nodiscard]] const std::string& Pasta() const { return pasta; }
    // This process's SoftHSM2 configuration (what SOFTHSM2_CONF names).
    [[nodiscard]] std::string Conf() const { return pasta + "/softhsm2.conf"; }

    // Puts the token in the state of a token after failed logins, its next PIN try its last
    // (CKF_USER_PIN_FINAL_TRY), which SoftHSM2 itself never reports: the flags are set in this
    // process's copy of the token's file. Call it before any PKCS#11 module is loaded.
    void MarcarUltimaTentativa(const std::string& rotulo) const;

    TokensDeTeste(const TokensDeTeste&) = delete;
    TokensDeTeste& operator=(const TokensDeTeste&) = delete;
    TokensDeTeste(TokensDeTeste&&) = delete;
    TokensDeTeste& operator=(TokensDeTeste&&) = delete;
    ~TokensDeTeste();

private:
    TokensDeTeste();
    std::string pasta;
};

// Writes a SoftHSM2 configuration (as the tests' tokens are set up) whose tokens live in the folder
// given. Throws when it cannot be written.
void GravarConfSoftHsm2(const std::filesystem::path& arquivo, const std::filesystem::path& pastaDosTokens);

// Makes a fresh set of the tokens in another process (the build's own script), in the folder
// `trabalho`, then moves each token's folder into `destino` at once: tokens that arrive while a
// program runs. Throws when the script fails.
void MoverTokensNovos(const std::filesystem::path& trabalho, const std::filesystem::path& destino);

// A certificate's serial as the store and the settings name it (upper-case hex, OpenSSL's form),
// from the certificate or from its PEM file.
std::string SerieDoCertificado(const X509& certificado);
std::string SerieDoPem(const std::string& caminho);

} // namespace apoio

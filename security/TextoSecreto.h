#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A password or PIN. Its bytes are wiped (OPENSSL_cleanse) when the owner goes or takes another
// value, so that no freed block of memory keeps them. It cannot be copied: it is passed by
// reference, and its text is read (Texto, CStr) only by the call that hands it on.
class TextoSecreto {
public:
    TextoSecreto() = default;
    explicit TextoSecreto(std::string_view valor);
    ~TextoSecreto();
    TextoSecreto(const TextoSecreto&) = delete;
    TextoSecreto& operator=(const TextoSecreto&) = delete;
    // NOLINTBEGIN(performance-noexcept-move-constructor): a move copies into fresh room, then wipes
    TextoSecreto(TextoSecreto&& outro);
    TextoSecreto& operator=(TextoSecreto&& outro);
    // NOLINTEND(performance-noexcept-move-constructor)

    void Definir(std::string_view valor);
    void Limpar() noexcept;

    [[nodiscard]] std::string_view Texto() const { return texto; }
    [[nodiscard]] const char* CStr() const { return texto.c_str(); }
    // The held string itself, for a callee that takes a string by pointer and reads it in the call.
    [[nodiscard]] const std::string& Guardado() const { return texto; }
    [[nodiscard]] bool Vazio() const { return texto.empty(); }
    [[nodiscard]] std::size_t Tamanho() const { return texto.size(); }
    [[nodiscard]] bool operator==(std::string_view outro) const { return texto == outro; }

private:
    std::string texto;
};

// Wipes a plain text that held a secret, all of its room, and empties it.
void ApagarTexto(std::string& texto) noexcept;

// Takes a secret from an environment variable: its value, then the variable wiped in place and
// removed, so neither this process's environment nor a child's keeps it. Empty (and nothing done)
// when the variable is not set.
TextoSecreto TomarDoAmbiente(const char* nome);

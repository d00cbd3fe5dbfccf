#include "TextoSecreto.h"

#include "Plataforma.h"

#include <cstdlib>
#include <cstring>
#include <openssl/crypto.h>

void ApagarTexto(std::string& texto) noexcept {
    // The whole room: a shorter value may have followed a longer one in the same buffer.
    OPENSSL_cleanse(texto.data(), texto.capacity());
    texto.clear();
}

TextoSecreto::TextoSecreto(std::string_view valor) {
    Definir(valor);
}

TextoSecreto::~TextoSecreto() {
    Limpar();
}

// Moved by copying and wiping the source: a short text lives inside the string object itself (and a
// swap would pass it through a temporary), so the moved-from object would keep its bytes.
TextoSecreto::TextoSecreto(TextoSecreto&& outro) { // NOLINT(performance-noexcept-move-constructor)
    Definir(outro.texto);
    outro.Limpar();
}

TextoSecreto& TextoSecreto::operator=(TextoSecreto&& outro) { // NOLINT(performance-noexcept-move-constructor)
    if (this != &outro) {
        Definir(outro.texto);
        outro.Limpar();
    }
    return *this;
}

void TextoSecreto::Definir(std::string_view valor) {
    Limpar();
    // Room for the whole value at once, so no grown-out-of buffer is left behind unwiped.
    texto.reserve(valor.size());
    texto.assign(valor);
}

void TextoSecreto::Limpar() noexcept {
    ApagarTexto(texto);
}

TextoSecreto TomarDoAmbiente(const char* nome) {
    char* valor = std::getenv(nome);
    if (valor == nullptr) {
        return {};
    }
    TextoSecreto secreto(valor);
    OPENSSL_cleanse(valor, std::strlen(valor));
    Plataforma::RemoverVariavelDeAmbiente(nome);
    return secreto;
}

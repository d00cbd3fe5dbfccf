#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>

// How the service misbehaves on one request, so a test can watch the client cope.
// Estagnar sends the status line, the headers and half of the answer, then nothing for the given
// time (and closes); Gotejar sends the whole answer in twenty pieces, one per given time.
enum class TipoFalha { Atraso, Erro500, CorpoVazio, Derrubar, Estagnar, Gotejar };

struct Falha {
    TipoFalha tipo = TipoFalha::Atraso;
    int milissegundos = 0; // for Atraso, Estagnar and Gotejar
};

// "atraso:MS", "erro500", "vazio", "derrubar", "estagnar:MS" or "gotejar:MS"; nothing for any
// other text.
std::optional<Falha> LerFalha(const std::string& texto);

// Misbehaviours waiting for the next SOAP requests, taken one per request in order; when the
// queue is empty the permanent one (if any) applies.
class FilaDeFalhas {
public:
    void Programar(const Falha& falha);
    void DefinirPermanente(std::optional<Falha> falha);
    void Limpar();
    std::optional<Falha> Proxima();
    [[nodiscard]] size_t Pendentes() const;

private:
    mutable std::mutex trava;
    std::deque<Falha> fila;
    std::optional<Falha> permanente;
};

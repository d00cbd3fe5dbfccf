#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>

// How the service misbehaves on one request, so a test can watch the client cope.
// Estagnar sends the status line, the headers and half of the answer, then nothing for the given
// time (and closes); Gotejar sends the whole answer in twenty pieces, one per given time; Pingar
// sends it one byte per given time (a trickle that never stands still for long, and takes ages).
// The others answer status 200 with what is not an answer: a web page (Html), an envelope without
// the operation's response (SemResultado), a response whose result is empty (ResultadoVazio),
// binary bytes (Binario), a body of the given size announced in Content-Length (Enorme), or a body
// that never ends (SemFim).
// Aguardar, Rejeitar and SemSituacao change no transport: a document the service would take is
// answered as received and waiting to be processed (situation 0), rejected with situation 2
// although its signature holds (the authority's rules go beyond the signature), or answered with
// its receipt and no situation.
enum class TipoFalha {
    Atraso,
    Erro500,
    CorpoVazio,
    Derrubar,
    Estagnar,
    Gotejar,
    Pingar,
    Html,
    SemResultado,
    ResultadoVazio,
    Binario,
    Enorme,
    SemFim,
    Aguardar,
    Rejeitar,
    SemSituacao
};

struct Falha {
    TipoFalha tipo = TipoFalha::Atraso;
    int milissegundos = 0; // for Atraso, Estagnar, Gotejar and Pingar
    int mebibytes = 0;     // for Enorme
};

// "atraso:MS", "erro500", "vazio", "derrubar", "estagnar:MS", "gotejar:MS", "pingar:MS", "html",
// "sem-resultado", "resultado-vazio", "binario", "enorme:MIB", "sem-fim", "aguardar", "rejeitar"
// or "sem-situacao"; nothing for any other text.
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

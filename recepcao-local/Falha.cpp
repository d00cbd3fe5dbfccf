/*
 * Turns the text form of a misbehaviour into a Falha, and hands programmed ones out one request at
 * a time. Parsing tries whole words first and then a prefix followed by a number; text that fits
 * neither gives nullopt. The queue and the permanent misbehaviour share one mutex, so programming
 * and taking may happen on different threads.
 */
#include "Falha.h"

#include <array>
#include <charconv>

std::optional<Falha> LerFalha(const std::string& texto) {
    if (texto == "erro500") {
        return Falha{TipoFalha::Erro500, 0};
    }
    if (texto == "vazio") {
        return Falha{TipoFalha::CorpoVazio, 0};
    }
    if (texto == "derrubar") {
        return Falha{TipoFalha::Derrubar, 0};
    }
    struct SemValor {
        const char* nome;
        TipoFalha tipo;
    };
    static const std::array<SemValor, 8> semValor{{{"html", TipoFalha::Html},
                                                   {"sem-resultado", TipoFalha::SemResultado},
                                                   {"resultado-vazio", TipoFalha::ResultadoVazio},
                                                   {"binario", TipoFalha::Binario},
                                                   {"sem-fim", TipoFalha::SemFim},
                                                   {"aguardar", TipoFalha::Aguardar},
                                                   {"rejeitar", TipoFalha::Rejeitar},
                                                   {"sem-situacao", TipoFalha::SemSituacao}}};
    for (const auto& c : semValor) {
        if (texto == c.nome) {
            return Falha{c.tipo, 0};
        }
    }
    struct ComTempo {
        const char* prefixo;
        TipoFalha tipo;
    };
    static const std::array<ComTempo, 5> comTempo{{{"atraso:", TipoFalha::Atraso},
                                                   {"estagnar:", TipoFalha::Estagnar},
                                                   {"gotejar:", TipoFalha::Gotejar},
                                                   {"pingar:", TipoFalha::Pingar},
                                                   {"enorme:", TipoFalha::Enorme}}};
    for (const auto& c : comTempo) {
        const std::string prefixo = c.prefixo;
        // The size test sends a bare "atraso:" on to the nullopt at the end.
        if (texto.compare(0, prefixo.size(), prefixo) == 0 && texto.size() > prefixo.size()) {
            int ms = 0;
            const char* inicio = texto.data() + prefixo.size();
            const char* fim = texto.data() + texto.size();
            auto [resto, erro] = std::from_chars(inicio, fim, ms);
            // The number must fill the rest of the text: "atraso:250" gives 250, while
            // "atraso:250ms" stops before the end, "atraso:-1" is negative and a number too large
            // for int sets erro.
            if (erro == std::errc() && resto == fim && ms >= 0) {
                // The number of "enorme:" is a size in MiB.
                return c.tipo == TipoFalha::Enorme ? Falha{c.tipo, 0, ms} : Falha{c.tipo, ms};
            }
        }
    }
    return std::nullopt;
}

void FilaDeFalhas::Programar(const Falha& falha) {
    std::lock_guard lock(trava);
    fila.push_back(falha);
}

// Passing nullopt removes the permanent misbehaviour and leaves the queued ones alone.
void FilaDeFalhas::DefinirPermanente(std::optional<Falha> falha) {
    std::lock_guard lock(trava);
    permanente = falha;
}

void FilaDeFalhas::Limpar() {
    std::lock_guard lock(trava);
    fila.clear();
    permanente.reset();
}

// A queued misbehaviour is used up, the permanent one is not: with A queued and P permanent,
// successive calls give A, P, P.
std::optional<Falha> FilaDeFalhas::Proxima() {
    std::lock_guard lock(trava);
    if (fila.empty()) {
        return permanente;
    }
    Falha f = fila.front();
    fila.pop_front();
    return f;
}

// Counts the queue alone, so zero does not mean that the next request is answered normally.
size_t FilaDeFalhas::Pendentes() const {
    std::lock_guard lock(trava);
    return fila.size();
}

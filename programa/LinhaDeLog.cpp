/*
 * Builds one log line from a kind, a message and the current time.
 */
#include "LinhaDeLog.h"

#include "Relogio.h"

#include <array>
#include <cstdio>

std::string LinhaDeLog(const std::string& tipo, const std::string& mensagem) {
    const DataHora agora = Relogio::agora();
    // The stamp takes 19 characters plus the terminator, so 32 hold it.
    std::array<char, 32> quando{};
    std::snprintf(quando.data(), quando.size(), "%04d-%02d-%02d %02d:%02d:%02d", agora.ano, agora.mes,
                  agora.dia, agora.hora, agora.minuto, agora.segundo);
    return "(" + tipo + ") " + quando.data() + " - " + mensagem;
}

/*
 * Builds one log line, "(info) YYYY-MM-DD hh:mm:ss - text", from the clock in Relogio, padding
 * month 3 to 03.
 */
#include "LinhaDeLog.h"

#include "Relogio.h"

#include <cstdio>

std::string LinhaDeLog(const std::string& tipo, const std::string& mensagem) {
    const DataHora agora = Relogio::agora();
    char quando[32];
    std::snprintf(quando, sizeof quando, "%04d-%02d-%02d %02d:%02d:%02d", agora.ano, agora.mes, agora.dia,
                  agora.hora, agora.minuto, agora.segundo);
    return "(" + tipo + ") " + quando + " - " + mensagem;
}

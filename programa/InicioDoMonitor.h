#pragma once

#include "MonitorDePasta.h"

#include <functional>
#include <string>

// How the program starts, the window and blocox monitorar alike: it says so in the log, reads the
// settings, starts monitoring the outbox folder if it is to, and checks the certificate's expiry
// once. Each caller gives its own way of doing each step (the window fills its controls and
// starts its timers; blocox writes to standard output); the order is kept here.
struct EtapasDoInicio {
    // Reads the settings; false stops the start (the reason already in the log).
    std::function<bool()> LerConfiguracoes;
    // Whether monitoring starts with the program (asked after reading).
    std::function<bool()> MonitorarAoIniciar;
    // Starts the schedule of the outbox folder; como ends the log line that says so.
    std::function<void(const std::string& como)> IniciarMonitoramento;
    // The first look at the certificate's expiry.
    std::function<void()> ConferirValidade;
};

inline constexpr const char* IniciadoAutomaticamente = "Iniciado Automaticamente!";

// Runs the steps in their order; false when reading the settings stopped it.
bool IniciarPrograma(JanelaMonitorada& janela, const EtapasDoInicio& etapas);

// The log line that says the outbox folder is now monitored, and who started it (como).
std::string LinhaDeMonitoramentoIniciado(const std::string& pastaEnvio, const std::string& como);

#pragma once

#include "DUZeDFeException.h"
#include "PlataformaTrava.h"

#include <memory>
#include <optional>
#include <string>

// One monitor per outbox: whoever runs the monitor cycle on an outbox (the window, blocox
// monitorar) holds a lock on a hidden file in the program's own sub-folder of it, so that a second
// one leaves the outbox alone instead of sending its files a second time. The kernel gives the lock
// up when its holder ends, a crash included. Manual commands take no lock.

// The lock file of an outbox: hidden, not "*.xml", and no temporary or delivered mark, so the
// cycle's listings and clean-ups never take it for one of theirs.
std::string ArquivoDaTravaDoMonitor(const std::string& pastaEnvio);

// "pelo processo 1234 (blocox monitorar)"; "por outro processo" when the holder has not said who
// it is yet.
std::string PorQuem(const Plataforma::DonoDaTrava& dono);

// "A pasta de envio X já é monitorada pelo processo 1234 (blocox monitorar)".
std::string TextoDePastaJaMonitorada(const std::string& pastaEnvio, const Plataforma::DonoDaTrava& dono);

// How the log line that says monitoring started ends when the window took the outbox over from a
// monitor that let it go.
inline constexpr const char* MonitoramentoAssumido = "Assumido: o outro monitor liberou a pasta.";

// Another process monitors the outbox; this one must leave it alone.
class EPastaJaMonitorada : public EDUZeDFeException {
public:
    EPastaJaMonitorada(const std::string& pastaEnvio, Plataforma::DonoDaTrava donoDaTrava)
        : EDUZeDFeException(TextoDePastaJaMonitorada(pastaEnvio, donoDaTrava)), dono(std::move(donoDaTrava)) {
    }
    [[nodiscard]] const Plataforma::DonoDaTrava& Dono() const { return dono; }

private:
    Plataforma::DonoDaTrava dono;
};

// Who monitors the outbox now: nullopt when nobody does. Takes nothing; usable beside a monitor,
// and by the monitor itself.
std::optional<Plataforma::DonoDaTrava> MonitorDaPasta(const std::string& pastaEnvio);

// The lock a monitor holds, following the outbox it monitors: when the settings name another
// outbox, the old one is let go and the new one taken.
class TravaDoMonitor {
public:
    // programa: what the lock file says holds it ("blocox monitorar", "VirodizedOzureZ").
    explicit TravaDoMonitor(std::string programa);

    // Holds the lock of pastaEnvio, making the program's sub-folder when missing: nullopt once held
    // (already, or now), else the process that holds it. A folder that cannot be made or a lock
    // file that cannot be opened raises, with the platform's reason.
    std::optional<Plataforma::DonoDaTrava> Tomar(const std::string& pastaEnvio);
    // Tomar, raising EPastaJaMonitorada when another process holds it: what a cycle runs before it
    // touches the outbox.
    void Garantir(const std::string& pastaEnvio);
    // Lets the lock go (nothing when none is held).
    void Soltar();
    [[nodiscard]] bool Tomada() const { return trava != nullptr; }

private:
    std::string programa;
    std::string pasta;
    std::unique_ptr<Plataforma::TravaDeArquivo> trava;
};

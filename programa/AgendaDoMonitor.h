#pragma once

#include "MonitorDePasta.h"
#include "PlataformaVigia.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

// When the monitor cycle runs, for the window and for blocox monitorar alike. Where the file
// system tells of new files (a watch on the outbox folder), a look starts shortly after a file is
// created, closed by its writer or moved in; files that are ready are taken one after another
// without a pause; a file not old enough yet is looked at again when it will be; otherwise the
// program sleeps but for a slow safety look (folders on network shares do not always tell). Where
// no watch can be set up, the folder is looked at every second, as before.
class AgendaDoMonitor {
public:
    using Relogio = MonitorDePasta::Relogio;
    using Instante = std::chrono::steady_clock::time_point;

    // What the file system says is let settle this long before the look.
    static constexpr std::chrono::milliseconds Assentamento{100};
    // The slow look while the folder is watched, where the watch may miss changes (a share).
    static constexpr std::chrono::seconds RedeDeSeguranca{30};
    // The same on a local disk, where the watch hears of every change: the look is only a
    // precaution, and an idle program should sleep.
    static constexpr std::chrono::seconds RedeDeSegurancaLocal{300};
    // The look without a watch.
    static constexpr std::chrono::seconds Intervalo{1};
    // The safety look for a watch that hears of every change (ouveTudo) or may miss some.
    static constexpr std::chrono::seconds RedeDeSegurancaPara(bool ouveTudo) {
        return ouveTudo ? RedeDeSegurancaLocal : RedeDeSeguranca;
    }

    // vigiar false (or the environment variable BLOCOX_SEM_AVISOS set to "1") keeps the
    // one-second look even where a watch could be set up.
    explicit AgendaDoMonitor(MonitorDePasta& monitorDePasta, JanelaMonitorada& janelaMonitorada,
                             bool comVigia = true, Relogio relogioDaAgenda = {});
    ~AgendaDoMonitor();
    AgendaDoMonitor(const AgendaDoMonitor&) = delete;
    AgendaDoMonitor& operator=(const AgendaDoMonitor&) = delete;
    AgendaDoMonitor(AgendaDoMonitor&&) = delete;
    AgendaDoMonitor& operator=(AgendaDoMonitor&&) = delete;

    // Sets up the watch of the outbox folder and says in the log which way the folder is looked
    // at. The first look comes one interval later.
    void Iniciar();
    // The watch in use (null: none), to be waited on; it changes when the outbox folder does.
    [[nodiscard]] const Plataforma::VigiaDePasta* Vigia() const { return vigia.get(); }
    // Reads what the watch has to say; a new file brings the next look forward.
    void LerEventos();
    // One monitor cycle, then the next look is planned. Raises what the cycle raises.
    bool ExecutarCiclo();
    // Time left until the next look (zero when it is due).
    [[nodiscard]] std::chrono::milliseconds Espera() const;
    // Whether the folder is looked at by the file system's word (since Iniciar): the watch is
    // set up as soon as the folder exists, and looked at every second while it cannot be.
    [[nodiscard]] bool ComAvisos() const { return comAvisos; }
    // Brings the next look forward to at most espera from now.
    void Antecipar(std::chrono::milliseconds espera);
    // Runs at every cycle once its folders exist, before anything in them is touched; what it
    // raises ends the cycle there (the one-monitor-per-outbox lock is taken here).
    void AntesDeTocarAPasta(std::function<void()> acao) { antesDeTocar = std::move(acao); }

private:
    // Opens the watch of the current outbox folder when there is none or the folder changed;
    // false with the reason when it cannot be (none when the folder does not exist yet).
    bool AbrirVigia(std::string& motivo);
    // Opens the watch the cycle's folder lacks, once the cycle has made the folder.
    void VigiarPastaCriada();
    // When the next look comes, from what the cycle just did.
    void Replanejar();
    [[nodiscard]] std::chrono::steady_clock::duration Folga() const;

    MonitorDePasta& monitor;
    JanelaMonitorada& janela;
    bool vigiar;
    bool comAvisos = false;
    Relogio relogio;
    std::unique_ptr<Plataforma::VigiaDePasta> vigia;
    Instante proxima;
    std::function<void()> antesDeTocar;
};

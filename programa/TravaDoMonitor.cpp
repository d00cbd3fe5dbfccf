/*
 * Keeps a single monitor on an outbox through a lock on a file in its sub-folder. Garantir calls
 * Tomar, which keeps a lock that still stands or releases it and tries for a new one, and turns a
 * reported holder into an exception. MonitorDaPasta only looks up the holder, and the text
 * functions word it for messages.
 */
#include "TravaDoMonitor.h"

#include "Plataforma.h"

#include <filesystem>
#include <system_error>

namespace {
constexpr const char* SubPastaDoPrograma = "Assinado";
constexpr const char* NomeDaTrava = ".monitor.trava";

std::string SubPasta(const std::string& pastaEnvio) {
    return pastaEnvio + Plataforma::DelimitadorDePasta + SubPastaDoPrograma;
}
} // namespace

std::string ArquivoDaTravaDoMonitor(const std::string& pastaEnvio) {
    return SubPasta(pastaEnvio) + Plataforma::DelimitadorDePasta + NomeDaTrava;
}

std::string PorQuem(const Plataforma::DonoDaTrava& dono) {
    if (dono.processo == 0) {
        return "por outro processo";
    }
    return "pelo processo " + std::to_string(dono.processo) + " (" + dono.programa + ")";
}

std::string TextoDePastaJaMonitorada(const std::string& pastaEnvio, const Plataforma::DonoDaTrava& dono) {
    return "A pasta de envio " + pastaEnvio + " j\xC3\xA1 \xC3\xA9 monitorada " + PorQuem(dono);
}

std::optional<Plataforma::DonoDaTrava> MonitorDaPasta(const std::string& pastaEnvio) {
    return Plataforma::DonoDaTravaDe(ArquivoDaTravaDoMonitor(pastaEnvio));
}

TravaDoMonitor::TravaDoMonitor(std::string programaDono) : programa(std::move(programaDono)) {}

std::optional<Plataforma::DonoDaTrava> TravaDoMonitor::Tomar(const std::string& pastaEnvio) {
    // All three must hold to keep the lock: held, for this same folder, and with the file still in
    // place.
    if (trava && pasta == pastaEnvio && trava->AindaNoLugar()) {
        return std::nullopt;
    }
    // Another outbox now, or our file was removed under us: whoever took the name since holds it.
    Soltar();
    std::error_code erro;
    // With its parents, as the cycle makes it.
    std::filesystem::create_directories(SubPasta(pastaEnvio), erro);
    // A folder that already exists sets no error.
    if (erro) {
        throw EDUZeDFeException("Falha ao criar pasta: " + SubPasta(pastaEnvio) + ": " + erro.message());
    }
    trava = Plataforma::TravaDeArquivo::Tentar(ArquivoDaTravaDoMonitor(pastaEnvio), programa);
    if (!trava) {
        if (auto dono = MonitorDaPasta(pastaEnvio)) {
            return dono;
        }
        // Let go between the two looks: one more try decides.
        trava = Plataforma::TravaDeArquivo::Tentar(ArquivoDaTravaDoMonitor(pastaEnvio), programa);
        if (!trava) {
            // An owner without details still tells the caller the lock was not taken, since
            // nullopt means success.
            return Plataforma::DonoDaTrava{};
        }
    }
    // Set only once the lock is held, so pasta names the folder trava belongs to.
    pasta = pastaEnvio;
    return std::nullopt;
}

void TravaDoMonitor::Garantir(const std::string& pastaEnvio) {
    if (auto dono = Tomar(pastaEnvio)) {
        throw EPastaJaMonitorada(pastaEnvio, *dono);
    }
}

void TravaDoMonitor::Soltar() {
    trava.reset();
    pasta.clear();
}

#include "AgendaDoMonitor.h"

#include "AoSair.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

AgendaDoMonitor::AgendaDoMonitor(MonitorDePasta& monitorDePasta, JanelaMonitorada& janelaMonitorada,
                                 bool comVigia, Relogio relogioDaAgenda)
    : monitor(monitorDePasta), janela(janelaMonitorada), vigiar(comVigia),
      relogio(relogioDaAgenda ? std::move(relogioDaAgenda) : Relogio(&std::chrono::steady_clock::now)),
      proxima(relogio() + Intervalo) {
    monitor.AoTerPastas([this] {
        if (antesDeTocar) {
            antesDeTocar();
        }
        VigiarPastaCriada();
    });
}

AgendaDoMonitor::~AgendaDoMonitor() {
    monitor.AoTerPastas({});
}

bool AgendaDoMonitor::AbrirVigia(std::string& motivo) {
    const std::string pasta = janela.PastaEnvio();
    if (vigia && vigia->Pasta() == pasta) {
        return true;
    }
    vigia.reset();
    if (!vigiar) {
        motivo = "desligados";
        return false;
    }
    // A folder on a share whose server does not tell every change is better looked at every
    // second; also how the two ways are compared.
    if (const char* semAvisos = std::getenv("BLOCOX_SEM_AVISOS");
        semAvisos != nullptr && std::string(semAvisos) == "1") {
        motivo = "desligados por BLOCOX_SEM_AVISOS=1";
        return false;
    }
    if (!Plataforma::VigiaDePasta::Disponivel()) {
        motivo = "n\xC3\xA3o dispon\xC3\xADveis nesta plataforma";
        return false;
    }
    // The cycle makes a missing folder; the watch comes after it.
    std::error_code erro;
    if (!std::filesystem::is_directory(pasta, erro)) {
        motivo.clear();
        return false;
    }
    vigia = Plataforma::VigiaDePasta::Abrir(pasta, motivo);
    return vigia != nullptr;
}

void AgendaDoMonitor::Iniciar() {
    std::string motivo;
    comAvisos = AbrirVigia(motivo) || motivo.empty();
    if (comAvisos) {
        // A folder not watched yet is judged by where it will be made.
        const auto seguranca =
            RedeDeSegurancaPara(vigia ? vigia->OuveTudo() : Plataforma::AvisosOuvemTudo(janela.PastaEnvio()));
        janela.AdicionarLog("info", "Pasta " + janela.PastaEnvio() +
                                        " vigiada pelos avisos do sistema de arquivos (e verificada a cada " +
                                        std::to_string(seguranca.count()) + " segundos)");
    } else {
        janela.AdicionarLog(
            "info", "Pasta " + janela.PastaEnvio() +
                        " verificada a cada segundo (sem avisos do sistema de arquivos: " + motivo + ")");
    }
    proxima = relogio() + Intervalo;
}

void AgendaDoMonitor::LerEventos() {
    if (!vigia) {
        return;
    }
    const std::vector<Plataforma::EventoDePasta> eventos = vigia->Ler();
    monitor.NotarEventos(eventos);
    using Tipo = Plataforma::EventoDePasta::Tipo;
    bool olhar = false;
    bool perdida = false;
    for (const auto& evento : eventos) {
        // Only a file that may have become whole brings the look forward: opens and closes of
        // folders (the cycle's own listings among them) do not.
        olhar = olhar || evento.tipo == Tipo::Perdidos ||
                (!evento.pasta && !evento.nome.empty() &&
                 (evento.tipo == Tipo::Criado || evento.tipo == Tipo::FechadoAposGravar ||
                  evento.tipo == Tipo::MovidoPara));
        perdida = perdida || evento.tipo == Tipo::PastaPerdida;
    }
    if (perdida) {
        // The folder went away: the cycles look every second (and say what is missing) until
        // a watch can be set up again.
        vigia.reset();
        Antecipar(std::chrono::duration_cast<std::chrono::milliseconds>(Intervalo));
    } else if (olhar) {
        Antecipar(Assentamento);
    }
}

void AgendaDoMonitor::Antecipar(std::chrono::milliseconds espera) {
    proxima = std::min(proxima, relogio() + espera);
}

std::chrono::steady_clock::duration AgendaDoMonitor::Folga() const {
    if (!vigia) {
        return Intervalo;
    }
    return RedeDeSegurancaPara(vigia->OuveTudo());
}

void AgendaDoMonitor::Replanejar() {
    const Instante agora = relogio();
    if (monitor.TratouArquivo()) {
        // Another file may be ready: taken as soon as the caller has let others in.
        proxima = agora;
        return;
    }
    proxima = agora + Folga();
    if (const auto quando = monitor.ProximaOlhada()) {
        proxima = std::clamp(*quando, agora, proxima);
    }
}

void AgendaDoMonitor::VigiarPastaCriada() {
    // Only a missing watch is opened, and only in the way of looking chosen at the start: a
    // folder that will not be watched is not tried again at every look. Opened before the
    // folder is listed, so a file that comes after the listing is told of.
    if (!comAvisos || vigia) {
        return;
    }
    std::string motivo;
    AbrirVigia(motivo);
}

bool AgendaDoMonitor::ExecutarCiclo() {
    // What the watch told before this look counts in it.
    LerEventos();
    // The settings name another folder: it is watched once the cycle has it, and looked at every
    // second until then.
    if (vigia && vigia->Pasta() != janela.PastaEnvio()) {
        vigia.reset();
    }
    // Planned even when the cycle raises, so a loop never waits on a time already past.
    const AoSair replanejar([this] { Replanejar(); });
    return monitor.ExecutarCiclo();
}

std::chrono::milliseconds AgendaDoMonitor::Espera() const {
    const auto falta = proxima - relogio();
    if (falta <= std::chrono::steady_clock::duration::zero()) {
        return std::chrono::milliseconds(0);
    }
    // Rounded up: a wait that ends a little early would only wake the program twice.
    return std::chrono::ceil<std::chrono::milliseconds>(falta);
}

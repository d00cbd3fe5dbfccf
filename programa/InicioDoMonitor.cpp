/*
 * Runs the caller's start steps in a fixed order and builds the log line that announces
 * monitoring.
 */
#include "InicioDoMonitor.h"

bool IniciarPrograma(JanelaMonitorada& janela, const EtapasDoInicio& etapas) {
    janela.AdicionarLog("info", "Inicializando Aplicativo!");
    if (!etapas.LerConfiguracoes()) {
        return false;
    }
    if (etapas.MonitorarAoIniciar()) {
        etapas.IniciarMonitoramento(IniciadoAutomaticamente);
    }
    // The expiry is checked whether or not monitoring was started above.
    etapas.ConferirValidade();
    return true;
}

std::string LinhaDeMonitoramentoIniciado(const std::string& pastaEnvio, const std::string& como) {
    return "Monitoramento da Pasta " + pastaEnvio + " " + como;
}

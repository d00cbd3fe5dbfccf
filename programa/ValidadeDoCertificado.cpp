/*
 * Works out how many calendar days a certificate has left and words the warning for the log.
 * VigiaDeValidade::Conferir is the daily gate: it remembers the day, obtains the expiry through
 * the caller's function and passes it to AvisoDaValidade. ValidadeDoCertificadoConfigurado reads
 * that expiry from the settings through a component that lasts only for the call.
 */
#include "ValidadeDoCertificado.h"

#include "AplicarConfiguracoesIni.h"
#include "ChaveSenha.h"
#include "DUZeDFeSSL.h"
#include "DUZeDFeUtil.h"
#include "VIDiZadodO.h"

#include <chrono>
#include <exception>

namespace {
// Converting to sys_days gives a plain day count, so a subtraction works across month and year
// ends.
std::chrono::sys_days Dia(const DataHora& d) {
    return std::chrono::year_month_day{std::chrono::year{d.ano},
                                       std::chrono::month{static_cast<unsigned>(d.mes)},
                                       std::chrono::day{static_cast<unsigned>(d.dia)}};
}

// Leaves out the time, so two moments of one day compare equal.
DataHora SoODia(const DataHora& d) {
    return DataHora{d.ano, d.mes, d.dia};
}
} // namespace

// Times of day are dropped before subtracting: from 30 January 23:00 to 2 February 01:00 is 3
// days.
int DiasRestantes(const DataHora& agora, const DataHora& validade) {
    return static_cast<int>((Dia(validade) - Dia(agora)).count());
}

std::optional<AvisoDeValidade> AvisoDaValidade(const DataHora& agora, const DataHora& validade) {
    const std::string data = FormatarDataBr("DD/MM/YYYY", validade);
    if (validade < agora) {
        return AvisoDeValidade{"erro", "Certificado digital vencido em " + data +
                                           ": os arquivos não serão aceitos até a troca do certificado."};
    }
    const int dias = DiasRestantes(agora, validade);
    // Exactly 30 days left still warns; 31 gives nothing.
    if (dias > DiasDeAvisoDeValidade) {
        return std::nullopt;
    }
    std::string restam;
    if (dias == 0) {
        restam = "vence hoje";
    } else if (dias == 1) {
        restam = "falta 1 dia";
    } else {
        restam = "faltam " + std::to_string(dias) + " dias";
    }
    return AvisoDeValidade{"aviso", "Certificado digital vence em " + data + " (" + restam + ")."};
}

DataHora ValidadeDoCertificadoConfigurado(const std::string& arquivoDeConfiguracoes) {
    const ConfiguracoesDoPrograma configuracoes =
        LerConfiguracoesDoPrograma(arquivoDeConfiguracoes, ChaveDeEmbaralhamentoDeSenha());
    // No component is made, and no back-end loaded, for a file that names no certificate.
    if (configuracoes.Certificado.empty()) {
        return {};
    }
    TVIDiZadodO componente;
    componente.DefinirArquivoDeConfiguracoes(arquivoDeConfiguracoes);
    AplicarConfiguracoes(configuracoes, componente);
    return componente.SSL().CertValidade();
}

std::optional<AvisoDeValidade> VigiaDeValidade::Conferir(const DataHora& agora,
                                                         const std::function<DataHora()>& lerValidade) {
    if (ultimoDia && *ultimoDia == SoODia(agora)) {
        return std::nullopt;
    }
    // Marked before the read, so a read that raises still uses up the day; only an empty date
    // below opens it again.
    ultimoDia = SoODia(agora);
    DataHora validade;
    try {
        validade = lerValidade();
    } catch (const std::exception&) { // the next signing tells it, with its own message
        return std::nullopt;
    }
    if (validade.vazia()) {
        ultimoDia.reset(); // no certificate yet: the one chosen later is looked at the same day
        return std::nullopt;
    }
    return AvisoDaValidade(agora, validade);
}

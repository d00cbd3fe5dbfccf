// blocox estado [--config ARQUIVO.ini] [--json] [limits]: the status check in the
// monitoring-plugin convention (first line "BLOCOX <LEVEL> - <summary> | <performance data>", one
// line per finding after it, exit 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN), from the settings file,
// the folders and the till's ledger (only read). It writes nothing and logs in to no token, so it
// runs beside the window or blocox monitorar as well as without them. A misuse is UNKNOWN too: a
// monitoring tool must never read it as CRITICAL.
#include "Argumentos.h"
#include "EstadoDoPrograma.h"
#include "Relogio.h"
#include "Subcomandos.h"
#include "Transmissao.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <iostream>

namespace {

// "90", "90s", "15m", "2h", "5d": seconds unless a unit follows.
std::chrono::seconds LerDuracao(const std::string& opcao, const std::string& texto) {
    long long valor = -1;
    const char* fim = texto.data() + texto.size();
    const auto [resto, erro] = std::from_chars(texto.data(), fim, valor);
    const std::string unidade(resto, fim);
    long long fator = 0;
    if (unidade.empty() || unidade == "s") {
        fator = 1;
    } else if (unidade == "m" || unidade == "min") {
        fator = 60;
    } else if (unidade == "h") {
        fator = 3600;
    } else if (unidade == "d") {
        fator = 86400;
    }
    if (erro != std::errc() || valor < 0 || fator == 0 || valor > 100LL * 365 * 86400 / fator) {
        throw ErroDeUso("valor inv\xC3\xA1lido para --" + opcao + ": " + texto +
                        " (um n\xC3\xBAmero de segundos, ou seguido de m, h ou d)");
    }
    return std::chrono::seconds(valor * fator);
}

int LerDias(const std::string& opcao, const std::string& texto) {
    int valor = -1;
    const auto [resto, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    if (erro != std::errc() || resto != texto.data() + texto.size() || valor < 0) {
        throw ErroDeUso("valor inv\xC3\xA1lido para --" + opcao + ": " + texto +
                        " (um n\xC3\xBAmero de dias)");
    }
    return valor;
}

LimitesDoEstado LerLimites(const Argumentos& a) {
    LimitesDoEstado l;
    const auto duracao = [&a](const char* opcao, std::chrono::seconds& destino) {
        if (const auto achada = a.opcoes.find(opcao); achada != a.opcoes.end()) {
            destino = LerDuracao(opcao, achada->second);
        }
    };
    duracao("espera-aviso", l.esperaAviso);
    duracao("espera-critico", l.esperaCritico);
    duracao("erro-recente", l.erroRecente);
    duracao("sem-envio-critico", l.semEnvioCritico);
    if (const auto achada = a.opcoes.find("certificado-dias"); achada != a.opcoes.end()) {
        l.diasDeCertificado = LerDias("certificado-dias", achada->second);
    }
    return l;
}

} // namespace

int Estado(const std::vector<std::string>& argumentos) {
    std::vector<std::string> semJson;
    std::copy_if(argumentos.begin(), argumentos.end(), std::back_inserter(semJson),
                 [](const std::string& a) { return a != "--json"; });
    const bool json = semJson.size() != argumentos.size();
    try {
        const Argumentos a = Argumentos::Ler(semJson,
                                             {"config", "espera-aviso", "espera-critico", "erro-recente",
                                              "sem-envio-critico", "certificado-dias"},
                                             0);
        const LimitesDoEstado limites = LerLimites(a);
        const std::string arquivo = ArquivoDeConfiguracoes(a);
        const SituacaoDoCertificado certificado = LerSituacaoDoCertificado(arquivo);
        const EstadoDoPrograma estado =
            AvaliarEstado(arquivo, std::chrono::system_clock::now(), Relogio::agora(), limites, certificado);
        std::cout << (json ? JsonDoEstado(estado, limites) : TextoDoEstado(estado, limites));
        return static_cast<int>(estado.nivel);
    } catch (const std::exception& e) {
        // Whatever went wrong, the answer keeps the convention.
        std::cout << "BLOCOX UNKNOWN - " << e.what() << "\n";
        return static_cast<int>(NivelDoEstado::Desconhecido);
    }
}

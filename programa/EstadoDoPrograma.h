#pragma once

#include "DataHora.h"
#include "PendenciasDoCaixa.h"
#include "PlataformaTrava.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Whether the shop is at risk of being blocked: files waiting, failing or that cannot be written,
// and a certificate near its end, told from the settings file, the four exchange folders and the
// till's ledger (only read). Nothing is kept between two looks and no token is logged in, so it can
// run beside the window or blocox monitorar, or when neither runs. The levels are those of the
// monitoring-plugin convention (exit status 0 to 3) that Nagios, Icinga, Zabbix and Checkmk run.

using Instante = std::chrono::system_clock::time_point;

enum class NivelDoEstado { Ok = 0, Aviso = 1, Critico = 2, Desconhecido = 3 };

// "OK", "WARNING", "CRITICAL", "UNKNOWN": the words monitoring tools read.
const char* NomeDoNivel(NivelDoEstado nivel);

struct LimitesDoEstado {
    std::chrono::seconds esperaAviso{std::chrono::hours(1)};          // a file waiting longer warns
    std::chrono::seconds esperaCritico{std::chrono::hours(24)};       // ... and longer still is critical
    std::chrono::seconds erroRecente{std::chrono::hours(24)};         // an error answer this recent warns
    int diasDeCertificado = 30;                                       // a certificate ending within warns
    std::chrono::seconds semEnvioCritico{std::chrono::hours(24 * 5)}; // no transmission while files wait
};

// The configured certificate as it can be read without a login: its expiry, or why not.
struct SituacaoDoCertificado {
    bool configurado = false;
    DataHora validade; // empty when it could not be read
    std::string falha; // the reason it could not be read
};

struct SituacaoDaPasta {
    std::string papel; // "envio", "assinados", "retorno", "backup"
    std::string caminho;
    bool existe = false;
    bool gravavel = false;
    bool podeSerCriada = false; // missing, but the monitor's next cycle can make it
    bool ocupada = false;       // something that is no folder holds the path
};

struct UltimoErro {
    std::string arquivo;
    std::string codigo;        // the digits before ";"
    std::string primeiraLinha; // the first line, as written
    Instante hora;
};

// A return file whose answer says the service refused the document (processing situation 2).
struct Rejeicao {
    std::string arquivo;  // the return file's name
    std::string situacao; // "2 - Erro", as the log shows it
    std::string mensagem; // the answer's reason
    Instante hora;
};

struct Achado {
    NivelDoEstado nivel = NivelDoEstado::Ok;
    std::string causa; // stable key of what is wrong, e.g. "espera", "pasta:retorno"
    std::string texto;
};

struct EstadoDoPrograma {
    NivelDoEstado nivel = NivelDoEstado::Ok;
    std::string resumo;
    std::vector<Achado> achados; // one per fact, in a fixed order

    std::string arquivoDeConfiguracoes;
    std::size_t aguardandoEnvio = 0;
    std::size_t aguardandoAssinados = 0;
    std::optional<std::chrono::seconds> esperaMaisAntiga;
    std::size_t errosRecentes = 0; // within LimitesDoEstado::erroRecente, not answered since
    std::size_t errosDaSemana = 0; // within 7 days
    std::optional<UltimoErro> ultimoErro;
    std::vector<Rejeicao> rejeicoes; // within LimitesDoEstado::erroRecente, newest first
    std::optional<Instante> ultimaTransmissao;
    SituacaoDoCertificado certificado;
    std::optional<int> diasDoCertificado;
    std::string chaveDoEndereco; // the settings key of the reception address, "URL/SC-P"
    std::string endereco;        // its value, empty when there is none
    std::vector<SituacaoDaPasta> pastas;
    // The monitor that holds the outbox (the window or blocox monitorar): nullopt when none does.
    std::optional<Plataforma::DonoDaTrava> monitor;
    std::string falhaDoMonitor; // why it could not be told, empty when it could
    // Against the authority's limits (LimitesDaAutoridade).
    PendenciasDoCaixa pendencias;
    LimitesDaAutoridade limitesDaAutoridade;
};

// Reads the certificate that the settings file names: a PFX file with its password, or a
// certificate of the PKCS#11 module's tokens found by its serial number before any login (no
// PIN is spent). Never raises: a failure is the reason in falha.
SituacaoDoCertificado LerSituacaoDoCertificado(const std::string& arquivoDeConfiguracoes);
// The same for settings not written yet (blocox configurar judges them before writing).
struct ConfiguracoesDoPrograma;
SituacaoDoCertificado LerSituacaoDoCertificado(const ConfiguracoesDoPrograma& configuracoes);

// What the state is judged by from the settings file: the folders, the reception address and the
// passwords read under another key (never the passwords themselves).
struct ConfiguracaoDoEstado {
    bool encontrada = false; // the file exists as a regular file
    bool ilegivel = false;
    std::string falha; // why it could not be read
    std::string pastaEnvio, pastaRetorno, pastaBackup;
    std::string uf;
    int ambiente = 0;
    std::string chaveDoEndereco; // "URL/SC-P"
    std::string endereco;
    std::vector<std::string> senhasComOutraChave;
};

// Reads the settings file as the state is judged by it; never raises.
ConfiguracaoDoEstado LerConfiguracaoDoEstado(const std::string& arquivoDeConfiguracoes);

// The state at agora (file times are compared with it) and on the local day hoje (the
// certificate's days left), with the certificate as read by the caller. A missing or unreadable
// settings file is UNKNOWN.
EstadoDoPrograma AvaliarEstado(const std::string& arquivoDeConfiguracoes, Instante agora,
                               const DataHora& hoje, const LimitesDoEstado& limites,
                               const SituacaoDoCertificado& certificado);
// The same with the settings as read already (LerConfiguracaoDoEstado of that file).
EstadoDoPrograma AvaliarEstado(const std::string& arquivoDeConfiguracoes, const ConfiguracaoDoEstado& campos,
                               Instante agora, const DataHora& hoje, const LimitesDoEstado& limites,
                               const SituacaoDoCertificado& certificado);

// The monitoring plugin's output: "BLOCOX <LEVEL> - <summary> | <performance data>", then one line
// per finding.
std::string TextoDoEstado(const EstadoDoPrograma& estado, const LimitesDoEstado& limites);

// The same facts as one JSON object.
std::string JsonDoEstado(const EstadoDoPrograma& estado, const LimitesDoEstado& limites);

// "2 h 5 min", "3 dias", "40 s": a duration as a person reads it.
std::string DuracaoLegivel(std::chrono::seconds duracao);

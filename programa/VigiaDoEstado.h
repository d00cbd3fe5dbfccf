#pragma once

#include "EstadoDoPrograma.h"
#include "PlataformaVigia.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The status check as a running monitor keeps it: the window's tray tooltip and blocox
// monitorar's log. Looks are cheap enough to follow the cycle (the folders, and the settings file
// only when it is not the one read before), while the certificate is read again at most once an
// hour. A cause that turns CRITICAL is told once per calendar day.
class VigiaDoEstado {
public:
    using LeitorDeCertificado = std::function<SituacaoDoCertificado()>;

    // leitor: LerSituacaoDoCertificado of the settings file when empty.
    explicit VigiaDoEstado(std::string arquivoDeConfiguracoes, LimitesDoEstado limitesDoEstado = {},
                           LeitorDeCertificado leitor = {});

    struct Resultado {
        NivelDoEstado nivel = NivelDoEstado::Desconhecido;
        std::string resumo;              // "BLOCOX <LEVEL> - <summary>"
        std::vector<std::string> avisos; // log messages of the CRITICAL causes not told today
    };

    // A look now; hoje is the local day that the certificate and the once-a-day rule count.
    Resultado Conferir(Instante agora, const DataHora& hoje);

    // Whether the last look is older than the interval between looks.
    [[nodiscard]] bool Devido(Instante agora) const;

    // The settings changed: the certificate is read again at the next look.
    void EsquecerCertificado() { certificadoLidoEm.reset(); }

    static constexpr std::chrono::seconds IntervaloEntreOlhadas{30};
    static constexpr std::chrono::seconds IntervaloDoCertificado{3600};

private:
    std::string arquivo;
    LimitesDoEstado limites;
    LeitorDeCertificado lerCertificado;
    SituacaoDoCertificado certificado;
    std::optional<Instante> certificadoLidoEm;
    std::optional<Instante> ultimaOlhada;
    // The settings as last read, with the file as it was then and the password key they were read
    // under: a file written again (a new one renamed in, or the same one changed) is read again.
    struct ConfiguracaoLida {
        Plataforma::DescricaoDeEntrada descricao;
        std::string chave;
        ConfiguracaoDoEstado configuracao;
    };
    std::optional<ConfiguracaoLida> configuracaoLida;
    ConfiguracaoDoEstado Configuracao();
    std::map<std::string, DataHora> contadosNoDia; // cause -> day it was told
};

// The first line of the plugin's output without its performance data.
std::string LinhaDeResumo(const EstadoDoPrograma& estado);

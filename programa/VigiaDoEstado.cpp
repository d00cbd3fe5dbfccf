/*
 * Evaluates the program's state at intervals and reports its level, a summary line and the
 * critical findings not yet told today. Devido says whether a look is due; Conferir makes one,
 * reusing the certificate reading and the configuration while they are fresh, and hands both to
 * AvaliarEstado.
 */
#include "VigiaDoEstado.h"

#include "ChaveSenha.h"

VigiaDoEstado::VigiaDoEstado(std::string arquivoDeConfiguracoes, LimitesDoEstado limitesDoEstado,
                             LeitorDeCertificado leitor)
    : arquivo(std::move(arquivoDeConfiguracoes)), limites(limitesDoEstado),
      lerCertificado(std::move(leitor)) {
    if (!lerCertificado) {
        lerCertificado = [this] { return LerSituacaoDoCertificado(arquivo); };
    }
}

std::string LinhaDeResumo(const EstadoDoPrograma& estado) {
    return std::string("BLOCOX ") + NomeDoNivel(estado.nivel) + " - " + estado.resumo;
}

ConfiguracaoDoEstado VigiaDoEstado::Configuracao() {
    std::string chave;
    try {
        chave = ChaveDeEmbaralhamentoDeSenha();
    } catch (const std::exception&) {
        // Without the key the file cannot be read: reading it says why, and nothing is kept.
        configuracaoLida.reset();
        return LerConfiguracaoDoEstado(arquivo);
    }
    // Described before the file is read: a change between the two leaves an old description in the
    // cache, so the next call reads again.
    const auto descricao = Plataforma::DescreverEntrada(arquivo, true);
    if (configuracaoLida && descricao && configuracaoLida->descricao == *descricao &&
        configuracaoLida->chave == chave) {
        return configuracaoLida->configuracao;
    }
    ConfiguracaoDoEstado configuracao = LerConfiguracaoDoEstado(arquivo);
    if (descricao && descricao->regular) {
        configuracaoLida = ConfiguracaoLida{*descricao, chave, configuracao};
    } else {
        configuracaoLida.reset();
    }
    return configuracao;
}

bool VigiaDoEstado::Devido(Instante agora) const {
    // A clock set back also makes a look due, or none would come until it caught up.
    return !ultimaOlhada || agora - *ultimaOlhada >= IntervaloEntreOlhadas || agora < *ultimaOlhada;
}

VigiaDoEstado::Resultado VigiaDoEstado::Conferir(Instante agora, const DataHora& hoje) {
    ultimaOlhada = agora;
    if (!certificadoLidoEm || agora - *certificadoLidoEm >= IntervaloDoCertificado ||
        agora < *certificadoLidoEm) {
        // If the reader raises, certificadoLidoEm keeps its old value and the next look tries
        // again.
        certificado = lerCertificado();
        certificadoLidoEm = agora;
    }
    const EstadoDoPrograma estado = AvaliarEstado(arquivo, Configuracao(), agora, hoje, limites, certificado);
    Resultado r{estado.nivel, LinhaDeResumo(estado), {}};
    const DataHora dia{hoje.ano, hoje.mes, hoje.dia};
    for (const Achado& a : estado.achados) {
        if (a.nivel != NivelDoEstado::Critico) {
            continue;
        }
        // Each cause is told once per day: still critical at a later look, it adds no warning,
        // while the level and summary line are returned all the same.
        const auto contado = contadosNoDia.find(a.causa);
        if (contado != contadosNoDia.end() && contado->second == dia) {
            continue;
        }
        contadosNoDia[a.causa] = dia;
        r.avisos.push_back("Situa\xC3\xA7\xC3\xA3o cr\xC3\xADtica: " + a.texto);
    }
    return r;
}

/*
 * Parses the service's answer once and turns its situation into one information line, followed by
 * an error line when the situation is an error.
 */
#include "SituacaoDaResposta.h"

#include "RespostaBlocoX.h"

#include <algorithm>

std::vector<LinhaDaSituacao> LinhasDaSituacao(const std::string& retorno, const std::string& inicioDoErro,
                                              const std::string& sobre) {
    const auto resposta = LerRespostaBlocoX(retorno);
    if (!resposta || !resposta->situacao) {
        return {};
    }
    std::vector<LinhaDaSituacao> linhas{
        {"info", "Situa\xC3\xA7\xC3\xA3o do processamento: " + TextoDaSituacao(*resposta)}};
    if (*resposta->situacao == SituacaoProcessamento::Erro) {
        // The message wins over the description, and fixed text stands in when both are empty:
        // with inicioDoErro "Falha: ", sobre "a.xml" and neither given, the line reads "Falha: sem
        // mensagem (a.xml)".
        std::string motivo = !resposta->mensagem.empty()    ? resposta->mensagem
                             : !resposta->descricao.empty() ? resposta->descricao
                                                            : std::string("sem mensagem");
        // One log line, whatever the service put in its message.
        std::replace_if(
            motivo.begin(), motivo.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
        linhas.push_back({"erro", inicioDoErro + motivo + (sobre.empty() ? "" : " (" + sobre + ")")});
    }
    return linhas;
}

#pragma once

#include <optional>
#include <string>

// What the reception service answered for a document, read leniently from the text the send or
// consult request returned (the `Resposta` document, its EnviarResult/ConsultarResult wrapper
// removed or not). Every field is empty when the answer does not carry it.
struct RespostaBlocoX {
    std::string versao;
    std::string recibo;
    std::optional<int> situacao; // SituacaoProcessamentoCodigo
    std::string descricao;       // SituacaoProcessamentoDescricao
    std::string mensagem;
    std::string tipo;
    std::string dataReferencia;
    std::optional<int> situacaoOperacao; // SituacaoOperacaoCodigo, in newer answers
    std::string descricaoOperacao;
};

// The service's processing situations.
namespace SituacaoProcessamento {
inline constexpr int Aguardando = 0;
inline constexpr int Processado = 1;
inline constexpr int Erro = 2;
} // namespace SituacaoProcessamento

// nullopt when the text holds no `Resposta` document that parses; never raises.
std::optional<RespostaBlocoX> LerRespostaBlocoX(const std::string& retorno);

// "1 - Arquivo processado": the code and its description, as the log shows them; the code alone
// when there is no description; empty when the answer has no situation.
std::string TextoDaSituacao(const RespostaBlocoX& resposta);

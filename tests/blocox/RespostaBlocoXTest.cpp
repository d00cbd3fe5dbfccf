/*
 * Checks that LerRespostaBlocoX turns a reply text into an optional holding receipt, status and
 * message, and that TextoDaSituacao builds the readable status from that result. One table holds
 * texts that must be read, the other texts that must give nothing. Missing or unusable fields
 * still leave a reply, while a text without a complete Resposta element, or one that declares an
 * external entity, gives none.
 */
#include "RespostaBlocoX.h"

#include <gtest/gtest.h>

namespace {

TEST(RespostaBlocoX, LeOsCamposDaRespostaComOuSemInvolucro) {
    struct Caso {
        const char* nome;
        std::string texto;
        std::string recibo;
        // Not a plain int, because code 0 is a real status and must differ from a code that could
        // not be read, such as "x".
        std::optional<int> situacao;
        // Code and description joined by " - ". Without a description the code stands alone, as in
        // "1", and without a code the text is empty.
        std::string situacaoTexto;
        std::string mensagem;
    };
    const std::vector<Caso> casos{
        {"recebido",
         "<Resposta Versao=\"1.0\"><Recibo>ABC-1</Recibo><SituacaoProcessamentoCodigo>0"
         "</SituacaoProcessamentoCodigo><SituacaoProcessamentoDescricao>Aguardando processamento"
         "</SituacaoProcessamentoDescricao><Mensagem>Arquivo recebido com sucesso.</Mensagem></Resposta>",
         "ABC-1", 0, "0 - Aguardando processamento", "Arquivo recebido com sucesso."},
        {"declaracao e espacos",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Resposta Versao=\"1.0\">\r\n  <Recibo> R2 "
         "</Recibo>\r\n"
         "  <SituacaoProcessamentoCodigo> 2 </SituacaoProcessamentoCodigo>\r\n"
         "  <SituacaoProcessamentoDescricao>Erro</SituacaoProcessamentoDescricao>\r\n"
         "  <Mensagem>Assinatura inv\xC3\xA1lida</Mensagem>\r\n</Resposta>\r\n",
         "R2", 2, "2 - Erro", "Assinatura inv\xC3\xA1lida"},
        {"ainda no involucro",
         "<EnviarResult><Resposta><SituacaoProcessamentoCodigo>1</SituacaoProcessamentoCodigo>"
         "</Resposta></EnviarResult>",
         "", 1, "1", ""},
        {"codigo que nao e numero",
         "<Resposta><SituacaoProcessamentoCodigo>x</SituacaoProcessamentoCodigo></Resposta>", "",
         std::nullopt, "", ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto resposta = LerRespostaBlocoX(c.texto);
        // Stops the test here, since the lines below dereference the optional.
        ASSERT_TRUE(resposta.has_value());
        EXPECT_EQ(resposta->recibo, c.recibo);
        EXPECT_EQ(resposta->situacao, c.situacao);
        EXPECT_EQ(TextoDaSituacao(*resposta), c.situacaoTexto);
        EXPECT_EQ(resposta->mensagem, c.mensagem);
    }
}

TEST(RespostaBlocoX, TextoQueNaoEUmaRespostaNaoERespostaNenhuma) {
    for (const std::string texto :
         {"", "texto solto", "<Outro><Recibo>1</Recibo></Outro>", "<Resposta><Recibo>",
          "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><Resposta>&x;</Resposta>"}) {
        SCOPED_TRACE(texto);
        EXPECT_FALSE(LerRespostaBlocoX(texto).has_value());
    }
}

} // namespace

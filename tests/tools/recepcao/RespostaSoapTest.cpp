/*
 * Pins down, character by character, the XML that the reception service answers with. A Resposta
 * first becomes a small document, and the operation's envelope then carries that document as
 * escaped text rather than as child elements. The fault envelope is checked apart, since it takes
 * a code and a reason instead of a Resposta. The comparisons are of whole strings, so a change of
 * spacing, attribute order or namespace fails them even if the XML still means the same.
 */
#include "RespostaSoap.h"

#include <gtest/gtest.h>

TEST(RespostaSoap, DocumentoComOsQuatroCamposEscapados) {
    const Resposta r{"abc", 101, "Arquivo inválido", "a < b & c > d \"e\""};
    // Only <, > and & are replaced in element text; the double quotes around e stay as they are.
    EXPECT_EQ(DocumentoResposta(r),
              "<Resposta Versao=\"1.0\"><Recibo>abc</Recibo>"
              "<SituacaoProcessamentoCodigo>101</SituacaoProcessamentoCodigo>"
              "<SituacaoProcessamentoDescricao>Arquivo inválido</SituacaoProcessamentoDescricao>"
              "<Mensagem>a &lt; b &amp; c &gt; d \"e\"</Mensagem></Resposta>");
}

TEST(RespostaSoap, DocumentoSemSituacaoSoComReciboEMensagem) {
    // With -1 as the code, the description is dropped together with the code, even though it holds
    // text.
    const Resposta r{"abc", -1, "ignorada", "recebido"};
    EXPECT_EQ(DocumentoResposta(r),
              "<Resposta Versao=\"1.0\"><Recibo>abc</Recibo><Mensagem>recebido</Mensagem></Resposta>");
}

TEST(RespostaSoap, EnvelopeDeCadaOperacaoLevaODocumentoEscapadoNoResult) {
    // The & shows the two rounds of escaping: "x & y" is "x &amp; y" in the document and "x
    // &amp;amp; y" in the envelope.
    const Resposta r{"r-1", 1, "Arquivo recebido", "x & y"};
    const char* const operacoes[] = {"Enviar", "Consultar", "Validar"};
    // A std::string, not the array's pointer, so that + can join it to the literals below.
    for (const std::string op : operacoes) {
        SCOPED_TRACE(op);
        EXPECT_EQ(EnvelopeResposta(op, r),
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                  "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
                  "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                  "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Body><" +
                      op + "Response xmlns=\"http://tempuri.org/\"><" + op +
                      "Result>&lt;Resposta Versao=\"1.0\"&gt;&lt;Recibo&gt;r-1&lt;/Recibo&gt;"
                      "&lt;SituacaoProcessamentoCodigo&gt;1&lt;/SituacaoProcessamentoCodigo&gt;"
                      "&lt;SituacaoProcessamentoDescricao&gt;Arquivo "
                      "recebido&lt;/SituacaoProcessamentoDescricao&gt;"
                      "&lt;Mensagem&gt;x &amp;amp; y&lt;/Mensagem&gt;&lt;/Resposta&gt;</" +
                      op + "Result></" + op + "Response></soap:Body></soap:Envelope>");
    }
}

TEST(RespostaSoap, FalhaSoap12) {
    EXPECT_EQ(EnvelopeFalha("soap:Sender", "SOAPAction <errada>"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
              "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
              "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
              "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Body><soap:Fault><soap:Code>"
              "<soap:Value>soap:Sender</soap:Value></soap:Code><soap:Reason><soap:Text xml:lang=\"pt-BR\">"
              "SOAPAction &lt;errada&gt;</soap:Text></soap:Reason></soap:Fault></soap:Body></soap:Envelope>");
}

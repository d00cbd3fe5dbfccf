// The local reception service as the program meets it: SOAP 1.2 over TLS with a client
// certificate, signatures checked by xmlsec1, receipts, and the answers' shape.
#include "ApoioTransporte.h"
#include "HttpCliente.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <optional>
#include <regex>

namespace {

// One exchange with the service. The tests read the envelope's exact shape from corpo and the
// answer's fields from resultado, which holds tags only after the entities are decoded.
struct Troca {
    int status = 0;
    std::string corpo;
    std::string resultado; // the decoded <OpResult> document
};

// Each call builds its own HttpCliente, so no header or connection passes from one request to the
// next. A transport failure is noted with EXPECT_TRUE because ASSERT_TRUE cannot be used in a
// function that returns a value; the caller still gets a Troca and goes on to its own checks.
Troca Chamar(ServicoDeTeste& servico, const std::string& operacao, const std::string& envelope,
             const std::string& pfx = "ecnpj.pfx") {
    HttpCliente http;
    http.DefinirCertificadoCliente(LerArquivoTeste(Pki(pfx)), "senha-teste");
    http.DefinirArquivoCA(Pki("ca.pem"));
    http.DefinirTimeOut(20000);
    http.DefinirTipoConteudo("application/soap+xml; charset=utf-8");
    http.AdicionarCabecalho("SOAPAction: \"http://tempuri.org/" + operacao + "\"");
    EXPECT_TRUE(http.Executar("POST", servico.Url("?op=" + operacao), envelope)) << http.TextoErro();
    Troca t{http.CodigoStatus(), http.CorpoResposta(), ""};
    // The answer is an XML document escaped as text inside the operation's result element: for
    // Enviar, the content of EnviarResult turns from &lt;Recibo&gt; into <Recibo>. Without this
    // step ConteudoDe would find none of the inner fields.
    t.resultado = DecodificarEntidades(ConteudoDe(t.corpo, operacao + "Result"));
    return t;
}

std::string CodigoSituacao(const Troca& t) {
    return ConteudoDe(t.resultado, "SituacaoProcessamentoCodigo");
}

// The form of a random (version 4) UUID in lower case: the third group starts with 4 and the
// fourth with 8, 9, a or b. It is used with regex_match, so text before or after the identifier
// fails too.
const std::regex FormatoGuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

} // namespace

// All four calls go to one service, because a receipt given by Enviar has to be known to a later
// Consultar.
TEST(RecepcaoLocal, EnviarComAssinaturaValidaDaReciboEConsultarOReconhece) {
    ServicoDeTeste servico;
    const std::string documento = ReducaoZAssinada();
    const Troca envio = Chamar(servico, "Enviar", EnvelopeEnviar(documento));
    ASSERT_EQ(envio.status, 200);
    // The match is on literal text, so it also pins the namespace, the escaping and the lack of
    // white space between the elements, and shows that Recibo is the first field.
    EXPECT_NE(envio.corpo.find(
                  "<soap:Body><EnviarResponse xmlns=\"http://tempuri.org/\"><EnviarResult>&lt;Resposta "
                  "Versao=\"1.0\"&gt;&lt;Recibo&gt;"),
              std::string::npos)
        << envio.corpo;
    const std::string recibo = ConteudoDe(envio.resultado, "Recibo");
    EXPECT_TRUE(std::regex_match(recibo, FormatoGuid)) << recibo;
    EXPECT_EQ(CodigoSituacao(envio), "1");
    EXPECT_EQ(ConteudoDe(envio.resultado, "SituacaoProcessamentoDescricao"), "Processado");
    // What arrived is exactly the document that was escaped into pXml.
    EXPECT_EQ(LerArquivoTeste(servico->Arquivos().Caminho(1, "Enviar.xml")), documento);

    // Sending the same document again is not treated as a repeat: it gets a receipt of its own,
    // and the first receipt must still be found by the query below.
    const Troca outroEnvio = Chamar(servico, "Enviar", EnvelopeEnviar(documento));
    EXPECT_NE(ConteudoDe(outroEnvio.resultado, "Recibo"), recibo);

    const Troca consulta = Chamar(servico, "Consultar", EnvelopeConsultar(recibo));
    EXPECT_EQ(consulta.status, 200);
    EXPECT_NE(consulta.corpo.find("<ConsultarResponse xmlns=\"http://tempuri.org/\"><ConsultarResult>"),
              std::string::npos);
    EXPECT_EQ(ConteudoDe(consulta.resultado, "Recibo"), recibo);
    EXPECT_EQ(CodigoSituacao(consulta), "1");

    // A receipt the service never gave is a normal answer with code 2 over HTTP 200, not a SOAP
    // fault, and its message repeats the receipt asked for.
    const Troca desconhecido = Chamar(servico, "Consultar", EnvelopeConsultar("0000-nao-existe"));
    EXPECT_EQ(desconhecido.status, 200);
    EXPECT_EQ(CodigoSituacao(desconhecido), "2");
    EXPECT_EQ(ConteudoDe(desconhecido.resultado, "Mensagem"), "Recibo 0000-nao-existe não encontrado.");

    const auto registros = servico->Registros();
    // Two sendings and two queries make four records, the query for the unknown receipt included.
    // The count is asserted first because the lines below index the list.
    ASSERT_EQ(registros.size(), 4U);
    EXPECT_EQ(registros[0].recibo, recibo);
    EXPECT_EQ(registros[0].situacao, 1);
}

TEST(RecepcaoLocal, AguardarERejeitarMudamSoASituacaoDeUmDocumentoBemAssinado) {
    struct Case {
        const char* caso;
        std::optional<TipoFalha> falha;
        const char* situacao;
        const char* descricao;
        const char* consulta; // the situation a later consultation of the receipt answers
    };
    // Only the waiting row changes between the two calls: it answers 0 when sent and 1 when
    // queried. A rejected document stays at 2.
    const Case casos[] = {
        {"normal", std::nullopt, "1", "Processado", "1"},
        {"aguardar", TipoFalha::Aguardar, "0", "Aguardando processamento", "1"},
        {"rejeitar", TipoFalha::Rejeitar, "2", "Erro", "2"},
    };
    ServicoDeTeste servico;
    const std::string documento = ReducaoZAssinada();
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        if (c.falha) {
            // The behaviour has to be programmed before the request it is meant for. The normal
            // row programs nothing, so it shows the service's own answer.
            servico->Falhas().Programar({*c.falha, 0});
        }
        const Troca envio = Chamar(servico, "Enviar", EnvelopeEnviar(documento));
        ASSERT_EQ(envio.status, 200);
        EXPECT_EQ(CodigoSituacao(envio), c.situacao);
        EXPECT_EQ(ConteudoDe(envio.resultado, "SituacaoProcessamentoDescricao"), c.descricao);
        EXPECT_NE(ConteudoDe(envio.resultado, "Mensagem"), "");
        const std::string recibo = ConteudoDe(envio.resultado, "Recibo");
        EXPECT_TRUE(std::regex_match(recibo, FormatoGuid)) << recibo;
        // The record holds a number and the table holds text, hence the conversion. This must come
        // before the query below, which adds a record of its own and would then be the last one.
        EXPECT_EQ(std::to_string(servico->Registros().back().situacao), c.situacao);

        const Troca consulta = Chamar(servico, "Consultar", EnvelopeConsultar(recibo));
        EXPECT_EQ(CodigoSituacao(consulta), c.consulta);
        EXPECT_EQ(ConteudoDe(consulta.resultado, "Recibo"), recibo);
    }
    const Troca rejeitado = Chamar(servico, "Enviar", EnvelopeEnviar(documento));
    EXPECT_EQ(CodigoSituacao(rejeitado), "1"); // each applies to one request
}

// The result is parsed with libxml2 instead of searched as text, so this test also proves that it
// is well formed and that its fields come in a fixed order.
TEST(RecepcaoLocal, ResultadoEhUmDocumentoXmlComOsQuatroCamposEmOrdem) {
    ServicoDeTeste servico;
    const Troca t = Chamar(servico, "Validar", EnvelopeValidar(ReducaoZAssinada()));
    ASSERT_EQ(t.status, 200);
    // The document is freed by xmlFreeDoc when doc goes out of scope; raiz and the nodes under it
    // belong to it and must not be freed or used after that. XML_PARSE_NONET keeps the parser off
    // the network.
    std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc(xmlReadMemory(t.resultado.data(),
                                                                 static_cast<int>(t.resultado.size()),
                                                                 "r.xml", nullptr, XML_PARSE_NONET),
                                                   xmlFreeDoc);
    ASSERT_NE(doc, nullptr) << t.resultado;
    const xmlNode* raiz = xmlDocGetRootElement(doc.get());
    EXPECT_STREQ(reinterpret_cast<const char*>(raiz->name), "Resposta");
    // xmlGetProp returns a copy that the caller must release with xmlFree, unlike the element name
    // above, which belongs to the document.
    std::unique_ptr<xmlChar, void (*)(void*)> versao(xmlGetProp(raiz, BAD_CAST "Versao"), xmlFree);
    EXPECT_STREQ(reinterpret_cast<const char*>(versao.get()), "1.0");
    std::vector<std::string> nomes;
    // Every child node is listed, not just elements: white space between the fields would appear
    // as nodes named "text" and fail the comparison.
    for (const xmlNode* f = raiz->children; f != nullptr; f = f->next) {
        nomes.emplace_back(reinterpret_cast<const char*>(f->name));
    }
    EXPECT_EQ(nomes, (std::vector<std::string>{"Recibo", "SituacaoProcessamentoCodigo",
                                               "SituacaoProcessamentoDescricao", "Mensagem"}));
    EXPECT_EQ(CodigoSituacao(t), "1");
    // Validating gives no receipt. The list of names above has shown that the element is there, so
    // this is an empty Recibo and not a missing one.
    EXPECT_EQ(ConteudoDe(t.resultado, "Recibo"), "");
}

TEST(RecepcaoLocal, DocumentosRecusadosDaoSituacaoDeErroNaoErroHttp) {
    const std::string assinado = ReducaoZAssinada();
    std::string adulterado = assinado;
    // Seven is the length of "<CRZ>42", so one digit changes and the rest of the signed document
    // stays as it was. If the model document no longer held that value, find would return npos and
    // replace would throw.
    adulterado.replace(adulterado.find("<CRZ>42"), 7, "<CRZ>43");
    std::string semCertificado = assinado;
    const auto inicio = semCertificado.find("<X509Data>");
    // Cuts from the opening tag through the closing one, whose length is 11: with the tags found
    // at 100 and 500, 500 + 11 - 100 = 411 characters go. The rest of the signature stays.
    semCertificado.erase(inicio, semCertificado.find("</X509Data>") + 11 - inicio);
    struct Case {
        const char* caso;
        std::string operacao;
        std::string documento;
        const char* situacao;
    };
    // Each row breaks one thing, from the signed content and the signer down to the XML itself,
    // and every one must end in code 2. The DTD row declares an entity that names a local file.
    const Case casos[] = {
        {"conteúdo alterado após assinar", "Enviar", adulterado, "2"},
        {"conteúdo alterado, validar", "Validar", adulterado, "2"},
        {"assinado por certificado de outra AC", "Enviar",
         AssinarComXmlsec1(LerArquivoTeste(DadoDeTeste("recepcao/reducaoz-modelo.xml")),
                           "cliente-desconhecido.pfx"),
         "2"},
        {"sem o certificado na assinatura", "Enviar", semCertificado, "2"},
        {"sem assinatura", "Enviar", "<ReducaoZ Versao=\"1.0\"><Mensagem/></ReducaoZ>", "2"},
        {"raiz que não é Bloco X", "Enviar", "<Outro><Mensagem/></Outro>", "2"},
        {"XML mal formado", "Enviar", "<ReducaoZ><Mensagem></ReducaoZ>", "2"},
        {"com DTD", "Validar",
         "<!DOCTYPE ReducaoZ [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><ReducaoZ>&x;</ReducaoZ>", "2"},
    };
    ServicoDeTeste servico;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // The envelope has to agree with the operation given to Chamar, which names the SOAPAction
        // and the result element. Any operation other than Enviar gets the validation envelope
        // here.
        const std::string envelope =
            c.operacao == "Enviar" ? EnvelopeEnviar(c.documento) : EnvelopeValidar(c.documento);
        const Troca t = Chamar(servico, c.operacao, envelope);
        EXPECT_EQ(t.status, 200);
        EXPECT_EQ(CodigoSituacao(t), c.situacao) << t.resultado;
        // No receipt is given even when the operation is Enviar. This differs from the programmed
        // rejection in the test above, where a well-signed document gets code 2 together with a
        // receipt.
        EXPECT_EQ(ConteudoDe(t.resultado, "Recibo"), "");
        EXPECT_NE(ConteudoDe(t.resultado, "Mensagem"), "");
    }
}

// Drives HttpCliente directly, because Chamar sends the right headers every time and looks for a
// result that a fault does not carry.
TEST(RecepcaoLocal, PedidoForaDoContratoRecebeFalhaSoap) {
    ServicoDeTeste servico;
    HttpCliente http;
    http.DefinirCertificadoCliente(LerArquivoTeste(Pki("ecnpj.pfx")), "senha-teste");
    http.DefinirArquivoCA(Pki("ca.pem"));
    // text/xml is the SOAP 1.1 media type; the service takes the SOAP 1.2 one, so this request is
    // answered 415 although its SOAPAction is right.
    http.DefinirTipoConteudo("text/xml; charset=utf-8");
    http.AdicionarCabecalho("SOAPAction: \"http://tempuri.org/Consultar\"");
    // Executar returns true for any completed exchange, whatever the HTTP status, so an error
    // status has to be checked on its own.
    ASSERT_TRUE(http.Executar("POST", servico.Url(), EnvelopeConsultar("r")));
    EXPECT_EQ(http.CodigoStatus(), 415);
    EXPECT_NE(http.CorpoResposta().find("<soap:Value>soap:Sender</soap:Value>"), std::string::npos);

    http.ReiniciarRequisicao();
    // The content type is right this time, which leaves the missing SOAPAction as the only reason
    // for the refusal.
    http.DefinirTipoConteudo("application/soap+xml; charset=utf-8");
    ASSERT_TRUE(http.Executar("POST", servico.Url(), EnvelopeConsultar("r")));
    EXPECT_EQ(http.CodigoStatus(), 400); // the reset dropped the SOAPAction header
    EXPECT_NE(http.CorpoResposta().find("SOAPAction"), std::string::npos);

    http.ReiniciarRequisicao();
    // Replaces the last segment of the service's path, so .../a/B.asmx would become
    // .../a/Outro.asmx. The request has no SOAPAction either, yet the answer is 404 and not 400:
    // the path is judged first.
    ASSERT_TRUE(http.Executar("POST", servico.Url().substr(0, servico.Url().rfind('/')) + "/Outro.asmx", ""));
    EXPECT_EQ(http.CodigoStatus(), 404);
}

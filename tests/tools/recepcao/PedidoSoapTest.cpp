/*
 * Checks the strict reading of a SOAP 1.2 request. LerPedidoSoap receives the content type, the
 * SOAPAction, the op of the query and the body; it returns the operation with its parameters
 * already unescaped, or throws PedidoRecusado with an HTTP status and a reason. The helpers build
 * a correct request, and each refusal then spoils a part of it, so that the status and the reason
 * can be tied to that part.
 */
#include "PedidoSoap.h"

#include <gtest/gtest.h>

namespace {

// Both the media type and the charset are required: without the charset the request is refused
// with 415.
const std::string Tipo = "application/soap+xml; charset=utf-8";
// The XML declaration at the start is exactly 38 characters long, and the DTD case cuts it off by
// that number to put its own declaration and DOCTYPE in front. If this text changes, that number
// must change with it.
const std::string Abertura =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap12:Envelope "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body>";
const std::string Fechamento = "</soap12:Body></soap12:Envelope>";

std::string Envelope(const std::string& corpo) {
    return Abertura + corpo + Fechamento;
}

// The quotes are part of the header's value: the same address without them is refused.
std::string Acao(const std::string& op) {
    return "\"http://tempuri.org/" + op + "\"";
}

// The document travels as text inside pXml, so it is escaped once more than usual. Its own "&amp;"
// is written "&amp;amp;" here, and reading the envelope must undo one level only, which gives Doc
// below; undoing two would leave a bare "&" and break the document.
const std::string DocEscapado =
    "&lt;ReducaoZ Versao=&quot;1.0&quot;&gt;&lt;Mensagem&gt;a &amp;amp; b&lt;/Mensagem&gt;"
    "&lt;/ReducaoZ&gt;";
const std::string Doc = "<ReducaoZ Versao=\"1.0\"><Mensagem>a &amp; b</Mensagem></ReducaoZ>";

} // namespace

// Parameters the operation does not have must come back empty or false. The second case leaves out
// op in the query, which is allowed. The two Validar cases swap true and false, so a mix-up of the
// flags would show, and the last one uses a prefix instead of a default namespace: the namespace
// counts, not the way it is written.
TEST(PedidoSoap, AceitaAsTresOperacoes) {
    struct Case {
        std::string op;
        std::string consulta;
        std::string corpo;
        std::string pXml;
        std::string pRecibo;
        bool pafEcf;
        bool ecf;
    };
    const Case casos[] = {
        {"Enviar", "Enviar",
         "<Enviar xmlns=\"http://tempuri.org/\"><pXml>" + DocEscapado + "</pXml></Enviar>", Doc, "", false,
         false},
        {"Enviar", "", "<Enviar xmlns=\"http://tempuri.org/\"><pXml>" + DocEscapado + "</pXml></Enviar>", Doc,
         "", false, false},
        {"Consultar", "Consultar",
         "<Consultar xmlns=\"http://tempuri.org/\"><pRecibo>a&amp;b&lt;c</pRecibo></Consultar>", "", "a&b<c",
         false, false},
        {"Validar", "Validar",
         "<Validar xmlns=\"http://tempuri.org/\"><pXml>" + DocEscapado +
             "</pXml><pValidarPafEcf>true</pValidarPafEcf><pValidarEcf>false</pValidarEcf></Validar>",
         Doc, "", true, false},
        {"Validar", "Validar",
         "<t:Validar xmlns:t=\"http://tempuri.org/\"><t:pXml>" + DocEscapado +
             "</t:pXml><t:pValidarPafEcf>false</t:pValidarPafEcf><t:pValidarEcf>true</t:pValidarEcf></"
             "t:Validar>",
         Doc, "", false, true},
    };
    // The action always matches the operation here; a mismatch belongs to the refusals.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.corpo);
        const PedidoSoap p = LerPedidoSoap(Tipo, Acao(c.op), c.consulta, Envelope(c.corpo));
        EXPECT_EQ(p.operacao, c.op);
        EXPECT_EQ(p.pXml, c.pXml);
        EXPECT_EQ(p.pRecibo, c.pRecibo);
        EXPECT_EQ(p.validarPafEcf, c.pafEcf);
        EXPECT_EQ(p.validarEcf, c.ecf);
    }
}

// A wrong content type gives 415, everything else 400. The reason is compared only in part, enough
// to show which check refused the request.
TEST(PedidoSoap, RecusaPedidosForaDoContrato) {
    const std::string enviar =
        "<Enviar xmlns=\"http://tempuri.org/\"><pXml>" + DocEscapado + "</pXml></Enviar>";
    struct Case {
        const char* caso;
        std::string tipo;
        std::string acao;
        std::string consulta;
        std::string corpo;
        int status;
        std::string motivoContem;
    };
    // The unknown operation carries a matching SOAPAction, so it is the operation that is refused
    // and not the action. The flag "1" is refused although XML Schema accepts it as a boolean:
    // only the words true and false will do. Cutting the envelope at 80 characters ends it inside
    // its opening tag, which makes it malformed. The DTD is refused for being there, since its
    // entity is never used.
    const Case casos[] = {
        {"SOAP 1.1 content type", "text/xml; charset=utf-8", Acao("Enviar"), "", Envelope(enviar), 415,
         "Content-Type"},
        {"sem charset", "application/soap+xml", Acao("Enviar"), "", Envelope(enviar), 415, "Content-Type"},
        {"acao sem aspas", Tipo, "http://tempuri.org/Enviar", "", Envelope(enviar), 400, "SOAPAction"},
        {"acao de outra operacao", Tipo, Acao("Validar"), "", Envelope(enviar), 400, "SOAPAction"},
        {"sem acao", Tipo, "", "", Envelope(enviar), 400, "SOAPAction"},
        {"op diferente", Tipo, Acao("Enviar"), "Consultar", Envelope(enviar), 400, "op=Consultar"},
        {"envelope SOAP 1.1", Tipo, Acao("Enviar"), "",
         "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>" + enviar +
             "</s:Body></s:Envelope>",
         400, "Envelope"},
        {"body fora do namespace", Tipo, Acao("Enviar"), "",
         "<soap12:Envelope xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><Body>" + enviar +
             "</Body></soap12:Envelope>",
         400, "Body"},
        {"operacao sem namespace", Tipo, Acao("Enviar"), "",
         Envelope("<Enviar><pXml>" + DocEscapado + "</pXml></Enviar>"), 400, "operação desconhecida"},
        {"operacao em outro namespace", Tipo, Acao("Enviar"), "",
         Envelope("<Enviar xmlns=\"http://webservices.sef.sc.gov.br/wsDfeSiv/\"><pXml>x</pXml></Enviar>"),
         400, "operação desconhecida"},
        {"operacao desconhecida", Tipo, Acao("Cancelar"), "",
         Envelope("<Cancelar xmlns=\"http://tempuri.org/\"><pXml>x</pXml></Cancelar>"), 400,
         "operação desconhecida"},
        {"pXml sem escapar", Tipo, Acao("Enviar"), "",
         Envelope("<Enviar xmlns=\"http://tempuri.org/\"><pXml>" + Doc + "</pXml></Enviar>"), 400,
         "pXml deve conter texto"},
        {"parametro com outro nome", Tipo, Acao("Enviar"), "",
         Envelope("<Enviar xmlns=\"http://tempuri.org/\"><xml>x</xml></Enviar>"), 400, "pXml"},
        {"parametro a mais", Tipo, Acao("Enviar"), "",
         Envelope("<Enviar xmlns=\"http://tempuri.org/\"><pXml>x</pXml><pXml>y</pXml></Enviar>"), 400,
         "parâmetros inesperados"},
        {"booleano invalido", Tipo, Acao("Validar"), "",
         Envelope("<Validar xmlns=\"http://tempuri.org/\"><pXml>x</pXml><pValidarPafEcf>1</pValidarPafEcf>"
                  "<pValidarEcf>false</pValidarEcf></Validar>"),
         400, "pValidarPafEcf deve ser true ou false"},
        {"duas operacoes", Tipo, Acao("Enviar"), "", Envelope(enviar + enviar), 400,
         "exatamente um elemento"},
        {"DTD no envelope", Tipo, Acao("Enviar"), "",
         "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" +
             Envelope(enviar).substr(38),
         400, "DTD"},
        {"XML mal formado", Tipo, Acao("Enviar"), "", Envelope(enviar).substr(0, 80), 400, "mal formado"},
        {"texto solto no Body", Tipo, Acao("Enviar"), "", Envelope("lixo" + enviar), 400,
         "exatamente um elemento"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        try {
            (void)LerPedidoSoap(c.tipo, c.acao, c.consulta, c.corpo);
            // Reached only if the request was accepted; without it such a case would pass in
            // silence.
            ADD_FAILURE() << "aceitou";
        } catch (const PedidoRecusado& e) {
            // Only PedidoRecusado is caught, so any other exception, such as one from the XML
            // parser, fails the test instead of counting as a refusal.
            EXPECT_EQ(e.status, c.status);
            EXPECT_NE(std::string(e.what()).find(c.motivoContem), std::string::npos) << e.what();
        }
    }
}

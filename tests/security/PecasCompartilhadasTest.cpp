// The pieces both back-ends share: the template, its insertion, the clean-up of a signed
// text, the reference URI, and the holder and CNPJ read from a subject.
#include "ArquivosDeTeste.h"
#include "DUZeDFeException.h"
#include "DUZeDFeSSL.h"
#include "Excecoes.h"
#include "Juizes.h"
#include "PastaTemporaria.h"
#include "Processo.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Opens the shared operations that the back-ends use, for direct checks.
class ContratoAberto : public TDFeSSLClass {
public:
    using TDFeSSLClass::AjustarXmlAssinado;
    using TDFeSSLClass::InserirAssinatura;
    using TDFeSSLClass::TDFeSSLClass;
};

// Written out in full so that spacing, attribute order and the space before each "/>" are compared
// too. DigestValue, SignatureValue and X509Certificate are empty in the template, and an empty
// reference identifier gives URI="" with no "#".
const std::string TemplateSemUriComX509 =
    "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"
    "<SignedInfo>"
    "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />"
    "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\" />"
    "<Reference URI=\"\">"
    "<Transforms>"
    "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\" />"
    "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />"
    "</Transforms>"
    "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\" />"
    "<DigestValue></DigestValue>"
    "</Reference>"
    "</SignedInfo>"
    "<SignatureValue></SignatureValue>"
    "<KeyInfo>"
    "<X509Data><X509Certificate></X509Certificate></X509Data>"
    "</KeyInfo>"
    "</Signature>";

// Differs from the text above in three places: the extra attribute inside the Signature tag, the
// "#" before the identifier, and a KeyInfo that stays, empty, when X509Data is left out.
const std::string TemplateComUriSemX509 =
    "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\" Id=\"Ass1\">"
    "<SignedInfo>"
    "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />"
    "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\" />"
    "<Reference URI=\"#Z42\">"
    "<Transforms>"
    "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\" />"
    "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />"
    "</Transforms>"
    "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\" />"
    "<DigestValue></DigestValue>"
    "</Reference>"
    "</SignedInfo>"
    "<SignatureValue></SignatureValue>"
    "<KeyInfo>"
    "</KeyInfo>"
    "</Signature>";

// The order of the members matters: contrato is built from ssl, so ssl must be declared first.
// Each TEST_F gets a fresh pair.
class PecasCompartilhadas : public ::testing::Test {
protected:
    TDFeSSL ssl;
    ContratoAberto contrato{ssl};
};

} // namespace

TEST_F(PecasCompartilhadas, TemplateByteAByte) {
    EXPECT_EQ(contrato.MontarTemplateAssinatura("", true, ""), TemplateSemUriComX509);
    // The identifier is passed without "#", which the template adds. The attribute text brings its
    // own leading space because it goes in as given, right after the namespace.
    EXPECT_EQ(contrato.MontarTemplateAssinatura("Z42", false, " Id=\"Ass1\""), TemplateComUriSemX509);
}

TEST_F(PecasCompartilhadas, InserirAssinatura) {
    struct Caso {
        std::string xml;
        std::string elemento;
        std::string esperado;
    };
    // The expected texts reuse the template checked byte for byte above, so these cases are about
    // where it goes and which URI it carries. In the second, "<R><R>x</R></R>fim", the inner </R>
    // is passed over, the signature goes before the outer one, and "fim" disappears.
    const Caso casos[] = {
        // Before the last closing tag, whatever followed it dropped.
        {"<R><M>a</M></R>\r\n", "R", "<R><M>a</M>" + TemplateSemUriComX509 + "</R>"},
        {"<R><R>x</R></R>fim", "R", "<R><R>x</R>" + TemplateSemUriComX509 + "</R>"},
        // The first Id= of the document gives the reference.
        {"<R><M Id=\"Z42\">a</M></R>", "R",
         "<R><M Id=\"Z42\">a</M>" + contrato.MontarTemplateAssinatura("Z42", true, "") + "</R>"},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(contrato.InserirAssinatura(caso.xml, true, caso.elemento, ""), caso.esperado) << caso.xml;
    }
    // A missing closing tag is an error that names the tag looked for, and the document is not
    // returned unsigned. An empty document ends in the same message.
    EXPECT_EQ(Mensagem([&] { contrato.InserirAssinatura("<R><M>a</M></R>", true, "ReducaoZ", ""); }),
              "Não encontrei final do elemento: </ReducaoZ>");
    EXPECT_EQ(Mensagem([&] { contrato.InserirAssinatura("", true, "Estoque", ""); }),
              "Não encontrei final do elemento: </Estoque>");
}

TEST_F(PecasCompartilhadas, AjustarXmlAssinado) {
    struct Caso {
        const char* nome;
        std::string entrada;
        std::string esperado;
    };
    // Line breaks go everywhere and leave no space behind, so "a\nb c" becomes "ab c". Spaces go
    // only from the last SignatureValue's opening tag onwards: " A B " becomes "AB", while a="1 2"
    // before it keeps its space. Of several certificates the last in document order stays, here
    // TITULAR, and AC and RAIZ leave together with their tags.
    const Caso casos[] = {
        {"quebras em todo o texto, também dentro de valores",
         "<?xml version=\"1.0\"?>\n<R>\r\n<M>a\nb c</M><SignatureValue>AB\nCD</SignatureValue></R>\n",
         "<?xml version=\"1.0\"?><R><M>ab c</M><SignatureValue>ABCD</SignatureValue></R>"},
        {"espaços somente depois do último SignatureValue",
         "<R a=\"1 2\"><SignatureValue> A B </SignatureValue><KeyInfo> <X509Data> </X509Data></KeyInfo></R>",
         "<R a=\"1 2\"><SignatureValue>AB</SignatureValue><KeyInfo><X509Data></X509Data></KeyInfo></R>"},
        {"vários certificados: só o último fica",
         "<R><SignatureValue>S</SignatureValue><X509Data><X509Certificate>AC</X509Certificate>"
         "<X509Certificate>RAIZ</X509Certificate><X509Certificate>TITULAR</X509Certificate></X509Data></R>",
         "<R><SignatureValue>S</SignatureValue><X509Data><X509Certificate>TITULAR</X509Certificate></"
         "X509Data></R>"},
        {"um certificado: nada muda",
         "<R><SignatureValue>S</SignatureValue><X509Data><X509Certificate>T</X509Certificate></X509Data></R>",
         "<R><SignatureValue>S</SignatureValue><X509Data><X509Certificate>T</X509Certificate></X509Data></"
         "R>"},
        {"sem assinatura: só as quebras saem", "<R>\n<M> a </M>\r\n</R>", "<R><M> a </M></R>"},
    };
    for (const Caso& caso : casos) {
        // Called through the class because the operation is static and needs neither ssl nor
        // contrato.
        EXPECT_EQ(ContratoAberto::AjustarXmlAssinado(caso.entrada), caso.esperado) << caso.nome;
    }
}

TEST(ExtrairURI, TabelaDeCasos) {
    struct Caso {
        const char* nome;
        std::string xml;
        std::string uri;
        std::string erro;
    };
    // The search is for the text Id=, not for a parsed attribute, which is why NfeId="abc" gives
    // abc. The value is whatever lies between the next two double quotes: in Id='a' b="c" the
    // single quotes are skipped and the result is c. In <aId="x"> the match lies within the first
    // five characters and does not count.
    const Caso casos[] = {
        {"sem Id", "<ReducaoZ Versao=\"2.0\"><Mensagem/></ReducaoZ>", "", ""},
        {"Id com aspas duplas", "<R><Mensagem Id=\"Z42\"/><X Id=\"outro\"/></R>", "Z42", ""},
        {"Id nos cinco primeiros caracteres é ignorado", "<aId=\"x\"></a>", "", ""},
        {"atributo que termina em Id também vale", "<R><M NfeId=\"abc\"/></R>", "abc", ""},
        {"aspas simples: entre as próximas duas aspas duplas", "<R><M Id='a' b=\"c\"/></R>", "c", ""},
        {"nenhuma aspa dupla depois", "<R><M Id='abc'/></R>", "",
         "Não encontrei inicio do URI: aspas inicial"},
        {"aspa final ausente", "<R><M Id=\"abc/></R>", "", "Não encontrei inicio do URI: aspas final"},
    };
    for (const Caso& caso : casos) {
        // An empty erro means that the call must return normally, even with an empty URI: a
        // document without Id is valid and gets an empty reference. Only an Id= whose double
        // quotes are missing throws.
        if (caso.erro.empty()) {
            EXPECT_EQ(ExtrairURI(caso.xml), caso.uri) << caso.nome;
        } else {
            EXPECT_EQ(Mensagem([&] { ExtrairURI(caso.xml); }), caso.erro) << caso.nome;
        }
    }
}

TEST(XmlEstaAssinado, TabelaDeCasos) {
    struct Caso {
        std::string xml;
        bool assinado;
    };
    // What counts is "<signature" in any letter case, as the beginning of a tag name, so
    // <signatureValue/> is enough. A prefix such as ds: breaks the match, and so does the word
    // without its "<".
    const Caso casos[] = {
        {"<R><Signature xmlns=\"x\"/></R>", true},
        {"<R><SIGNATURE/></R>", true},
        {"<R><signatureValue/></R>", true},
        {"<R><ds:Signature/></R>", false},
        {"<R>Signature</R>", false},
        {"", false},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(XmlEstaAssinado(caso.xml), caso.assinado) << caso.xml;
    }
}

TEST(Subject, NomeECnpj) {
    struct Caso {
        std::string subject;
        std::string nome;
        std::string cnpj;
    };
    // The name runs from CN= to the next colon or comma, wherever CN stands in the subject, and
    // the CNPJ is read after the colon. In "A:12.345.678/0001-95" the first 14 characters after
    // the colon are "12.345.678/000", whose digits are the expected 12345678000. A subject without
    // CN gives two empty texts and no error.
    const Caso casos[] = {
        {"C=BR, O=ICP-Brasil, CN=EMPRESA TESTE LTDA:12345678000195", "EMPRESA TESTE LTDA", "12345678000195"},
        {"CN=EMPRESA TESTE LTDA:12345678000195, OU=X", "EMPRESA TESTE LTDA", "12345678000195"},
        {"C=BR, CN=FULANO SEM CNPJ, O=ICP-Brasil", "FULANO SEM CNPJ", ""},
        {"C=BR, O=ICP-Brasil, CN=EMPRESA OID LTDA", "EMPRESA OID LTDA", ""},
        {"CN=A:12.345.678/0001-95", "A", "12345678000"},
        {"C=BR, O=Sem nome comum", "", ""},
        {"", "", ""},
    };
    // Both functions read the same subject, so a missing CNPJ is seen not to disturb the name.
    for (const Caso& caso : casos) {
        EXPECT_EQ(ExtrairNomeDoSubject(caso.subject), caso.nome) << caso.subject;
        EXPECT_EQ(ExtrairCnpjDoSubject(caso.subject), caso.cnpj) << caso.subject;
    }
}

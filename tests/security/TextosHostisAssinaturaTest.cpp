// Texts that a careless or hostile sender may produce: line breaks written as character
// references, line breaks inside attribute values, CR LF indentation, and prologs that hold
// "?>" without being an XML declaration. Each signed text is well-formed, carries no line
// break, keeps its prolog exactly once and verifies with the xmlsec1 command line.
#include "ArquivosDeTeste.h"
#include "DUZeDFeSSL.h"
#include "DUZeDFeUtil.h"
#include "Excecoes.h"
#include "Juizes.h"
#include "PastaTemporaria.h"
#include "Processo.h"

#include <gtest/gtest.h>

namespace {

// Swaps the first occurrence of de and throws when it is missing. If a sample file changes, the
// case built on it then stops the test instead of running on an unaltered text and passing for the
// wrong reason.
std::string Trocar(std::string texto, const std::string& de, const std::string& para) {
    const std::size_t p = texto.find(de);
    if (p == std::string::npos) {
        throw std::runtime_error("trecho ausente: " + de);
    }
    return texto.replace(p, de.size(), para);
}

// One input with the two marks its signed form must show. nome only labels the trace of a failure.
struct CasoHostil {
    const char* nome;
    std::string entrada;
    std::string inicioEsperado; // the signed text starts with this
    std::string trechoEsperado; // and holds this exactly once
};

// Builds the inputs by altering the one-line sample, except for the indented case, which comes
// from its own file. The sample starts straight at the root element, so a prolog can be put in
// front of it by plain concatenation.
std::vector<CasoHostil> Casos() {
    const std::string base = LerArquivoTeste(DadoDeTeste("reducaoz-linha-unica.xml"));
    const std::string ie = "<Ie>123456789</Ie>";
    const std::string raiz = "<ReducaoZ Versao=\"2.0\">";
    // The CR LF pairs must go while the indentation spaces stay, hence the two spaces expected
    // between the root tag and <Mensagem> below.
    const std::string indentado =
        NormalizarQuebrasCrLf(LerArquivoTeste(DadoDeTeste("reducaoz-indentado.xml")));
    const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    const std::string estilo = "<?xml-stylesheet type=\"text/xsl\" href=\"reducaoz.xsl\"?>";
    const std::string doctype = "<!DOCTYPE ReducaoZ [<!-- termina em ?> e segue -->]>";
    // The DOCTYPE is not signed; it leaves as libxml2 writes it back, without the comment.
    const std::string doctypeReescrito = "<!DOCTYPE ReducaoZ>";
    // In element text a break is dropped, raw or as a reference: 1234&#10;56789 leaves as
    // 123456789, so ie is found once. In an attribute a raw LF or a CR LF pair becomes one space,
    // by XML's own normalization, while &#10; stays a reference. Breaks between prolog parts
    // vanish. A declaration with an encoding is kept, but the plain one before the DOCTYPE is not
    // expected back. In the last case a single "?>" also proves that no declaration was added.
    return {
        {"LF como referência no texto", Trocar(base, ie, "<Ie>1234&#10;56789</Ie>"), raiz, ie},
        {"CR como referência no texto", Trocar(base, ie, "<Ie>1234&#13;56789</Ie>"), raiz, ie},
        {"CR LF como referências no texto", Trocar(base, ie, "<Ie>&#13;&#10;123456789&#xD;&#xA;</Ie>"), raiz,
         ie},
        {"CR LF cru no texto", Trocar(base, ie, "<Ie>1234\r\n56789</Ie>"), raiz, ie},
        {"LF numa seção CDATA", Trocar(base, ie, "<Ie><![CDATA[1234\n56789]]></Ie>"), raiz,
         "<Ie><![CDATA[123456789]]></Ie>"},
        {"CR LF cru num atributo", Trocar(base, raiz, "<ReducaoZ Versao=\"2.0\" Obs=\"linha1\r\nlinha2\">"),
         "<ReducaoZ Versao=\"2.0\" Obs=\"linha1 linha2\">", ie},
        {"LF cru num atributo", Trocar(base, raiz, "<ReducaoZ Versao=\"2.0\" Obs=\"linha1\nlinha2\">"),
         "<ReducaoZ Versao=\"2.0\" Obs=\"linha1 linha2\">", ie},
        {"LF como referência num atributo", Trocar(base, raiz, "<ReducaoZ Versao=\"2.0\" Obs=\"a&#10;b\">"),
         "<ReducaoZ Versao=\"2.0\" Obs=\"a&#10;b\">", ie},
        {"indentado com CR LF", indentado, raiz + "  <Mensagem>", "      " + ie + "    </Estabelecimento>"},
        {"instrução de estilo no início", estilo + base, estilo + raiz, estilo},
        {"declaração e instrução de estilo", utf8 + "\r\n" + estilo + "\r\n" + base, utf8 + estilo + raiz,
         estilo},
        {"DOCTYPE com comentário que contém ?>", doctype + base, doctypeReescrito + raiz, "<!DOCTYPE"},
        {"declaração simples e DOCTYPE", "<?xml version=\"1.0\"?>\n" + doctype + "\n" + base,
         doctypeReescrito + raiz, "<!DOCTYPE"},
        {"comentário com ?> antes da raiz", "<!-- nota ?> fim -->" + base, "<!-- nota ?> fim -->" + raiz,
         "?>"},
    };
}

} // namespace

// One configured TDFeSSL signs the whole series, so a case also runs after the ones before it have
// used the same object.
TEST(TextosHostis, AssinadosSemQuebrasComPrologoUnicoEVerificadosPeloXmlsec1) {
    TDFeSSL ssl;
    ssl.SetSSLLib(TSSLLib::libOpenSSL);
    ssl.SetArquivoPFX(Pki("ecnpj.pfx"));
    ssl.SetSenha(SenhaPki);
    for (const CasoHostil& caso : Casos()) {
        SCOPED_TRACE(caso.nome);
        const std::string assinado = ssl.Assinar(caso.entrada, "ReducaoZ", "Mensagem");
        // The prefix check catches a prolog that is lost, reordered or preceded by something else;
        // the count below catches one that is written twice.
        EXPECT_TRUE(assinado.starts_with(caso.inicioEsperado)) << assinado.substr(0, 160);
        EXPECT_EQ(Contar(caso.trechoEsperado, assinado), 1) << assinado;
        EXPECT_EQ(assinado.find('\n'), std::string::npos);
        EXPECT_EQ(assinado.find('\r'), std::string::npos);
        // The signature has to be the last child of the root, with nothing after the closing tag,
        // not even a final line break.
        EXPECT_TRUE(assinado.ends_with("</Signature></ReducaoZ>"));

        // An independent program judges the final text, so the digest must have been taken over
        // the content as it stands after the breaks were removed.
        const Resultado xmlsec1 = VerificarComXmlsec1(assinado);
        EXPECT_EQ(xmlsec1.status, 0) << xmlsec1.saida;
    }
}

// When the signed element has an Id, the reference must point to it as #M1, whatever prolog comes
// before the root.
TEST(TextosHostis, ReferenciaAoIdDoElementoAssinadoComOuSemDoctypeProprio) {
    TDFeSSL ssl;
    ssl.SetSSLLib(TSSLLib::libOpenSSL);
    ssl.SetArquivoPFX(Pki("ecnpj.pfx"));
    ssl.SetSenha(SenhaPki);
    const std::string base =
        Trocar(LerArquivoTeste(DadoDeTeste("reducaoz-indentado.xml")), "<Mensagem>", "<Mensagem Id=\"M1\">");
    // The third prolog already declares Id as an ID attribute in its own internal subset, so
    // signing has to cope with a declaration that is there beforehand.
    const std::string prologos[] = {
        "",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n",
        "<!DOCTYPE ReducaoZ [<!ATTLIST Mensagem Id ID #IMPLIED>]>\n",
    };
    for (const std::string& prologo : prologos) {
        SCOPED_TRACE(prologo);
        const std::string assinado = ssl.Assinar(prologo + base, "ReducaoZ", "Mensagem");
        EXPECT_NE(assinado.find("<Reference URI=\"#M1\">"), std::string::npos);
        EXPECT_EQ(assinado.find('\n'), std::string::npos);

        // Declared inside the loop, so the file of one prolog is not mistaken for that of another.
        const PastaTemporaria pasta;
        const std::string arquivo = pasta.Em("assinado.xml");
        GravarArquivoTeste(arquivo, assinado);
        // --id-attr:Id tells xmlsec1 that Id on Mensagem is an ID; without it or a DTD that says
        // so, #M1 would not resolve. The CA file lets it accept the signer's certificate.
        const Resultado xmlsec1 = Executar(
            {"xmlsec1", "--verify", "--id-attr:Id", "Mensagem", "--trusted-pem", Pki("ca.pem"), arquivo});
        EXPECT_EQ(xmlsec1.status, 0) << xmlsec1.saida;
    }
}

// The length runs from the first character through "?>" and leaves out a line break after it: 19
// characters plus 2 give 21 for the short form, and the form with an encoding gives 38 although a
// newline follows. White space must come after "<?xml", a tab included, which tells it from
// <?xml-stylesheet. A leading space, a comment in front or a missing "?>" gives 0.
TEST(TextosHostis, SoUmaDeclaracaoXmlNoInicioContaComoDeclaracao) {
    struct Caso {
        const char* texto;
        std::size_t tamanho;
    };
    const Caso casos[] = {
        {"<?xml version=\"1.0\"?><a/>", 21},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a/>", 38},
        {"<?xml\tversion=\"1.0\"?><a/>", 21},
        {"<?xml-stylesheet href=\"x.xsl\"?><a/>", 0},
        {"<!DOCTYPE a [<!-- ?> -->]><a/>", 0},
        {"<!-- ?> --><?xml version=\"1.0\"?><a/>", 0},
        {" <?xml version=\"1.0\"?><a/>", 0},
        {"<?xml version=\"1.0\"", 0},
        {"<?xml", 0},
        {"", 0},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.texto);
        EXPECT_EQ(TamanhoDaDeclaracaoXml(caso.texto), caso.tamanho);
    }
}

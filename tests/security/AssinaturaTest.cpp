// Signing Bloco X documents with a PFX certificate: the signed text verifies with the xmlsec1
// command line and with ValidarAssinatura, and one changed character makes both fail.
#include "ArquivosDeTeste.h"
#include "DUZeDFeException.h"
#include "DUZeDFeSSL.h"
#include "DUZeDFeUtil.h"
#include "Excecoes.h"
#include "Juizes.h"
#include "PastaTemporaria.h"
#include "Processo.h"

#include <gtest/gtest.h>

namespace {

// Cuts from the first opening Signature tag through the end of its closing tag, so "<a>1<Signature
// x>..</Signature></a>" becomes "<a>1</a>". Text lacking either tag comes back unchanged.
std::string SemAssinatura(const std::string& xml) {
    // The trailing space keeps the search from stopping at longer names such as SignatureValue.
    const std::size_t inicio = xml.find("<Signature ");
    const std::size_t fim = xml.find("</Signature>");
    if (inicio == std::string::npos || fim == std::string::npos) {
        return xml;
    }
    return xml.substr(0, inicio) + xml.substr(fim + std::string("</Signature>").size());
}

class Assinatura : public ::testing::Test {
protected:
    void SetUp() override {
        ssl.SetSSLLib(TSSLLib::libOpenSSL);
        ssl.SetArquivoPFX(Pki("ecnpj.pfx"));
        ssl.SetSenha(SenhaPki);
    }
    TDFeSSL ssl;
};

struct CasoDocumento {
    const char* arquivo;
    const char* raiz;
    const char* declaracao;
    bool crlf; // the file read as lines joined with CR LF, as the monitor reads it
};

// The same documents in one line and indented, with LF or CR LF breaks, and with different XML
// declarations in front. The signer has to bring these forms to a text without line breaks before
// the signature is computed.
const CasoDocumento CasosDocumento[] = {
    {"reducaoz-linha-unica.xml", "ReducaoZ", "", false},
    {"reducaoz-linha-unica.xml", "ReducaoZ", "<?xml version=\"1.0\"?>", false},
    {"reducaoz-linha-unica.xml", "ReducaoZ", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", false},
    {"reducaoz-indentado.xml", "ReducaoZ", "", false},
    {"reducaoz-indentado.xml", "ReducaoZ", "", true},
    {"reducaoz-indentado.xml", "ReducaoZ", "<?xml version=\"1.0\"?>\r\n", true},
    {"reducaoz-indentado.xml", "ReducaoZ", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", false},
    {"estoque-linha-unica.xml", "Estoque", "", false},
    {"estoque-linha-unica.xml", "Estoque", "<?xml version=\"1.0\" encoding=\"utf-8\"?>", false},
    {"estoque-indentado.xml", "Estoque", "", true},
    {"estoque-indentado.xml", "Estoque", "<?xml version=\"1.0\"?>", false},
    {"estoque-indentado.xml", "Estoque", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n",
     true},
};

} // namespace

TEST_F(Assinatura, DocumentosVerificamComXmlsec1EComValidarAssinatura) {
    const std::string certificadoTitular = CorpoDoPem(LerArquivoTeste(Pki("ecnpj.pem")));
    for (const CasoDocumento& caso : CasosDocumento) {
        SCOPED_TRACE(std::string(caso.arquivo) + " [" + caso.declaracao +
                     "] crlf=" + std::to_string(caso.crlf));
        std::string documento = LerArquivoTeste(DadoDeTeste(caso.arquivo));
        if (caso.crlf) {
            documento = NormalizarQuebrasCrLf(documento);
        }
        const std::string entrada = caso.declaracao + documento;
        const std::string assinado = ssl.Assinar(entrada, caso.raiz, "Mensagem");

        // Declaration: none or the bare one in gives none out; any other comes back as it was.
        const std::string decl(caso.declaracao);
        // Keeps the declaration up to and including "?>" and drops a line break after it: in the
        // bare declaration "?>" is found at 19, so 21 characters remain. The test for npos avoids
        // adding 2 to it, which would wrap around to 1.
        const std::string declSemQuebra =
            decl.substr(0, decl.find("?>") == std::string::npos ? 0 : decl.find("?>") + 2);
        if (declSemQuebra.empty() || declSemQuebra == "<?xml version=\"1.0\"?>") {
            // Searching backwards from position 0 can match only at the very start, so this means
            // "begins with". The space after the root name shows that the tag has that exact name
            // and is followed by an attribute.
            EXPECT_EQ(assinado.rfind(std::string("<") + caso.raiz + " ", 0), 0U) << assinado.substr(0, 80);
        } else {
            EXPECT_EQ(assinado.rfind(declSemQuebra + "<" + caso.raiz + " ", 0), 0U) << assinado.substr(0, 80);
        }
        EXPECT_EQ(assinado.find('\n'), std::string::npos);
        EXPECT_EQ(assinado.find('\r'), std::string::npos);
        EXPECT_EQ(assinado.find("DOCTYPE"), std::string::npos);
        // The signature closes the document element; the content is the input without line breaks.
        EXPECT_TRUE(assinado.ends_with(std::string("</Signature></") + caso.raiz + ">"));
        // The expected content is the input with both kinds of line break removed. The comparison
        // is made at the end of the text because a kept declaration may stand in front of it.
        const std::string esperado = RemoverTrecho("\n", RemoverTrecho("\r", documento));
        EXPECT_TRUE(SemAssinatura(assinado).ends_with(Aparar(esperado)));
        // One certificate, equal to the holder's, means that the rest of the chain was not
        // embedded.
        EXPECT_EQ(Contar("<X509Certificate>", assinado), 1);
        EXPECT_EQ(ConteudoEntreTags(assinado, "X509Certificate"), certificadoTitular);

        const Resultado xmlsec1 = VerificarComXmlsec1(assinado);
        EXPECT_EQ(xmlsec1.status, 0) << xmlsec1.saida;
        // Filled beforehand, so the check after validation proves that a success clears the
        // message and does not merely leave it alone.
        std::string mensagem = "lixo";
        EXPECT_TRUE(ssl.SSLClass().ValidarAssinatura(assinado, mensagem, "Mensagem", "", ""));
        EXPECT_EQ(mensagem, "");

        // One character of the signed content changed: both judges refuse it.
        std::string adulterado = assinado;
        const std::size_t ie = adulterado.find("<Ie>123456789</Ie>");
        ASSERT_NE(ie, std::string::npos);
        // The tag "<Ie>" is four characters long, so this is the first digit and 123456789 becomes
        // 923456789. The XML stays well formed, which leaves the signature check as the reason for
        // refusal.
        adulterado[ie + 4] = '9';
        EXPECT_NE(VerificarComXmlsec1(adulterado).status, 0);
        EXPECT_FALSE(ssl.SSLClass().ValidarAssinatura(adulterado, mensagem, "Mensagem", "", ""));
        EXPECT_EQ(mensagem, "Erro: Assinatura é inválida");
    }
}

// Verification, schema validation and digests of the PFX back-end: each reason a check gives,
// and the digests compared with known values and with OpenSSL's own.
#include "ArquivosDeTeste.h"
#include "DUZeDFeException.h"
#include "DUZeDFeSSL.h"
#include "DUZeDFeUtil.h"
#include "Excecoes.h"
#include "Juizes.h"
#include "PastaTemporaria.h"
#include "Processo.h"

#include <arpa/inet.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Replaces the first occurrence. A missing text is recorded as a failure and the input comes back
// unaltered, so the test goes on and can show its other results too.
std::string Substituir(std::string texto, const std::string& de, const std::string& para) {
    const std::size_t p = texto.find(de);
    EXPECT_NE(p, std::string::npos) << de;
    if (p != std::string::npos) {
        texto.replace(p, de.size(), para);
    }
    return texto;
}

// Encodes without line breaks, the form needed inside an X509Certificate element. EVP_EncodeBlock
// writes four characters for each group of three bytes, the last one padded, and then a NUL, hence
// the extra byte. For 4 bytes the room is 4 * 2 + 1 = 9.
std::string Base64(const std::string& bytes) {
    std::string saida(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(saida.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    // The returned count leaves out the NUL, so this cuts it off: 9 becomes 8 in the example
    // above.
    saida.resize(static_cast<std::size_t>(n));
    return saida;
}

// Signs the one-line sample with the libOpenSSL back-end before each test. assinado is the valid
// text that the tests alter to provoke one failure at a time.
class Verificacao : public ::testing::Test {
protected:
    void SetUp() override {
        ssl.SetSSLLib(TSSLLib::libOpenSSL);
        ssl.SetArquivoPFX(Pki("ecnpj.pfx"));
        ssl.SetSenha(SenhaPki);
        assinado =
            ssl.Assinar(LerArquivoTeste(DadoDeTeste("reducaoz-linha-unica.xml")), "ReducaoZ", "Mensagem");
    }
    TDFeSSL ssl;
    std::string assinado;
};

} // namespace

// Starts from one good signature and spoils it in a different way for each row, to pin down which
// message each kind of damage gives.
TEST_F(Verificacao, MotivosDeValidarAssinatura) {
    const PastaTemporaria pasta;
    // A certificate whose key xmlsec cannot use (Ed25519): the store takes it, the key does not load.
    const Resultado ed =
        Executar({"openssl", "req", "-x509", "-newkey", "ed25519", "-nodes", "-subj", "/CN=ed", "-days", "1",
                  "-keyout", pasta.Em("k.pem"), "-out", pasta.Em("c.pem")});
    ASSERT_EQ(ed.status, 0) << ed.saida;
    const Resultado der =
        Executar({"openssl", "x509", "-in", pasta.Em("c.pem"), "-outform", "DER", "-out", pasta.Em("c.der")});
    ASSERT_EQ(der.status, 0) << der.saida;
    // The DER bytes in Base64 can stand in for the content of an X509Certificate element, which is
    // how this key gets into the signed text.
    const std::string certEd = Base64(LerArquivoTeste(pasta.Em("c.der")));
    const std::string certTitular = ConteudoEntreTags(assinado, "X509Certificate");
    // A second signature by the same holder must carry the same certificate text, as the check on
    // certOutro below requires.
    const std::string certOutro = ConteudoEntreTags(
        ssl.Assinar(LerArquivoTeste(DadoDeTeste("reducaoz-linha-unica.xml")), "ReducaoZ", "Mensagem"),
        "X509Certificate");
    // A second holder, whose certificate is well-formed and readable but does not match the key
    // that made the signature.
    TDFeSSL outro;
    outro.SetSSLLib(TSSLLib::libOpenSSL);
    outro.SetArquivoPFX(Pki("ecnpj-oid.pfx"));
    outro.SetSenha(SenhaPki);
    const std::string certOid = ConteudoEntreTags(
        outro.Assinar(LerArquivoTeste(DadoDeTeste("reducaoz-linha-unica.xml")), "ReducaoZ", "Mensagem"),
        "X509Certificate");
    ASSERT_EQ(certOutro, certTitular);
    // If the two certificates were equal, swapping them would change nothing, and the row for
    // another holder would hold a signature that still verifies.
    ASSERT_NE(certOid, certTitular);

    // Cuts from <SignedInfo> up to <KeyInfo>, so SignatureValue, which stands between them, goes
    // as well. The certificate stays and can still be read, which lets the check get as far as the
    // verification itself.
    const std::string semSignedInfo =
        Substituir(assinado,
                   assinado.substr(assinado.find("<SignedInfo>"),
                                   assinado.find("<KeyInfo>") - assinado.find("<SignedInfo>")),
                   "");

    struct Caso {
        const char* nome;
        std::string xml;
        std::string infElement;
        std::string mensagem;
    };
    // Dropping the last character leaves the root's end tag open, so that text does not parse. The
    // signature is looked for among the siblings of infElement: Estabelecimento exists but has
    // none beside it, and ReducaoZ has no parent element. Altered content breaks the digest, while
    // another holder's certificate breaks the signature value; both end in the same message.
    const Caso casos[] = {
        {"sem X509Certificate",
         Substituir(assinado, "<X509Data><X509Certificate>" + certTitular + "</X509Certificate></X509Data>",
                    ""),
         "Mensagem", "Erro: Falha ao ler informação do Certificado no Gerenciador de Chaves"},
        {"certificado ilegível", Substituir(assinado, certTitular, "AAAA"), "Mensagem",
         "Erro: Falha ao ler informação do Certificado no Gerenciador de Chaves"},
        {"texto que não é XML", assinado.substr(0, assinado.size() - 1), "Mensagem",
         "Erro: Falha ao interpretar o XML \"xmlParseDoc\""},
        {"infElement inexistente", assinado, "Inexistente", "Erro: Falha ao localizar o nó de Assinatura"},
        {"assinatura não é irmã do infElement", assinado, "Estabelecimento",
         "Erro: Falha ao localizar o nó de Assinatura"},
        {"infElement é a raiz", assinado, "ReducaoZ", "Erro: Falha ao localizar o nó Raiz"},
        {"chave que o xmlsec não usa", Substituir(assinado, certTitular, certEd), "Mensagem",
         "Erro: Falha ao ler a Chave Publica do Certificado"},
        {"assinatura sem SignedInfo", semSignedInfo, "Mensagem", "Erro: Falha na verificação da Assinatura"},
        {"conteúdo alterado", Substituir(assinado, "<CRZ>412</CRZ>", "<CRZ>413</CRZ>"), "Mensagem",
         "Erro: Assinatura é inválida"},
        {"certificado de outro titular", Substituir(assinado, certTitular, certOid), "Mensagem",
         "Erro: Assinatura é inválida"},
    };
    for (const Caso& caso : casos) {
        // Starts with a leftover text, so a check that fails without setting its reason is
        // noticed.
        std::string mensagem = "anterior";
        EXPECT_FALSE(ssl.SSLClass().ValidarAssinatura(caso.xml, mensagem, caso.infElement, "", ""))
            << caso.nome;
        EXPECT_EQ(mensagem, caso.mensagem) << caso.nome;
    }
    std::string mensagem = "anterior";
    // The last two arguments hold arbitrary text here and must not affect the result. Success has
    // to clear the earlier message.
    EXPECT_TRUE(ssl.SSLClass().ValidarAssinatura(assinado, mensagem, "Mensagem", "qualquer", "qualquer"));
    EXPECT_EQ(mensagem, "");
}

// The document is signed with ecnpj-oid.pfx while the fixture is set up with ecnpj.pfx, so
// verification has to rely on the certificate in the document and not on the configured one.
TEST_F(Verificacao, DocumentoIndentadoAssinadoPorOutroProgramaVerifica) {
    // xmlsec1 signs an indented template as it is, whitespace between elements included. The
    // PFX carries no chain: the check reads the first certificate of the document.
    const PastaTemporaria pasta;
    TDFeSSLClass& contrato = ssl.SSLClass();
    const std::string modelo = contrato.MontarTemplateAssinatura("", true, "");
    // The empty template goes in as the last child of the root, a sibling of Mensagem, which is
    // where ValidarAssinatura looks for it.
    const std::string indentado = Substituir(LerArquivoTeste(DadoDeTeste("reducaoz-indentado.xml")),
                                             "</ReducaoZ>", "  " + modelo + "\n</ReducaoZ>");
    GravarArquivoTeste(pasta.Em("modelo.xml"), indentado);
    // xmlsec1 fills the template with the digest, the signature value and the certificate taken
    // from the PKCS#12 file.
    const Resultado r = Executar({"xmlsec1", "--sign", "--pkcs12", Pki("ecnpj-oid.pfx"), "--pwd", SenhaPki,
                                  "--output", pasta.Em("assinado.xml"), pasta.Em("modelo.xml")});
    ASSERT_EQ(r.status, 0) << r.saida;
    const std::string xml = LerArquivoTeste(pasta.Em("assinado.xml"));
    // Makes sure the indentation survived signing; without it the test would say nothing about
    // white space being part of the digest.
    ASSERT_NE(xml.find("\n  <Mensagem>"), std::string::npos);

    std::string mensagem;
    EXPECT_TRUE(contrato.ValidarAssinatura(xml, mensagem, "Mensagem", "", "")) << mensagem;
    EXPECT_EQ(mensagem, "");
    // Changing one digit inside Mensagem must fail, which shows that the success above did not
    // come from skipping the digest.
    EXPECT_FALSE(
        contrato.ValidarAssinatura(Substituir(xml, "<CRZ>412", "<CRZ>411"), mensagem, "Mensagem", "", ""));
    EXPECT_EQ(mensagem, "Erro: Assinatura é inválida");
}

// With an Id on Mensagem the signature refers to #Msg1 instead of the whole document, and the
// reference must resolve both here and in xmlsec1.
TEST_F(Verificacao, ReferenciaPorIdUsaODTDInterno) {
    const std::string comId = Substituir(LerArquivoTeste(DadoDeTeste("estoque-linha-unica.xml")),
                                         "<Mensagem>", "<Mensagem Id=\"Msg1\">");
    const std::string xml = ssl.Assinar(comId, "Estoque", "Mensagem");
    ASSERT_NE(xml.find("<Reference URI=\"#Msg1\">"), std::string::npos);
    std::string mensagem;
    EXPECT_TRUE(ssl.SSLClass().ValidarAssinatura(xml, mensagem, "Mensagem", "", "")) << mensagem;

    const PastaTemporaria pasta;
    GravarArquivoTeste(pasta.Em("a.xml"), xml);
    // xmlsec1 is told by option which attribute is the ID, so this run does not depend on a DTD to
    // find the element.
    const Resultado r = Executar({"xmlsec1", "--verify", "--id-attr:Id", "Mensagem", "--trusted-pem",
                                  Pki("ca.pem"), pasta.Em("a.xml")});
    EXPECT_EQ(r.status, 0) << r.saida;
    // Only the referenced element is covered: a change outside it still verifies.
    EXPECT_TRUE(ssl.SSLClass().ValidarAssinatura(Substituir(xml, "Versao=\"2.0\"", "Versao=\"2.1\""),
                                                 mensagem, "Mensagem", "", ""));
    // The counterpart of the change above: Ie lies inside Mensagem, so altering its last digit has
    // to break the signature.
    EXPECT_FALSE(ssl.SSLClass().ValidarAssinatura(Substituir(xml, "<Ie>123456789", "<Ie>123456788"), mensagem,
                                                  "Mensagem", "", ""));
}

TEST_F(Verificacao, ValidarContraEsquema) {
    const PastaTemporaria pasta;
    const std::string esquema = DadoDeTeste("esquema-reducaoz-teste.xsd");
    // Three ways for a schema to fail: lixo.xsd is not XML, nao-esquema.xsd is well-formed but has
    // no schema in it, and a third path in the table is never written.
    const std::string lixo = pasta.Em("lixo.xsd");
    const std::string naoEsquema = pasta.Em("nao-esquema.xsd");
    GravarArquivoTeste(lixo, "não é XML");
    GravarArquivoTeste(naoEsquema, "<a/>");
    const std::string doc = LerArquivoTeste(DadoDeTeste("reducaoz-linha-unica.xml"));

    struct Caso {
        const char* nome;
        std::string xml;
        std::string arquivo;
        bool valido;
        std::string mensagem; // a prefix
    };
    // A signed document must validate too, so the schema has to leave room for the Signature
    // element. An unreadable schema file and a readable one that is no schema give different
    // messages, and these also differ in spelling, Erro and Error.
    const Caso casos[] = {
        {"válido", doc, esquema, true, ""},
        {"válido indentado", LerArquivoTeste(DadoDeTeste("reducaoz-indentado.xml")), esquema, true, ""},
        {"assinado", assinado, esquema, true, ""},
        {"elemento fora do esquema", Substituir(doc, "<Ie>123456789</Ie>", "<IE>1</IE>"), esquema, false,
         "1871 - Element 'IE': This element is not expected."},
        {"não é XML", "<ReducaoZ>", esquema, false, "Erro: unable to parse"},
        {"texto vazio", "", esquema, false, "Erro: unable to parse"},
        {"esquema ausente", doc, pasta.Em("nao-existe.xsd"), false,
         "Erro: Schema não pode ser carregado ou está corrompido"},
        {"esquema corrompido", doc, lixo, false, "Erro: Schema não pode ser carregado ou está corrompido"},
        {"XML que não é esquema", doc, naoEsquema, false, "Error: the schema itself is not valid"},
    };
    for (const Caso& caso : casos) {
        std::string mensagem = "anterior";
        EXPECT_EQ(ssl.SSLClass().Validar(caso.xml, caso.arquivo, mensagem), caso.valido) << caso.nome;
        // An empty prefix would match any message, so a row that expects none is compared in full.
        if (caso.mensagem.empty()) {
            EXPECT_EQ(mensagem, "") << caso.nome;
        } else {
            // Only the start is compared, because the rest is detail that follows the parser's or
            // validator's reason.
            EXPECT_EQ(mensagem.substr(0, caso.mensagem.size()), caso.mensagem)
                << caso.nome << ": " << mensagem;
        }
    }
}

// A schema that imports another one by an http URL: the parse never opens a connection (the
// loopback listener below sees none), and the schema without the import is not valid.
TEST_F(Verificacao, EsquemaComImportacaoPelaRedeNaoAbreConexao) {
    // Non-blocking, so that accept further down returns at once when nobody has connected. On a
    // blocking socket the expected outcome would hang the test.
    const int escuta = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(escuta, 0);
    sockaddr_in endereco{};
    // The port stays zero from the initialization, so the system picks a free one at bind.
    // getsockname then reads it back for the URL.
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof(endereco);
    ASSERT_EQ(::bind(escuta, reinterpret_cast<sockaddr*>(&endereco), sizeof(endereco)), 0);
    // Listening begins before the schema is parsed. A connection made meanwhile waits in the queue
    // and is still there for accept to find afterwards.
    ASSERT_EQ(::listen(escuta, 4), 0);
    ASSERT_EQ(::getsockname(escuta, reinterpret_cast<sockaddr*>(&endereco), &tamanho), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(endereco.sin_port)) + "/outro.xsd";

    const PastaTemporaria pasta;
    const std::string esquema = pasta.Em("importa.xsd");
    // Element a refers to o:b, which this file does not define. With the import left out the
    // reference has no target, and that is what makes the schema invalid.
    GravarArquivoTeste(esquema,
                       "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:o=\"urn:outro\">"
                       "<xs:import namespace=\"urn:outro\" schemaLocation=\"" +
                           url +
                           "\"/>"
                           "<xs:element name=\"a\"><xs:complexType><xs:sequence><xs:element ref=\"o:b\"/>"
                           "</xs:sequence></xs:complexType></xs:element></xs:schema>");
    std::string mensagem;
    EXPECT_FALSE(ssl.SSLClass().Validar("<a><b xmlns=\"urn:outro\"/></a>", esquema, mensagem));
    EXPECT_EQ(mensagem, "Error: the schema itself is not valid");
    // Has to come after Validar, since it looks for a connection left behind by the parse. A
    // negative result means that the queue is empty.
    const int conexao = ::accept(escuta, nullptr, nullptr);
    EXPECT_LT(conexao, 0) << "the schema parse connected to " << url;
    if (conexao >= 0) {
        ::close(conexao);
    }
    ::close(escuta);
}

// Compares with fixed values, so an error shared by CalcHash and the linked library would still
// show. The empty inputs check that a stream with no bytes gives the digest of nothing and not an
// empty result.
TEST_F(Verificacao, CalcHashValoresConhecidos) {
    struct Caso {
        TSSLDgst digest;
        std::string dados;
        std::string hex; // empty: the digest is not offered by this OpenSSL
    };
    // MD2's from the test suite of RFC 1319, appendix A.5.
    const Caso casos[] = {
        {TSSLDgst::dgstMD2, "", "8350E5A3E24C153DF2275C9F80692773"},
        {TSSLDgst::dgstMD2, "abc", "DA853B0D3F88D99B30283A69E6DED6BB"},
        {TSSLDgst::dgstMD2, "message digest", "AB4F496BFB2A530B219FF33031FE06B0"},
        {TSSLDgst::dgstMD2,
         "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "D5976F79D83D3A0DC9806C3C66F3EFD8"},
        {TSSLDgst::dgstMD4, "abc", "A448017AAF21D8525FC10AE87AA6729D"},
        {TSSLDgst::dgstMD5, "abc", "900150983CD24FB0D6963F7D28E17F72"},
        {TSSLDgst::dgstRMD160, "abc", "8EB208F7E05D987A9B044A8E98C6B087F15A0BFC"},
        {TSSLDgst::dgstSHA, "abc", ""},
        {TSSLDgst::dgstSHA1, "abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {TSSLDgst::dgstSHA1, "", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
        {TSSLDgst::dgstSHA256, "abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        {TSSLDgst::dgstSHA512, "abc",
         "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A2192992A274FC1A836BA3C23A3FEEBBD454"
         "D44236"
         "43CE80E2A9AC94FA54CA49F"},
    };
    for (const Caso& caso : casos) {
        std::istringstream dados(caso.dados);
        // Were the stream read from where it stands, "abc" under SHA-1 would give DA39A3EE..., the
        // digest of nothing, in place of A9993E36...
        dados.seekg(0, std::ios::end); // CalcHash rewinds
        EXPECT_EQ(BinarioParaHex(ssl.SSLClass().CalcHash(dados, caso.digest, false)), caso.hex)
            << static_cast<int>(caso.digest);
    }
}

// Feeds a long binary stream. Multiplying by 7 and keeping the low byte runs through the 256 byte
// values, zero included, so a text-style read that stops at a NUL would be caught. As 100003 is
// 1562 * 64 + 35, the last SHA-256 block is a partial one.
TEST_F(Verificacao, CalcHashDeFluxoGrandeIgualAoDoOpenSSL) {
    std::string grande;
    for (int i = 0; i < 100003; ++i) {
        grande += static_cast<char>(i * 7);
    }
    std::istringstream dados(grande);
    unsigned char esperado[EVP_MAX_MD_SIZE];
    unsigned int tamanho = 0;
    // The reference digest is taken in a single call over the whole buffer, independently of how
    // CalcHash reads its stream.
    ASSERT_EQ(EVP_Digest(grande.data(), grande.size(), esperado, &tamanho, EVP_sha256(), nullptr), 1);
    // The string is built with an explicit length because a digest may contain zero bytes.
    EXPECT_EQ(ssl.SSLClass().CalcHash(dados, TSSLDgst::dgstSHA256, false),
              std::string(reinterpret_cast<char*>(esperado), tamanho));
}

// Checks the signatures against the holder's certificate through OpenSSL's own verification,
// without going through ValidarAssinatura.
TEST_F(Verificacao, CalcHashComAssinaturaConfereComAChavePublica) {
    const std::string pem = LerArquivoTeste(Pki("ecnpj.pem"));
    // The memory BIO reads straight from pem without copying it, so pem has to outlive it. The
    // smart pointers free the OpenSSL objects even when an assertion leaves the test early.
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    const std::unique_ptr<X509, decltype(&X509_free)> cert(
        PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
    ASSERT_TRUE(cert);
    struct Caso {
        TSSLDgst digest;
        const EVP_MD* md;
    };
    const Caso casos[] = {{TSSLDgst::dgstSHA1, EVP_sha1()}, {TSSLDgst::dgstSHA256, EVP_sha256()}};
    const std::string conteudo = LerArquivoTeste(DadoDeTeste("estoque-indentado.xml"));
    for (const Caso& caso : casos) {
        std::istringstream dados(conteudo);
        const std::string assinatura = ssl.SSLClass().CalcHash(dados, caso.digest, true);
        // Stops here on a wrong size: 256 bytes is what a 2048-bit RSA key produces, and an empty
        // result would mean that nothing was signed.
        ASSERT_EQ(assinatura.size(), 256U);
        const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        // The public key is borrowed from cert and must not be freed here. EVP_DigestVerify then
        // hashes the content itself, so it is given the document and not its digest.
        ASSERT_EQ(EVP_DigestVerifyInit(ctx.get(), nullptr, caso.md, nullptr, X509_get0_pubkey(cert.get())),
                  1);
        EXPECT_EQ(EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(assinatura.data()),
                                   assinatura.size(), reinterpret_cast<const unsigned char*>(conteudo.data()),
                                   conteudo.size()),
                  1);
    }
    // MD2 is a digest only: a signature over it stays empty.
    std::istringstream md2(conteudo);
    // Here the refusal is an empty string, unlike the libCapicom back-end, which raises an
    // exception for the same request.
    EXPECT_EQ(ssl.SSLClass().CalcHash(md2, TSSLDgst::dgstMD2, true), "");
}

// The certificate is needed only when a signature is asked for: without one that call raises the
// loading message, and the same object still computes a plain digest.
TEST(CalcHash, ComAssinaturaSemCertificadoLevantaAMensagemDaCarga) {
    TDFeSSL ssl;
    ssl.SetSSLLib(TSSLLib::libOpenSSL);
    std::istringstream dados("abc");
    EXPECT_EQ(Mensagem([&] { ssl.SSLClass().CalcHash(dados, TSSLDgst::dgstSHA1, true); }),
              "Certificado não informado.\r\nUtilize \"ArquivoPFX\" ou \"DadosPFX\"");
    // A new stream keeps the second check independent of how far the failed call had read the
    // first one.
    std::istringstream semAssinatura("abc");
    EXPECT_EQ(BinarioParaHex(ssl.SSLClass().CalcHash(semAssinatura, TSSLDgst::dgstSHA1, false)),
              "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

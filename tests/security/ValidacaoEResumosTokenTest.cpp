// The store back-end's schema validation (with the parser's and validator's code, line, column
// and reason), its digests (equal to `openssl dgst`) and raw signatures with the key on the
// token (verified by `openssl pkeyutl -verify`).
#include "ArquivosDeTeste.h"
#include "DUZeDFeCapicom.h"
#include "DUZeDFeException.h"
#include "DUZeDFeSSL.h"
#include "DUZeDFeUtil.h"
#include "Excecoes.h"
#include "Juizes.h"
#include "PastaTemporaria.h"
#include "Processo.h"
#include "ServicosXml.h"
#include "TokensDeTeste.h"

#include <gtest/gtest.h>
#include <sstream>
#include <vector>

using namespace apoio;

namespace {

// Drives the libCapicom back-end with a key held in a SoftHSM token. The certificate is picked by
// its serial number, and the password slot carries the token's PIN.
class ValidacaoEResumos : public ::testing::Test {
protected:
    void SetUp() override {
        // The result is dropped: the call is made for its effect, and comes before the module path
        // and the PIN are asked for.
        TokensDeTeste::Instancia();
        ssl.SetSSLLib(TSSLLib::libCapicom);
        ssl.SetModuloPKCS11(TokensDeTeste::ModuloSoftHsm());
        // The serial is read from the PEM of the same certificate, which is why a later test can
        // take the public key from ecnpj.pem to check the token's signatures.
        ssl.SetNumeroSerie(SerieDaPki("ecnpj.pem"));
        ssl.SetSenha(TokensDeTeste::PinA);
    }
    TDFeSSL ssl;
};

// Digests are compared as hexadecimal so that a failed check prints readable text instead of raw
// bytes.
std::string Hex(const std::string& bytes) {
    return BinarioParaHex(bytes);
}

} // namespace

TEST_F(ValidacaoEResumos, ValidarComEsquema) {
    const std::string esquema = DadoDeTeste("esquema-reducaoz-teste.xsd");
    const std::string valido = LerArquivoTeste(DadoDeTeste("reducaoz-indentado.xml"));
    // Filled beforehand, so the check for an empty message proves that a successful validation
    // clears it.
    std::string mensagem = "lixo";
    EXPECT_TRUE(ssl.SSLClass().Validar(valido, esquema, mensagem));
    EXPECT_EQ(mensagem, "");

    EXPECT_FALSE(ssl.SSLClass().Validar("<ReducaoZ Versao=\"2.0\">\n  <Mensagem>\n", esquema, mensagem));
    EXPECT_TRUE(mensagem.starts_with("Não foi possível carregar o arquivo.\r\nErr: ")) << mensagem;
    EXPECT_NE(mensagem.find(", Lin: 3, Pos: "), std::string::npos) << mensagem;

    // The text remains well-formed, so this refusal comes from the schema, and its reason has to
    // name the element at fault.
    const std::string semIe = SubstituirTodos(valido, "<Ie>123456789</Ie>", "<Outro/>");
    EXPECT_FALSE(ssl.SSLClass().Validar(semIe, esquema, mensagem));
    EXPECT_NE(mensagem.find("Outro"), std::string::npos) << mensagem;

    // Without a serial number the call raises an exception instead of returning false, even though
    // this document and schema passed above.
    TDFeSSL semCertificado;
    semCertificado.SetSSLLib(TSSLLib::libCapicom);
    EXPECT_EQ(Mensagem([&] { semCertificado.SSLClass().Validar(valido, esquema, mensagem); }),
              "Número de Série do Certificado Digital não especificado !");
}

// Exercises the two functions directly: LerXml reports through the erro argument, while
// ValidarComXsd returns an optional that holds the error.
TEST(ServicosXml, ErrosTrazemCodigoLinhaColunaEMotivo) {
    ErroXml erro;
    EXPECT_FALSE(LerXml("<a>\n  <b>\n</a>", erro));
    EXPECT_EQ(erro.Codigo, 76); // XML_ERR_TAG_NAME_MISMATCH
    EXPECT_EQ(erro.Linha, 3);
    EXPECT_GT(erro.Coluna, 0);
    EXPECT_NE(erro.Motivo.find("mismatch"), std::string::npos) << erro.Motivo;

    // Reading succeeds here because the swapped element breaks the schema and not the XML syntax.
    const XmlDoc doc = LerXml(SubstituirTodos(LerArquivoTeste(DadoDeTeste("reducaoz-indentado.xml")),
                                              "<Ie>123456789</Ie>", "<Outro/>"),
                              erro);
    ASSERT_TRUE(doc);
    const auto invalido = ValidarComXsd(*doc, DadoDeTeste("esquema-reducaoz-teste.xsd"));
    ASSERT_TRUE(invalido.has_value());
    EXPECT_EQ(invalido->Codigo, 1871); // XML_SCHEMAV_ELEMENT_CONTENT
    // The line is that of <Outro/> in the indented sample, so it depends on that file's layout:
    // adding a line above <Ie> changes it.
    EXPECT_EQ(invalido->Linha, 4);
    EXPECT_NE(invalido->Motivo.find("Outro"), std::string::npos) << invalido->Motivo;

    // A schema that cannot be loaded raises an exception; it is not returned as a validation
    // error.
    EXPECT_EQ(Mensagem([&] { static_cast<void>(ValidarComXsd(*doc, "/nao/existe.xsd")); }),
              "Schema não pode ser carregado: /nao/existe.xsd");
}

TEST_F(ValidacaoEResumos, ResumosIguaisAosDoOpenssl) {
    const PastaTemporaria pasta;
    struct Caso {
        TSSLDgst digest;
        std::vector<std::string> openssl; // the digest's options of openssl dgst
    };
    // OpenSSL 3 keeps MD4 in the legacy provider, and naming a provider stops the default one from
    // loading by itself, so both are named. dgstSHA and dgstSHA1 share -sha1: this back-end must
    // give SHA-1 for either.
    const Caso casos[] = {
        {TSSLDgst::dgstMD4, {"-md4", "-provider", "legacy", "-provider", "default"}},
        {TSSLDgst::dgstMD5, {"-md5"}},
        {TSSLDgst::dgstSHA, {"-sha1"}},
        {TSSLDgst::dgstSHA1, {"-sha1"}},
        {TSSLDgst::dgstSHA256, {"-sha256"}},
        {TSSLDgst::dgstSHA512, {"-sha512"}},
    };
    // Covers an empty input, a short one, a real document and one of 100000 bytes.
    const std::string conteudos[] = {"", "abc", LerArquivoTeste(DadoDeTeste("estoque-indentado.xml")),
                                     std::string(100000, 'x')};
    for (const std::string& conteudo : conteudos) {
        const std::string arquivo = pasta.Em("dados.bin");
        GravarArquivoTeste(arquivo, conteudo);
        for (const Caso& caso : casos) {
            SCOPED_TRACE(caso.openssl.front() + " " + std::to_string(conteudo.size()));
            std::istringstream dados(conteudo);
            const std::string resumo = ssl.SSLClass().CalcHash(dados, caso.digest, false);
            // The parts join into a command such as: openssl dgst -md5 -binary dados.bin. With
            // -binary the output is the bare digest, without a file name or hexadecimal text, so
            // it compares directly with what CalcHash returns.
            std::vector<std::string> dgst{"openssl", "dgst"};
            dgst.insert(dgst.end(), caso.openssl.begin(), caso.openssl.end());
            dgst.insert(dgst.end(), {"-binary", arquivo});
            // Output and error text are kept apart here, so a warning from openssl cannot get
            // mixed into the digest bytes.
            const SaidaDePrograma r = RodarPrograma(dgst);
            EXPECT_EQ(r.status, 0) << r.erro;
            EXPECT_EQ(Hex(resumo), Hex(r.padrao));
        }
    }
    // RIPEMD-160 is refused with an exception in this back-end, whereas the libOpenSSL one
    // computes it.
    std::istringstream dados("abc");
    EXPECT_EQ(Mensagem([&] { ssl.SSLClass().CalcHash(dados, TSSLDgst::dgstRMD160, false); }),
              "Digest dgstRMD160 não suportado em TDFeCapicom");
    // MD2 is a digest only (RFC 1319's "abc"); the token signs nothing over it.
    std::istringstream md2("abc");
    EXPECT_EQ(Hex(ssl.SSLClass().CalcHash(md2, TSSLDgst::dgstMD2, false)),
              "DA853B0D3F88D99B30283A69E6DED6BB");
    // The same digest that worked above has to raise an exception once a signature is asked for;
    // the check stops at the prefix because an error code follows.
    EXPECT_TRUE(Mensagem([&] {
                    ssl.SSLClass().CalcHash(dados, TSSLDgst::dgstMD2, true);
                }).starts_with("CryptCreateHash , erro: $"));
}

// Signs on the token and verifies outside it, with nothing but the public key of the certificate.
TEST_F(ValidacaoEResumos, AssinaturasCruasVerificamComOpensslPkeyutl) {
    const PastaTemporaria pasta;
    const std::string chavePublica = pasta.Em("publica.pem");
    const SaidaDePrograma publica =
        RodarPrograma({"openssl", "x509", "-in", Pki("ecnpj.pem"), "-pubkey", "-noout"});
    ASSERT_EQ(publica.status, 0) << publica.erro;
    GravarArquivoTeste(chavePublica, publica.padrao);
    struct Caso {
        TSSLDgst digest;
        const char* nome;
    };
    const Caso casos[] = {{TSSLDgst::dgstMD5, "md5"},
                          {TSSLDgst::dgstSHA1, "sha1"},
                          {TSSLDgst::dgstSHA256, "sha256"},
                          {TSSLDgst::dgstSHA512, "sha512"}};
    const std::string conteudo = LerArquivoTeste(DadoDeTeste("reducaoz-linha-unica.xml"));
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        std::istringstream dados(conteudo);
        const std::string assinatura = ssl.SSLClass().CalcHash(dados, caso.digest, true);
        // A 2048-bit RSA signature takes 256 bytes whatever the digest.
        EXPECT_EQ(assinatura.size(), 256U);
        // pkeyutl verifies against the digest and not the content, so a second call without
        // signing supplies it, from a stream of its own.
        std::istringstream deNovo(conteudo);
        const std::string resumo = ssl.SSLClass().CalcHash(deNovo, caso.digest, false);
        GravarArquivoTeste(pasta.Em("assinatura.bin"), assinatura);
        GravarArquivoTeste(pasta.Em("resumo.bin"), resumo);
        // The digest option names the algorithm that goes into the signature's padding, so a
        // signature made under the wrong algorithm identifier fails even when the digest bytes
        // match.
        const Resultado r = Executar({"openssl", "pkeyutl", "-verify", "-pubin", "-inkey", chavePublica,
                                      "-sigfile", pasta.Em("assinatura.bin"), "-in", pasta.Em("resumo.bin"),
                                      "-pkeyopt", std::string("digest:") + caso.nome});
        EXPECT_EQ(r.status, 0) << r.saida;
        EXPECT_NE(r.saida.find("Signature Verified Successfully"), std::string::npos) << r.saida;
    }
}

// With a certificate from a PFX file instead of the token, asking for a signature raises an
// exception, but a plain digest still works because it needs no key. The 20 bytes are the size of
// SHA-1.
TEST_F(ValidacaoEResumos, CertificadoDeArquivoForaDoRepositorioNaoAssinaResumo) {
    TDFeSSL arquivo;
    arquivo.SetSSLLib(TSSLLib::libCapicom);
    arquivo.SetModuloPKCS11(TokensDeTeste::ModuloSoftHsm());
    arquivo.SetArquivoPFX(Pki("vence10.pfx"));
    arquivo.SetSenha(SenhaPki);
    std::istringstream dados("abc");
    EXPECT_EQ(Mensagem([&] { arquivo.SSLClass().CalcHash(dados, TSSLDgst::dgstSHA256, true); }),
              "Certificado não pode ser carregado po MS CryptoAPI , erro: $00000000");
    EXPECT_EQ(arquivo.SSLClass().CalcHash(dados, TSSLDgst::dgstSHA1, false).size(), 20U);
}

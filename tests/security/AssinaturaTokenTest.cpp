// Signing with the key on a SoftHSM2 token: the signed Bloco X documents verify with the
// xmlsec1 command line and with ValidarAssinatura, carry only the holder's certificate, and
// one changed character makes both fail. The PIN rules: a wrong PIN reaches the token once,
// an empty password asks the PIN dialog once per token.
#include "ArquivosDeTeste.h"
#include "DUZeDFeCapicom.h"
#include "DUZeDFeException.h"
#include "DUZeDFeSSL.h"
#include "DUZeDFeUtil.h"
#include "DialogosDoRepositorio.h"
#include "Excecoes.h"
#include "Juizes.h"
#include "PastaTemporaria.h"
#include "Processo.h"
#include "TokensDeTeste.h"

#include <gtest/gtest.h>

using namespace apoio;

namespace {

// Selects the certificate by the serial number read from its PEM file, while the key is reached
// through the given PKCS#11 module. The password plays the part of the PIN, and an empty one leads
// to the PIN dialog.
void UsarToken(TDFeSSL& ssl, const std::string& modulo, const std::string& pem, const std::string& senha) {
    ssl.SetSSLLib(TSSLLib::libCapicom);
    ssl.SetModuloPKCS11(modulo);
    ssl.SetNumeroSerie(SerieDaPki(pem));
    ssl.SetSenha(senha);
}

// Stands in for the PIN dialog: it returns a prepared answer and records how often it was asked
// and with what arguments, so that the tests can count the requests.
class PinRoteirizado : public PedidoDePin {
public:
    // Left unset, it acts as a dialog that the user cancelled.
    std::optional<std::string> resposta;
    int pedidos = 0;
    std::string ultimoRotulo;
    std::optional<TentativasDoPin> ultimasTentativas;
    std::optional<std::string> PedirPin(const std::string& rotuloToken, TentativasDoPin tentativas) override {
        ++pedidos;
        ultimoRotulo = rotuloToken;
        ultimasTentativas = tentativas;
        return resposta;
    }
};

class AssinaturaToken : public ::testing::Test {
protected:
    void SetUp() override { TokensDeTeste::Instancia(); }
    // The installed dialog is a pointer to an object local to a test, so it is taken out here
    // before another test could call through it.
    void TearDown() override { InstalarPedidoDePin(nullptr); }
};

struct CasoDocumentoToken {
    const char* arquivo;
    const char* raiz;
    bool crlf;
};
// Each kind of document appears once in a single line and once indented with CR LF breaks.
const CasoDocumentoToken Documentos[] = {
    {"reducaoz-linha-unica.xml", "ReducaoZ", false},
    {"reducaoz-indentado.xml", "ReducaoZ", true},
    {"estoque-linha-unica.xml", "Estoque", false},
    {"estoque-indentado.xml", "Estoque", true},
};

} // namespace

TEST_F(AssinaturaToken, DocumentosVerificamComXmlsec1EComValidarAssinatura) {
    TDFeSSL ssl;
    // The same TDFeSSL signs the whole list, so the later documents also exercise a token that is
    // already in use.
    UsarToken(ssl, TokensDeTeste::ModuloSoftHsm(), "ecnpj.pem", TokensDeTeste::PinA);
    const std::string titular = CorpoDoPem(LerArquivoTeste(Pki("ecnpj.pem")));
    for (const CasoDocumentoToken& caso : Documentos) {
        SCOPED_TRACE(caso.arquivo + std::string(caso.crlf ? " CR LF" : ""));
        std::string documento = LerArquivoTeste(DadoDeTeste(caso.arquivo));
        if (caso.crlf) {
            documento = NormalizarQuebrasCrLf(documento);
        }
        const std::string assinado = ssl.Assinar(documento, caso.raiz, "Mensagem");
        EXPECT_EQ(assinado.find_first_of("\r\n"), std::string::npos);
        EXPECT_TRUE(assinado.ends_with(std::string("</Signature></") + caso.raiz + ">"));
        EXPECT_EQ(Contar("<X509Certificate>", assinado), 1);
        EXPECT_EQ(ConteudoEntreTags(assinado, "X509Certificate"), titular);

        const Resultado xmlsec1 = VerificarComXmlsec1(assinado);
        EXPECT_EQ(xmlsec1.status, 0) << xmlsec1.saida;
        std::string mensagem = "lixo";
        EXPECT_TRUE(ssl.SSLClass().ValidarAssinatura(assinado, mensagem, "Mensagem", "", ""));
        EXPECT_EQ(mensagem, "");

        // One changed character of the signed content.
        std::string alterado = assinado;
        const std::size_t p = alterado.find("<Mensagem");
        ASSERT_NE(p, std::string::npos);
        // The search starts at the end of the opening tag, so digits in its attributes are skipped
        // and the change falls in the content.
        const std::size_t digito = alterado.find_first_of("0123456789", alterado.find('>', p));
        // A 9 becomes 8 and another digit becomes 9, so the character is certain to differ and the
        // length stays the same.
        alterado[digito] = alterado[digito] == '9' ? '8' : '9';
        EXPECT_NE(VerificarComXmlsec1(alterado).status, 0);
        EXPECT_FALSE(ssl.SSLClass().ValidarAssinatura(alterado, mensagem, "Mensagem", "", ""));
    }
}

// Reaches the token through the proxy module with another certificate and PIN, and checks that the
// embedded certificate is the one whose serial was asked for.
TEST_F(AssinaturaToken, PeloProxyDoP11KitComoEmCampo) {
    TDFeSSL ssl;
    UsarToken(ssl, TokensDeTeste::ModuloProxy(), "ecnpj-oid.pem", TokensDeTeste::PinB);
    const std::string assinado =
        ssl.Assinar(LerArquivoTeste(DadoDeTeste("reducaoz-linha-unica.xml")), "ReducaoZ", "Mensagem");
    const Resultado xmlsec1 = VerificarComXmlsec1(assinado);
    EXPECT_EQ(xmlsec1.status, 0) << xmlsec1.saida;
    EXPECT_EQ(ConteudoEntreTags(assinado, "X509Certificate"),
              CorpoDoPem(LerArquivoTeste(Pki("ecnpj-oid.pem"))));
}

TEST_F(AssinaturaToken, ValidarAssinaturaMensagens) {
    TDFeSSL ssl;
    UsarToken(ssl, TokensDeTeste::ModuloSoftHsm(), "ecnpj.pem", TokensDeTeste::PinA);
    const std::string assinado =
        ssl.Assinar(LerArquivoTeste(DadoDeTeste("reducaoz-linha-unica.xml")), "ReducaoZ", "Mensagem");
    const std::size_t inicio = assinado.find("<X509Data>");
    const std::size_t fim = assinado.find("</X509Data>") + std::string("</X509Data>").size();
    // Removes just the X509Data element from a good signature. The rest, KeyInfo included, stays
    // in place, so validation gets as far as reading the key and fails there.
    const std::string semX509 = assinado.substr(0, inicio) + assinado.substr(fim);
    struct Caso {
        const char* nome;
        std::string xml;
        std::string no;
        std::string mensagem;
    };
    const Caso casos[] = {
        {"texto mal formado", "<ReducaoZ><Mensagem>", "", "Não foi possível carregar o arquivo."},
        {"sem assinatura", LerArquivoTeste(DadoDeTeste("reducaoz-linha-unica.xml")), "",
         "Não foi possível carregar ou ler a assinatura (.//ds:Signature)"},
        {"KeyInfo sem X509Data", semX509, "", "Erro ao ler KeyInfo."},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        std::string mensagem;
        // One object serves the three cases, and each must return false with its own message,
        // which tells the user at which stage the validation stopped.
        EXPECT_FALSE(ssl.SSLClass().ValidarAssinatura(caso.xml, mensagem, "Mensagem", caso.no, ""));
        EXPECT_EQ(mensagem, caso.mensagem);
    }
}

// Tokens lock after a few wrong PINs, and the monitor would repeat the same signing cycle after
// cycle. The spy module counts the C_Login calls, which shows what really reached the token.
TEST_F(AssinaturaToken, PinErradoChegaAoTokenUmaSoVezEmCincoCiclos) {
    TDFeSSL ssl;
    UsarToken(ssl, TokensDeTeste::ModuloSpy(), "ecnpj-oid.pem", "0000");
    const std::string documento = LerArquivoTeste(DadoDeTeste("reducaoz-linha-unica.xml"));
    const std::string serie = SerieDaPki("ecnpj-oid.pem");
    for (int ciclo = 1; ciclo <= 5; ++ciclo) {
        SCOPED_TRACE(ciclo);
        // The message has to be the same in the first cycle, when the token refuses the PIN, and
        // in the later ones, when the refusal is answered from memory.
        const std::string mensagem = Mensagem([&] { ssl.Assinar(documento, "ReducaoZ", "Mensagem"); });
        EXPECT_TRUE(mensagem.starts_with("Erro ao ler Chave do certificado: " + serie + "\r\nPIN incorreto."))
            << mensagem;
        // After the failure no certificate may remain loaded, or a later call could take it for
        // one that is ready to sign.
        EXPECT_FALSE(ssl.SSLClass().CertificadoCarregado());
    }
    EXPECT_EQ(TokensDeTeste::Instancia().ChamadasNoSpy("C_Login"), 1);
    EXPECT_EQ(TDFeCapicom::SeriesComPin(), "");

    // A new password is tried again, and once accepted the serial is recorded.
    ssl.SetSenha(TokensDeTeste::PinB);
    EXPECT_EQ(VerificarComXmlsec1(ssl.Assinar(documento, "ReducaoZ", "Mensagem")).status, 0);
    // The count runs on from the first part: one login with the refused PIN and one with the right
    // one.
    EXPECT_EQ(TokensDeTeste::Instancia().ChamadasNoSpy("C_Login"), 2);
    // The list puts a comma after each serial, the last one included, and it was still empty while
    // the PIN was being refused.
    EXPECT_EQ(TDFeCapicom::SeriesComPin(), serie + ",");
}

// The first signature asks for the PIN and the second goes ahead without asking, which leaves the
// count at one request for two signatures.
TEST_F(AssinaturaToken, SenhaVaziaPedePinUmaVezParaDuasAssinaturas) {
    PinRoteirizado pin;
    pin.resposta = TokensDeTeste::PinA;
    InstalarPedidoDePin(&pin);
    TDFeSSL ssl;
    UsarToken(ssl, TokensDeTeste::ModuloSoftHsm(), "ecnpj.pem", "");
    const std::string documento = LerArquivoTeste(DadoDeTeste("estoque-linha-unica.xml"));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(VerificarComXmlsec1(ssl.Assinar(documento, "Estoque", "Mensagem")).status, 0);
    }
    EXPECT_EQ(pin.pedidos, 1);
    EXPECT_EQ(pin.ultimoRotulo, TokensDeTeste::RotuloA);
}

TEST_F(AssinaturaToken, PinCanceladoNaoEPedidoDeNovoAteAConfiguracaoMudar) {
    PinRoteirizado pin;
    // No answer is set, so the dialog behaves as cancelled. The first cycle asks, and the two
    // after it repeat the error without bothering the user again.
    InstalarPedidoDePin(&pin);
    TDFeSSL ssl;
    UsarToken(ssl, TokensDeTeste::ModuloSoftHsm(), "ecnpj.pem", "");
    const std::string documento = LerArquivoTeste(DadoDeTeste("reducaoz-linha-unica.xml"));
    const std::string esperado =
        "Erro ao ler Chave do certificado: " + SerieDaPki("ecnpj.pem") + "\r\nPIN não informado.";
    for (int ciclo = 0; ciclo < 3; ++ciclo) {
        EXPECT_EQ(Mensagem([&] { ssl.Assinar(documento, "ReducaoZ", "Mensagem"); }), esperado);
    }
    EXPECT_EQ(pin.pedidos, 1);

    // The settings change: asked again, and this time answered.
    ssl.SetNumeroSerie("");
    ssl.SetNumeroSerie(SerieDaPki("ecnpj.pem"));
    pin.resposta = TokensDeTeste::PinA;
    EXPECT_EQ(VerificarComXmlsec1(ssl.Assinar(documento, "ReducaoZ", "Mensagem")).status, 0);
    // One cancelled request and one answered request.
    EXPECT_EQ(pin.pedidos, 2);
}

// Even with the token library chosen, a PFX path makes the key come from the file. No serial is
// given, the password is the file's and not a PIN, and nothing is recorded among the serials with
// an accepted PIN.
TEST_F(AssinaturaToken, CertificadoDeArquivoPfxFicaEmMemoria) {
    TDFeSSL ssl;
    ssl.SetSSLLib(TSSLLib::libCapicom);
    ssl.SetModuloPKCS11(TokensDeTeste::ModuloSoftHsm());
    ssl.SetArquivoPFX(Pki("longo.pfx"));
    ssl.SetSenha(SenhaPki);
    const std::string assinado =
        ssl.Assinar(LerArquivoTeste(DadoDeTeste("reducaoz-linha-unica.xml")), "ReducaoZ", "Mensagem");
    EXPECT_EQ(VerificarComXmlsec1(assinado).status, 0);
    EXPECT_FALSE(ssl.SSLClass().CertEmHardware());
    EXPECT_EQ(TDFeCapicom::SeriesComPin(), "");
}

// A token whose next try is its last: the PIN is still tried, from the settings as from the
// dialog (the user typed it), and the dialog says that this try is the last one.
TEST_F(AssinaturaToken, NaUltimaTentativaOPinDigitadoETentadoEODialogoAvisa) {
    // The token has to be marked before the signing below logs in, since that is when the
    // remaining tries are passed to the dialog.
    TokensDeTeste::Instancia().MarcarUltimaTentativa(TokensDeTeste::RotuloC);
    const std::string documento = LerArquivoTeste(DadoDeTeste("reducaoz-linha-unica.xml"));
    {
        TDFeSSL ssl;
        UsarToken(ssl, TokensDeTeste::ModuloSoftHsm(), "longo.pem", "");
        PinRoteirizado pin;
        pin.resposta = TokensDeTeste::PinC;
        InstalarPedidoDePin(&pin);
        const std::string assinado = ssl.Assinar(documento, "ReducaoZ", "Mensagem");
        EXPECT_EQ(pin.pedidos, 1);
        EXPECT_EQ(pin.ultimasTentativas, TentativasDoPin::Ultima);
        EXPECT_EQ(VerificarComXmlsec1(assinado).status, 0);
        // Here pin was declared after ssl and is destroyed first, so it is uninstalled before the
        // block ends and no pointer to it is left behind.
        InstalarPedidoDePin(nullptr);
    }
    struct Caso {
        TentativasDoPin tentativas;
        std::string texto;
    };
    const Caso casos[] = {
        {TentativasDoPin::Varias, "PIN do token Token C:"},
        {TentativasDoPin::Poucas,
         "PIN do token Token C:\nAtenção: o token informa que restam poucas tentativas."},
        {TentativasDoPin::Ultima,
         "PIN do token Token C:\nAtenção: resta só uma tentativa; um PIN errado bloqueia o token."},
    };
    for (const Caso& caso : casos) {
        // Checks the text alone, without a token. With several tries left there is just the
        // prompt, while few tries or a last one add a warning on a second line.
        EXPECT_EQ(TextoDoPedidoDePin(TokensDeTeste::RotuloC, caso.tentativas), caso.texto);
    }
}

TEST_F(AssinaturaToken, NaUltimaTentativaOPinDaConfiguracaoETentado) {
    // Marked again here, so the test does not depend on the state another one left in the token.
    TokensDeTeste::Instancia().MarcarUltimaTentativa(TokensDeTeste::RotuloC);
    TDFeSSL ssl;
    // The PIN comes from the settings and no dialog is installed, so a good signature shows that
    // the last try was made without asking the user.
    UsarToken(ssl, TokensDeTeste::ModuloSoftHsm(), "longo.pem", TokensDeTeste::PinC);
    const std::string assinado =
        ssl.Assinar(LerArquivoTeste(DadoDeTeste("reducaoz-linha-unica.xml")), "ReducaoZ", "Mensagem");
    EXPECT_EQ(VerificarComXmlsec1(assinado).status, 0);
}

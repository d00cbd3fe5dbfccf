// The personal store on SoftHSM2 tokens: what it lists, through p11-kit's proxy as the field
// uses it, with the spare uninitialised slot present; the certificate facts; finding a
// certificate by serial number in the forms people copy it.
#include "ArquivosDeTeste.h"
#include "DUZeDFeCapicom.h"
#include "DUZeDFeException.h"
#include "DUZeDFeSSL.h"
#include "Excecoes.h"
#include "FatosDoCertificado.h"
#include "Juizes.h"
#include "PastaTemporaria.h"
#include "Processo.h"
#include "RepositorioCertificados.h"
#include "TokensDeTeste.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

using namespace apoio;

namespace {

// The serial as `openssl x509 -serial` prints it, without its "serial=".
std::string SerieDoOpenssl(const std::string& pem) {
    return SerieSegundoOpenssl(Pki(pem));
}

class RepositorioToken : public ::testing::Test {
protected:
    void SetUp() override { TokensDeTeste::Instancia(); }
};

} // namespace

// A certificate is in the store when its key is visible under its id, or when its token hides
// private objects until login: before any login, Token A's certificate without a key and Token
// C's card-shaped certificate (a private key only) are listed; once the tokens are logged in,
// the keys show and the certificate without one is gone.
TEST_F(RepositorioToken, PeloProxyListaOsCertificadosComChaveOuDeTokenFechadoSemTravarNoSlotVazio) {
    RepositorioPKCS11 repositorio(TokensDeTeste::ModuloProxy());
    const auto listar = [&] {
        std::vector<CertificadoDoRepositorio> lista = repositorio.Listar();
        std::sort(lista.begin(), lista.end(),
                  [](const auto& a, const auto& b) { return a.Fatos.Subject < b.Fatos.Subject; });
        return lista;
    };

    struct Esperado {
        const char* pem;
        const char* titular;
        const char* cnpj;
        const char* token;
        bool chaveVisivel;
    };
    const auto conferir = [](const std::vector<CertificadoDoRepositorio>& lista,
                             const std::vector<Esperado>& esperados) {
        ASSERT_EQ(lista.size(), esperados.size());
        for (std::size_t i = 0; i < lista.size(); ++i) {
            const auto& c = lista[i];
            const auto& e = esperados[i];
            SCOPED_TRACE(e.pem);
            EXPECT_EQ(ExtrairNomeDoSubject(c.Fatos.Subject), e.titular);
            EXPECT_EQ(c.Fatos.Cnpj, e.cnpj);
            EXPECT_EQ(c.RotuloToken, e.token);
            EXPECT_EQ(c.ChaveVisivel, e.chaveVisivel);
            EXPECT_FALSE(c.SerieToken.empty());
            EXPECT_TRUE(c.EmHardware);
            EXPECT_TRUE(MesmaSerie(c.Fatos.Serie, SerieDoOpenssl(e.pem)));
            EXPECT_EQ(c.Fatos.Serie.find_first_not_of("0123456789ABCDEF"), std::string::npos);
            EXPECT_TRUE(c.Fatos.Subject.starts_with("CN=")) << c.Fatos.Subject;
        }
    };

    const std::vector<CertificadoDoRepositorio> antes = listar();
    conferir(antes, {
                        {"expirado.pem", "EMPRESA EXPIRADA LTDA", "", TokensDeTeste::RotuloB, true},
                        {"longo.pem", "EMPRESA LONGA LTDA", "", TokensDeTeste::RotuloC, false},
                        {"ecnpj-oid.pem", "EMPRESA OID LTDA", "98765432000110", TokensDeTeste::RotuloB, true},
                        {"ecnpj.pem", "EMPRESA TESTE LTDA", "12345678000195", TokensDeTeste::RotuloA, true},
                        {"sem-cnpj.pem", "FULANO SEM CNPJ", "", TokensDeTeste::RotuloA, false},
                    });

    ModuloPKCS11& modulo = repositorio.Modulo();
    for (const auto& c : antes) {
        const std::string pin = c.RotuloToken == TokensDeTeste::RotuloA   ? TokensDeTeste::PinA
                                : c.RotuloToken == TokensDeTeste::RotuloB ? TokensDeTeste::PinB
                                                                          : TokensDeTeste::PinC;
        ASSERT_EQ(modulo.Entrar(c.Token(), c.Der, &pin), ResultadoLogin::Aceito) << c.RotuloToken;
    }
    conferir(listar(),
             {
                 {"expirado.pem", "EMPRESA EXPIRADA LTDA", "", TokensDeTeste::RotuloB, true},
                 {"longo.pem", "EMPRESA LONGA LTDA", "", TokensDeTeste::RotuloC, true},
                 {"ecnpj-oid.pem", "EMPRESA OID LTDA", "98765432000110", TokensDeTeste::RotuloB, true},
                 {"ecnpj.pem", "EMPRESA TESTE LTDA", "12345678000195", TokensDeTeste::RotuloA, true},
             });
}

// The card-shaped token: its certificate loads and signs once the PIN logs it in; a certificate
// listed before login whose key is not there after it is not in the store after all.
TEST_F(RepositorioToken, TokenSemChavePublicaAssinaEChaveAusenteNaoEAchada) {
    {
        TDFeSSL ssl;
        ssl.SetSSLLib(TSSLLib::libCapicom);
        ssl.SetModuloPKCS11(TokensDeTeste::ModuloProxy());
        ssl.SetNumeroSerie(SerieDoOpenssl("longo.pem"));
        ssl.SetSenha(TokensDeTeste::PinC);
        EXPECT_EQ(ssl.SSLClass().CertNomeTitular(), "EMPRESA LONGA LTDA");
        const std::string assinado =
            ssl.Assinar(LerArquivoTeste(DadoDeTeste("reducaoz-linha-unica.xml")), "ReducaoZ", "Mensagem");
        const Resultado r = VerificarComXmlsec1(assinado);
        EXPECT_EQ(r.status, 0) << r.saida;
    }
    struct Caso {
        const char* nome;
        std::string senha;
        std::string mensagem;
    };
    // In this order: once the token is logged in, the certificate is no longer listed at all.
    const Caso casos[] = {
        {"PIN errado", "0000",
         "Erro ao ler Chave do certificado: " + SerieDoOpenssl("sem-cnpj.pem") + "\r\nPIN incorreto."},
        {"o PIN do token", TokensDeTeste::PinA, "Certificado Digital não encontrado!"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        TDFeSSL ssl;
        ssl.SetSSLLib(TSSLLib::libCapicom);
        ssl.SetModuloPKCS11(TokensDeTeste::ModuloSoftHsm());
        ssl.SetNumeroSerie(SerieDoOpenssl("sem-cnpj.pem"));
        ssl.SetSenha(caso.senha);
        EXPECT_EQ(Mensagem([&] { ssl.SSLClass().CarregarCertificado(); }), caso.mensagem);
        EXPECT_FALSE(ssl.SSLClass().CertificadoCarregado());
    }
}

TEST_F(RepositorioToken, FatosDoCertificadoNaFachada) {
    TDFeSSL ssl;
    ssl.SetSSLLib(TSSLLib::libCapicom);
    ssl.SetModuloPKCS11(TokensDeTeste::ModuloSoftHsm());
    ssl.SetNumeroSerie(SerieDoOpenssl("ecnpj.pem"));
    ssl.SetSenha(TokensDeTeste::PinA);
    TDFeSSLClass& c = ssl.SSLClass();
    EXPECT_EQ(c.CertSerie(), SerieDoOpenssl("ecnpj.pem"));
    EXPECT_EQ(c.CertNomeTitular(), "EMPRESA TESTE LTDA");
    EXPECT_EQ(c.CertCnpj(), "12345678000195");
    EXPECT_TRUE(c.CertEmHardware());
    EXPECT_TRUE(c.CertificadoCarregado());
    const DataHora validade = c.CertValidade();
    EXPECT_GT(validade.ano, 2026);
    EXPECT_EQ(TDFeCapicom::SeriesComPin(), c.CertSerie() + ",");
}

TEST_F(RepositorioToken, SerieEmQualquerFormaAchaOMesmoCertificado) {
    const std::string serie = SerieDoOpenssl("ecnpj.pem");
    std::string comDoisPontos;
    for (std::size_t i = 0; i < serie.size(); i += 2) {
        comDoisPontos += (i == 0 ? "" : ":") + serie.substr(i, 2);
    }
    std::string minusculas = "00" + serie;
    std::transform(minusculas.begin(), minusculas.end(), minusculas.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    for (const std::string& forma : {serie, minusculas, comDoisPontos, " 00 " + serie + " "}) {
        SCOPED_TRACE(forma);
        TDFeSSL ssl;
        ssl.SetSSLLib(TSSLLib::libCapicom);
        ssl.SetModuloPKCS11(TokensDeTeste::ModuloSoftHsm());
        ssl.SetNumeroSerie(forma);
        EXPECT_EQ(ssl.SSLClass().CertSerie(), serie);
    }
}

TEST_F(RepositorioToken, MensagensDeCarga) {
    struct Caso {
        const char* nome;
        std::string serie;
        std::string dadosPFX;
        std::string mensagem;
    };
    const Caso casos[] = {
        {"série desconhecida", "0BADC0FFEE", "", "Certificado Digital não encontrado!"},
        {"só DadosPFX", "", "bytes",
         "TDFeCapicom não suporta carga de Certificado por DadosPFX.\r\nUtilize \"NumeroSerie\" ou "
         "\"ArquivoPFX\""},
        {"nada", "", "", "Número de Série do Certificado Digital não especificado !"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        TDFeSSL ssl;
        ssl.SetSSLLib(TSSLLib::libCapicom);
        ssl.SetModuloPKCS11(TokensDeTeste::ModuloSoftHsm());
        ssl.SetNumeroSerie(caso.serie);
        ssl.SetDadosPFX(caso.dadosPFX);
        EXPECT_EQ(Mensagem([&] { ssl.SSLClass().CarregarCertificado(); }), caso.mensagem);
        EXPECT_FALSE(ssl.SSLClass().CertificadoCarregado());
        // A failed load leaves nothing: the next question loads again and fails the same way.
        EXPECT_EQ(Mensagem([&] { static_cast<void>(ssl.SSLClass().CertCnpj()); }), caso.mensagem);
    }
}

TEST_F(RepositorioToken, ModuloInexistenteFalhaComONomeDoModulo) {
    TDFeSSL ssl;
    ssl.SetSSLLib(TSSLLib::libCapicom);
    ssl.SetModuloPKCS11("/nao/existe/modulo.so");
    ssl.SetNumeroSerie("01");
    EXPECT_EQ(Mensagem([&] { ssl.SSLClass().CarregarCertificado(); }),
              "Não foi possível carregar o módulo PKCS#11: /nao/existe/modulo.so");
}

TEST(FatosDoCertificado, CnpjDoOtherNameDecodificaOValor) {
    struct Caso {
        const char* pem;
        const char* cnpj;
    };
    const Caso casos[] = {
        {"ecnpj.pem", "12345678000195"}, {"ecnpj-oid.pem", "98765432000110"}, {"sem-cnpj.pem", ""}};
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.pem);
        const std::string bytes =
            RodarPrograma({"openssl", "x509", "-in", Pki(caso.pem), "-outform", "DER"}).padrao;
        EXPECT_EQ(CnpjDoOtherName(bytes), caso.cnpj);
    }
}

TEST(FatosDoCertificado, SeriesComparadasComoNumeros) {
    struct Caso {
        const char* a;
        const char* b;
        bool igual;
    };
    const Caso casos[] = {
        {"7A11D03C", "7a11d03c", true}, {"007A11", "7A11", true}, {"7a:11:d0", "7A11D0", true},
        {"7A 11 D0", "7A11D0", true},   {"7A11", "7A12", false},  {"", "", false},
        {"1A2B", "91A2B3", false},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(MesmaSerie(caso.a, caso.b), caso.igual) << caso.a << " / " << caso.b;
    }
}

// Serials are unique only per issuer: the impostor shares the e-CNPJ certificate's serial and
// holder, and only its issuer and its fingerprint (checked against openssl's own) tell it apart.
TEST(FatosDoCertificado, EmissorEImpressaoSeparamCertificadosDeMesmaSerie) {
    struct Caso {
        const char* pem;
        const char* emissor;
    };
    const Caso casos[] = {{"ecnpj.pem", "CN=AC Teste Bloco X, O=Bloco X Testes, C=BR"},
                          {"impostor.pem", "CN=AC Desconhecida, O=Bloco X Testes, C=BR"}};
    std::vector<FatosDoCertificado> fatos;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.pem);
        const std::string bytes =
            RodarPrograma({"openssl", "x509", "-in", Pki(caso.pem), "-outform", "DER"}).padrao;
        fatos.push_back(LerFatosDoCertificado(bytes));
        EXPECT_EQ(fatos.back().Emissor, caso.emissor);
        std::string impressao =
            Executar({"openssl", "x509", "-in", Pki(caso.pem), "-noout", "-fingerprint", "-sha256"}).saida;
        impressao = impressao.substr(impressao.find('=') + 1);
        std::erase_if(impressao, [](char c) { return c == ':' || c == '\n'; });
        EXPECT_EQ(fatos.back().Impressao, impressao);
    }
    EXPECT_TRUE(MesmaSerie(fatos[0].Serie, fatos[1].Serie));
    EXPECT_EQ(fatos[0].Subject, fatos[1].Subject);
    EXPECT_NE(fatos[0].Impressao, fatos[1].Impressao);
}

// Some software tokens report one fixed serial for every token they make: a token is its slot,
// its label and its serial together, and any one of the three told apart is another token.
TEST(IdentidadeDoToken, SlotRotuloESerieJuntos) {
    const IdentidadeDoToken base{3, "Token A", "0001"};
    struct Caso {
        IdentidadeDoToken outro;
        bool igual;
    };
    const Caso casos[] = {
        {{3, "Token A", "0001"}, true},
        {{4, "Token A", "0001"}, false},
        {{3, "Token B", "0001"}, false},
        {{3, "Token A", "0002"}, false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.outro.Texto());
        EXPECT_EQ(caso.outro == base, caso.igual);
        EXPECT_EQ(caso.outro.Texto() == base.Texto(), caso.igual);
        EXPECT_EQ(std::set<IdentidadeDoToken>({base, caso.outro}).size(), caso.igual ? 1U : 2U);
    }
    // No label takes the place of another label and serial in the text.
    EXPECT_NE((IdentidadeDoToken{1, "a:b", "c"}.Texto()), (IdentidadeDoToken{1, "a", "b:c"}.Texto()));
}

// On SoftHSM2 through pkcs11-spy: the token that holds the certificate is found by slot, label
// and serial; the same serial under another label or slot is no token, and no C_Login reaches
// the module for it.
TEST_F(RepositorioToken, TokenAchadoPorSlotRotuloESerie) {
    RepositorioPKCS11 repositorio(TokensDeTeste::ModuloSpy());
    const auto lista = repositorio.ComASerie(SerieDoOpenssl("ecnpj.pem"), false);
    ASSERT_EQ(lista.size(), 1U);
    const CertificadoDoRepositorio& c = lista.front();
    ModuloPKCS11& modulo = repositorio.Modulo();
    const std::string pin = TokensDeTeste::PinA;
    const int loginsAntes = TokensDeTeste::Instancia().ChamadasNoSpy("C_Login");
    const IdentidadeDoToken outros[] = {{c.SlotToken, "Token Z", c.SerieToken},
                                        {c.SlotToken + 1000, c.RotuloToken, c.SerieToken},
                                        {c.SlotToken, c.RotuloToken, c.SerieToken + "0"}};
    for (const IdentidadeDoToken& outro : outros) {
        SCOPED_TRACE(outro.Texto());
        EXPECT_FALSE(modulo.Estado(outro).Presente);
        EXPECT_EQ(modulo.Entrar(outro, c.Der, &pin), ResultadoLogin::TokenAusente);
        EXPECT_FALSE(modulo.ChavePrivada(outro, c.IdChave));
    }
    EXPECT_EQ(TokensDeTeste::Instancia().ChamadasNoSpy("C_Login"), loginsAntes);

    const EstadoDoToken estado = modulo.Estado(c.Token());
    EXPECT_TRUE(estado.Presente);
    EXPECT_EQ(estado.Rotulo, TokensDeTeste::RotuloA);
    EXPECT_EQ(modulo.Entrar(c.Token(), c.Der, &pin), ResultadoLogin::Aceito);
    EXPECT_EQ(TokensDeTeste::Instancia().ChamadasNoSpy("C_Login"), loginsAntes + 1);
    EXPECT_TRUE(modulo.ChavePrivada(c.Token(), c.IdChave));
}

// The personal store on SoftHSM2 tokens: what it lists, through p11-kit's proxy as the field
// uses it, with the spare uninitialised slot present; the certificate facts; finding a
// certificate by serial number in the forms people copy it.
#include "Apoio.h"
#include "DUZeDFeCapicom.h"
#include "DUZeDFeException.h"
#include "DUZeDFeSSL.h"
#include "FatosDoCertificado.h"
#include "RepositorioCertificados.h"
#include "TokensDeTeste.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace apoio;

namespace {

// The serial as `openssl x509 -serial` prints it, without its "serial=".
std::string SerieDoOpenssl(const std::string& pem) {
    const Resultado r = Executar("openssl x509 -noout -serial -in '" + Pki(pem) + "'");
    std::string s = r.saida.substr(r.saida.find('=') + 1);
    s.erase(std::remove(s.begin(), s.end(), '\n'), s.end());
    return s;
}

class RepositorioToken : public ::testing::Test {
protected:
    void SetUp() override { TokensDeTeste::Instancia(); }
};

} // namespace

TEST_F(RepositorioToken, PeloProxyListaSoOsCertificadosComChaveSemTravarNoSlotVazio) {
    RepositorioPKCS11 repositorio(TokensDeTeste::ModuloProxy());
    std::vector<CertificadoDoRepositorio> lista = repositorio.Listar();
    std::sort(lista.begin(), lista.end(),
              [](const auto& a, const auto& b) { return a.Fatos.Subject < b.Fatos.Subject; });

    struct Esperado {
        const char* pem;
        const char* titular;
        const char* cnpj;
        const char* token;
    };
    const Esperado esperados[] = {
        {"expirado.pem", "EMPRESA EXPIRADA LTDA", "", TokensDeTeste::RotuloB},
        {"ecnpj-oid.pem", "EMPRESA OID LTDA", "98765432000110", TokensDeTeste::RotuloB},
        {"ecnpj.pem", "EMPRESA TESTE LTDA", "12345678000195", TokensDeTeste::RotuloA},
    };
    ASSERT_EQ(lista.size(), std::size(esperados));
    for (std::size_t i = 0; i < lista.size(); ++i) {
        const auto& c = lista[i];
        const auto& e = esperados[i];
        SCOPED_TRACE(e.pem);
        EXPECT_EQ(ExtrairNomeDoSubject(c.Fatos.Subject), e.titular);
        EXPECT_EQ(c.Fatos.Cnpj, e.cnpj);
        EXPECT_EQ(c.RotuloToken, e.token);
        EXPECT_FALSE(c.SerieToken.empty());
        EXPECT_TRUE(c.EmHardware);
        EXPECT_TRUE(MesmaSerie(c.Fatos.Serie, SerieDoOpenssl(e.pem)));
        EXPECT_EQ(c.Fatos.Serie.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        EXPECT_TRUE(c.Fatos.Subject.starts_with("CN=")) << c.Fatos.Subject;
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
        const Resultado binario =
            Executar("openssl x509 -in '" + Pki(caso.pem) + "' -outform DER | od -An -tx1 -v | tr -d ' \\n'");
        std::string bytes;
        for (std::size_t i = 0; i + 1 < binario.saida.size(); i += 2) {
            bytes += static_cast<char>(std::stoi(binario.saida.substr(i, 2), nullptr, 16));
        }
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

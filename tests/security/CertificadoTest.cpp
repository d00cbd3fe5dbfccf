// Loading the PFX certificate: every message of a failed load, and the facts read from each
// test certificate compared with what the openssl command line prints.
#include "ArquivosDeTeste.h"
#include "DUZeDFeException.h"
#include "DUZeDFeSSL.h"
#include "DUZeDFeUtil.h"
#include "Excecoes.h"
#include "Juizes.h"
#include "PastaTemporaria.h"
#include "Processo.h"
#include "Relogio.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// "2031-12-15 00:00:00Z" as printed with -dateopt iso_8601.
DataHora DataIso(const std::string& texto) {
    // Dropping the punctuation turns 2031-12-15 00:00:00Z into 20311215000000, the compact form
    // read here. The Z goes too, so this step shifts nothing between time zones.
    return LerDataHoraCompacta(SomenteDigitos(texto));
}

// Dates are compared as text so that a failed expectation prints both in readable form. The format
// stops at the seconds, so milliseconds never take part in a comparison.
std::string DataTexto(const DataHora& d) {
    return FormatarDataHoraBr("YYYY-MM-DD hh:nn:ss", d);
}

} // namespace

TEST(Certificado, FatosConferemComOpensslX509) {
    // The pfx is what the library loads and the pem is what the openssl command reads, so both
    // must hold the same certificate. The holder and the CNPJ are literals, not taken from
    // openssl.
    struct Caso {
        const char* pfx;
        const char* pem;
        const char* titular;
        const char* cnpj;
    };
    // An empty cnpj means the load succeeds and CertCnpj answers with an empty string. The expired
    // certificate is expected to load like the others: its end date is only a fact to report.
    const Caso casos[] = {
        {"ecnpj.pfx", "ecnpj.pem", "EMPRESA TESTE LTDA", "12345678000195"},
        {"ecnpj-oid.pfx", "ecnpj-oid.pem", "EMPRESA OID LTDA", "98765432000110"},
        {"sem-cnpj.pfx", "sem-cnpj.pem", "FULANO SEM CNPJ", ""},
        {"expirado.pfx", "expirado.pem", "EMPRESA EXPIRADA LTDA", "11222333000181"},
        {"longo.pfx", "longo.pem", "EMPRESA LONGA LTDA", "44555666000177"},
        // RC2/3DES protection: needs OpenSSL's legacy provider.
        {"legado.pfx", "ecnpj.pem", "EMPRESA TESTE LTDA", "12345678000195"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.pfx);
        TDFeSSL ssl;
        ssl.SetSSLLib(TSSLLib::libOpenSSL);
        ssl.SetArquivoPFX(Pki(caso.pfx));
        ssl.SetSenha(SenhaPki);
        // The back-end must be chosen before this reference is taken, because SSLClass() answers
        // with the object of the current SSLLib. No certificate has been asked for yet at this
        // point.
        TDFeSSLClass& b = ssl.SSLClass();

        const DataHora validade =
            DataIso(CampoSegundoOpenssl(Pki(caso.pem), {"-enddate", "-dateopt", "iso_8601"}, "notAfter="));
        // This is the first question put to the facade, so it is the one that triggers the load.
        EXPECT_EQ(DataTexto(ssl.CertValidade()), DataTexto(validade));
        // With the compat option openssl prints the subject as /C=BR/CN=X. The prefix given here
        // consumes the first slash, and turning the others into ", " gives C=BR, CN=X. A slash
        // inside a value would be replaced as well, so the test certificates must not have one
        // there.
        std::string subject =
            CampoSegundoOpenssl(Pki(caso.pem), {"-subject", "-nameopt", "compat"}, "subject=/");
        EXPECT_EQ(b.CertSubject(), SubstituirTodos(subject, "/", ", "));
        EXPECT_EQ(b.CertSerie(), CampoSegundoOpenssl(Pki(caso.pem), {"-serial"}, "serial="));
        EXPECT_EQ(b.CertNomeTitular(), caso.titular);
        EXPECT_EQ(ssl.CertCnpj(), caso.cnpj);
        EXPECT_TRUE(b.CertificadoCarregado());
        EXPECT_FALSE(b.CertEmHardware());
    }
}

// The two files cover both date encodings of X.509: an end date in 2021 is stored with two year
// digits, one in 2055 with four. Only the first may depend on the clock.
TEST(Certificado, SeculoDoUTCTimeVemDoAnoCorrente) {
    struct Caso {
        const char* pfx;
        const char* validade;
    };
    // In 2126 a two-digit year 21 reads as 2121; a GeneralizedTime keeps its four digits.
    const Caso casos[] = {{"expirado.pfx", "2121-06-30 23:59:59"}, {"longo.pfx", "2055-12-31 23:59:59"}};
    // The clock has to be replaced before the load, which is when the two-digit year gets its
    // century. The replacement outlives the facades, so it must be undone before the test ends.
    Relogio::definir([] { return DataHora{2126, 1, 2, 3, 4, 5, 6}; });
    for (const Caso& caso : casos) {
        TDFeSSL ssl;
        ssl.SetSSLLib(TSSLLib::libOpenSSL);
        ssl.SetArquivoPFX(Pki(caso.pfx));
        ssl.SetSenha(SenhaPki);
        EXPECT_EQ(DataTexto(ssl.CertValidade()), caso.validade) << caso.pfx;
    }
    // An empty function takes the fixed clock away again. The loop uses EXPECT and not ASSERT, so
    // a failed comparison still reaches this line and later tests do not run in 2126.
    Relogio::definir({});
}

// Each of the 8 settings is tried with each of the 5 uses, 40 failed loads in all, so the message
// must depend on the settings and not on the call that needed the certificate.
TEST(Certificado, MensagensDaCarga) {
    const PastaTemporaria pasta;
    const std::string vazio = pasta.Em("vazio.pfx");
    const std::string lixo = pasta.Em("lixo.pfx");
    GravarArquivoTeste(vazio, "");
    GravarArquivoTeste(lixo, "isto não é um PKCS#12");
    // Only the name is made; nothing is written there, so the load meets a missing file.
    const std::string faltando = pasta.Em("nao-existe.pfx");
    // Four cases share this text: a wrong password, an empty one, a file that is not PKCS#12 and
    // bytes that are not PKCS#12.
    const std::string senhaErrada =
        "Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada";

    struct Caso {
        const char* nome;
        // Runs on a new facade, after the back-end is chosen. Some of these functions capture the
        // paths above by reference, so those strings must outlive the loop.
        std::function<void(TDFeSSL&)> configurar;
        std::string mensagem;
    };
    const Caso casos[] = {
        {"nada informado", [](TDFeSSL&) {},
         "Certificado não informado.\r\nUtilize \"ArquivoPFX\" ou \"DadosPFX\""},
        {"só número de série", [](TDFeSSL& s) { s.SetNumeroSerie("7A11D03C5B2E9F4410"); },
         "TDFeSSL não suporta carga de Certificado pelo número de série.\r\nUtilize \"ArquivoPFX\" ou "
         "\"DadosPFX\""},
        {"arquivo ausente sem dados", [&](TDFeSSL& s) { s.SetArquivoPFX(faltando); },
         "Arquivo: " + faltando + " não encontrado, e DadosPFX não informado"},
        {"arquivo vazio", [&](TDFeSSL& s) { s.SetArquivoPFX(vazio); }, "Erro ao Carregar Certificado"},
        {"senha errada",
         [](TDFeSSL& s) {
             s.SetArquivoPFX(Pki("ecnpj.pfx"));
             s.SetSenha("errada");
         },
         senhaErrada},
        {"senha vazia", [](TDFeSSL& s) { s.SetArquivoPFX(Pki("legado.pfx")); }, senhaErrada},
        {"arquivo que não é PKCS#12", [&](TDFeSSL& s) { s.SetArquivoPFX(lixo); }, senhaErrada},
        {"dados que não são PKCS#12", [](TDFeSSL& s) { s.SetDadosPFX("lixo"); }, senhaErrada},
    };
    using Uso = std::function<void(TDFeSSL&)>;
    // Enviar belongs here because the certificate is needed before any connection: were the order
    // reversed, the text would be that of a failed exchange.
    const Uso usos[] = {
        [](TDFeSSL& s) { s.CertCnpj(); },
        [](TDFeSSL& s) { s.CertValidade(); },
        [](TDFeSSL& s) { s.SSLClass().CertSerie(); },
        [](TDFeSSL& s) { s.SSLClass().CarregarCertificado(); },
        [](TDFeSSL& s) { s.Enviar("<e/>", "https://127.0.0.1:1/", "acao"); },
    };
    for (const Caso& caso : casos) {
        for (const Uso& uso : usos) {
            // The facade is built in the inner loop so that every use makes its own first load and
            // inherits nothing from the use before it.
            TDFeSSL ssl;
            ssl.SetSSLLib(TSSLLib::libOpenSSL);
            caso.configurar(ssl);
            EXPECT_EQ(Mensagem([&] { uso(ssl); }), caso.mensagem) << caso.nome;
            // A failed load must not leave the back-end reporting a certificate.
            EXPECT_FALSE(ssl.SSLClass().CertificadoCarregado()) << caso.nome;
        }
    }
}

TEST(Certificado, DepoisDaSenhaCorrigidaCarregaDeNovo) {
    TDFeSSL ssl;
    ssl.SetSSLLib(TSSLLib::libOpenSSL);
    ssl.SetArquivoPFX(Pki("ecnpj.pfx"));
    ssl.SetSenha("errada");
    EXPECT_THROW(ssl.CertCnpj(), EDUZeDFeException);
    // The file's bytes stay in DadosPFX; the back-end holds no certificate.
    EXPECT_EQ(ssl.DadosPFX(), LerArquivoTeste(Pki("ecnpj.pfx")));
    EXPECT_FALSE(ssl.SSLClass().CertificadoCarregado());
    // Changing the password is enough for a new attempt; the path is not given again.
    ssl.SetSenha(SenhaPki);
    EXPECT_EQ(ssl.CertCnpj(), "12345678000195");
}

TEST(Certificado, ArquivoExistenteVenceDadosAnteriores) {
    TDFeSSL ssl;
    ssl.SetSSLLib(TSSLLib::libOpenSSL);
    ssl.SetSenha(SenhaPki);
    ssl.SetArquivoPFX(Pki("ecnpj-oid.pfx"));
    // The order matters: a new path empties DadosPFX, so the bytes must come second for both
    // sources to be set. The CNPJ expected below is that of the file, and loading it replaces
    // these bytes.
    ssl.SetDadosPFX(LerArquivoTeste(Pki("ecnpj.pfx")));
    EXPECT_EQ(ssl.CertCnpj(), "98765432000110");
    EXPECT_EQ(ssl.DadosPFX(), LerArquivoTeste(Pki("ecnpj-oid.pfx")));
}

TEST(Certificado, LiberarEsvaziaOsFatos) {
    TDFeSSL ssl;
    ssl.SetSSLLib(TSSLLib::libOpenSSL);
    ssl.SetArquivoPFX(Pki("ecnpj.pfx"));
    ssl.SetSenha(SenhaPki);
    // ASSERT, because releasing proves nothing unless a certificate was loaded first.
    ASSERT_EQ(ssl.CertCnpj(), "12345678000195");
    ssl.LiberarCertificado();
    EXPECT_FALSE(ssl.SSLClass().CertificadoCarregado());
    // The next question loads again, on demand.
    EXPECT_EQ(ssl.SSLClass().CertNomeTitular(), "EMPRESA TESTE LTDA");
    EXPECT_TRUE(ssl.SSLClass().CertificadoCarregado());
}

// The facade: defaults, back-end choice, setters that release the certificate only on a real
// change, the masked password, and the contract's messages without a back-end.
#include "ArquivosDeTeste.h"
#include "DUZeDFeException.h"
#include "DUZeDFeSSL.h"
#include "Excecoes.h"
#include "Juizes.h"
#include "PastaTemporaria.h"
#include "Processo.h"
#include "Relogio.h"

#include <functional>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// Leaves a facade ready to load. Tests that need the certificate in memory ask for CertCnpj next,
// which loads it.
void ConfigurarPfx(TDFeSSL& ssl) {
    ssl.SetSSLLib(TSSLLib::libOpenSSL);
    ssl.SetArquivoPFX(Pki("ecnpj.pfx"));
    ssl.SetSenha(SenhaPki);
}

// Used on a new facade and again after Limpar, so both states are held to one list. A new setting
// with a default should be added here to be covered in both.
void ExpectPadroes(TDFeSSL& ssl) {
    EXPECT_EQ(ssl.ArquivoPFX(), "");
    EXPECT_EQ(ssl.DadosPFX(), "");
    EXPECT_EQ(ssl.NameSpaceURI(), "");
    EXPECT_EQ(ssl.NumeroSerie(), "");
    EXPECT_EQ(ssl.ProxyHost(), "");
    EXPECT_EQ(ssl.ProxyPass(), "");
    EXPECT_EQ(ssl.ProxyPort(), "");
    EXPECT_EQ(ssl.ProxyUser(), "");
    EXPECT_EQ(ssl.Senha(), "");
    EXPECT_EQ(ssl.SSLLib(), TSSLLib::libNone);
    // Even with no back-end chosen SSLClass() gives a usable object, the base class, so callers
    // need no null test.
    EXPECT_EQ(ssl.SSLClass().NomeDaClasse(), "TDFeSSLClass");
    EXPECT_EQ(ssl.TimeOut(), 5000);
    EXPECT_TRUE(ssl.UseCertificateHTTP());
}

} // namespace

TEST(Fachada, PadroesNaCriacaoEDepoisDeLimpar) {
    TDFeSSL ssl;
    ExpectPadroes(ssl);

    // Every setting changed from here on gets a value other than its default; one left at its
    // default could not show whether Limpar resets it.
    ConfigurarPfx(ssl);
    ssl.SetNameSpaceURI("http://ns");
    ssl.SetProxyHost("proxy");
    ssl.SetProxyPass("p");
    ssl.SetProxyPort("3128");
    ssl.SetProxyUser("u");
    ssl.SetTimeOut(1);
    ssl.SetUseCertificateHTTP(false);
    // The load also fills DadosPFX from the file, so Limpar has bytes and a loaded certificate to
    // clear, not just settings.
    ASSERT_EQ(ssl.CertCnpj(), "12345678000195");
    ssl.Limpar();
    ExpectPadroes(ssl);
}

TEST(Fachada, SSLLibEscolheOBackEnd) {
    struct Caso {
        TSSLLib lib;
        const char* classe;
    };
    const Caso casos[] = {
        {TSSLLib::libOpenSSL, "TDFeOpenSSL"},
        {TSSLLib::libCapicom, "TDFeCapicom"},
        {TSSLLib::libCapicomSoap, "TDFeCapicom"},
        {TSSLLib::libNone, "TDFeSSLClass"},
    };
    // One facade goes through all the rows, so each row also tests leaving the previous back-end,
    // and the last one returns to the base class.
    TDFeSSL ssl;
    for (const Caso& caso : casos) {
        ssl.SetSSLLib(caso.lib);
        EXPECT_EQ(ssl.SSLLib(), caso.lib);
        EXPECT_EQ(ssl.SSLClass().NomeDaClasse(), caso.classe);
    }
}

TEST(Fachada, MesmoSSLLibMantemBackEndECertificado) {
    TDFeSSL ssl;
    ConfigurarPfx(ssl);
    ASSERT_EQ(ssl.CertCnpj(), "12345678000195");
    // The address identifies the object: if it is unchanged after the same SSLLib is set again,
    // the back-end was not rebuilt.
    TDFeSSLClass* antes = &ssl.SSLClass();
    ssl.SetSSLLib(TSSLLib::libOpenSSL);
    EXPECT_EQ(&ssl.SSLClass(), antes);
    EXPECT_TRUE(ssl.SSLClass().CertificadoCarregado());

    // Going to another back-end and back is a real change, even though the final value equals the
    // first, and the loaded certificate does not survive it.
    ssl.SetSSLLib(TSSLLib::libCapicom);
    ssl.SetSSLLib(TSSLLib::libOpenSSL);
    EXPECT_FALSE(ssl.SSLClass().CertificadoCarregado());
}

TEST(Fachada, ArquivoPFXLimpaDadosSoQuandoMuda) {
    TDFeSSL ssl;
    ConfigurarPfx(ssl);
    ASSERT_EQ(ssl.CertCnpj(), "12345678000195"); // reading the file fills DadosPFX
    ASSERT_FALSE(ssl.DadosPFX().empty());

    // The path is the one already set, so neither the bytes nor the loaded certificate may be
    // dropped.
    ssl.SetArquivoPFX(Pki("ecnpj.pfx"));
    EXPECT_FALSE(ssl.DadosPFX().empty());
    EXPECT_TRUE(ssl.SSLClass().CertificadoCarregado());

    // A different path must empty the bytes at once, or those of the old file would remain beside
    // the new name.
    ssl.SetArquivoPFX(Pki("ecnpj-oid.pfx"));
    EXPECT_TRUE(ssl.DadosPFX().empty());
    EXPECT_FALSE(ssl.SSLClass().CertificadoCarregado());
    EXPECT_EQ(ssl.CertCnpj(), "98765432000110");
}

TEST(Fachada, DadosPFXLiberaSoQuandoMuda) {
    TDFeSSL ssl;
    ssl.SetSSLLib(TSSLLib::libOpenSSL);
    ssl.SetSenha(SenhaPki);
    const std::string bytes = LerArquivoTeste(Pki("ecnpj.pfx"));
    ssl.SetDadosPFX(bytes);
    ASSERT_EQ(ssl.CertCnpj(), "12345678000195");
    // Equal bytes are no change, so the certificate stays loaded; the different bytes further down
    // release it.
    ssl.SetDadosPFX(bytes);
    EXPECT_TRUE(ssl.SSLClass().CertificadoCarregado());
    ssl.SetDadosPFX(LerArquivoTeste(Pki("ecnpj-oid.pfx")));
    EXPECT_FALSE(ssl.SSLClass().CertificadoCarregado());
    EXPECT_EQ(ssl.CertCnpj(), "98765432000110");
}

TEST(Fachada, NumeroSerieNormalizadoELiberaQuandoOValorDadoDifere) {
    struct Caso {
        std::string dado;
        std::string guardado;
        // The text given is compared with the stored, normalised serial before it is normalised
        // itself. So 7a11d03c releases the certificate although 7A11D03C is stored before and
        // after. The rows depend on their order, as each starts from the serial left by the row
        // above.
        bool libera;
    };
    // Each step starts with the certificate loaded.
    const Caso casos[] = {
        {" 7a 11 d0 3c ", "7A11D03C", true},
        {"7A11D03C", "7A11D03C", false},
        {"7a11d03c", "7A11D03C", true},
        {"\t00ff\n", "00FF", true},
    };
    TDFeSSL ssl;
    ConfigurarPfx(ssl);
    for (const Caso& caso : casos) {
        // Asking for the CNPJ reloads the certificate released by the previous row. It still comes
        // from the PFX file, whatever serial is set.
        ASSERT_FALSE(ssl.CertCnpj().empty());
        ASSERT_TRUE(ssl.SSLClass().CertificadoCarregado());
        ssl.SetNumeroSerie(caso.dado);
        EXPECT_EQ(ssl.NumeroSerie(), caso.guardado) << caso.dado;
        EXPECT_EQ(ssl.SSLClass().CertificadoCarregado(), !caso.libera) << caso.dado;
    }
}

TEST(Fachada, SenhaMascaradaDevolveOQueFoiDadoELiberaSoNaMudanca) {
    TDFeSSL ssl;
    ConfigurarPfx(ssl);
    ASSERT_FALSE(ssl.CertCnpj().empty());
    // Setting the same password again must count as no change, although it is kept masked.
    ssl.SetSenha(SenhaPki);
    EXPECT_TRUE(ssl.SSLClass().CertificadoCarregado());
    EXPECT_EQ(ssl.Senha(), SenhaPki);

    // The accented password takes 15 bytes in UTF-8, more than the nine characters of the key, so
    // it covers masking beyond the key's length. The empty one must also read back as given and
    // release the certificate.
    const std::string senhas[] = {"outra", "çãõ ÁÉ €", "123456789", "x", ""};
    // The key is the time of day "hhnnsszzz": with 12:34:56.789 a password equal to the key
    // keeps every byte (a byte equal to its key character is left alone).
    Relogio::definir([] { return DataHora{2026, 12, 15, 12, 34, 56, 789}; });
    for (const std::string& senha : senhas) {
        // The working password comes back in every round, because the release checked below needs
        // a loaded certificate to start from.
        ssl.SetSenha(SenhaPki);
        ASSERT_EQ(ssl.CertCnpj(), "12345678000195");
        ssl.SetSenha(senha);
        EXPECT_EQ(ssl.Senha(), senha);
        EXPECT_FALSE(ssl.SSLClass().CertificadoCarregado());
    }
    Relogio::definir({});
}

TEST(Fachada, DeclaracaoXml) {
    struct Caso {
        std::string entrada;
        // A declaration with only a version is dropped, so the output starts at the root tag; one
        // that has encoding or standalone is kept as written, quotes included.
        std::string saidaComeca;
    };
    const std::string doc = "<ReducaoZ Versao=\"2.0\"><Mensagem><Ie>1</Ie></Mensagem></ReducaoZ>";
    const Caso casos[] = {
        {"", "<ReducaoZ "},
        {"<?xml version=\"1.0\"?>", "<ReducaoZ "},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ReducaoZ "},
        {"<?xml version='1.0' encoding='utf-8'?>", "<?xml version='1.0' encoding='utf-8'?><ReducaoZ "},
        {"<?xml version=\"1.0\" standalone=\"yes\"?>",
         "<?xml version=\"1.0\" standalone=\"yes\"?><ReducaoZ "},
    };
    TDFeSSL ssl;
    ConfigurarPfx(ssl);
    for (const Caso& caso : casos) {
        const std::string assinado = ssl.Assinar(caso.entrada + doc, "ReducaoZ", "Mensagem");
        EXPECT_EQ(assinado.substr(0, caso.saidaComeca.size()), caso.saidaComeca) << caso.entrada;
        // The search starts at position 1 to skip a declaration at the very start, so any match is
        // a second one or one out of place.
        EXPECT_EQ(assinado.find("<?xml", 1), std::string::npos) << assinado;
        EXPECT_EQ(VerificarComXmlsec1(assinado).status, 0) << caso.entrada;
    }
}

TEST(Fachada, MensagensDoContratoSemBackEnd) {
    struct Caso {
        TSSLLib lib;
        std::string classe;
    };
    const Caso casos[] = {{TSSLLib::libNone, "TDFeSSLClass"}};
    for (const Caso& caso : casos) {
        TDFeSSL ssl;
        ssl.SetSSLLib(caso.lib);
        // The text put here beforehand shows that Validar empties the output message even though
        // it then throws.
        std::string msg = "anterior";
        std::istringstream dados("abc");
        EXPECT_EQ(Mensagem([&] { ssl.Assinar("<R/>", "R", "M"); }),
                  caso.classe + ".Assinar, não implementado");
        EXPECT_EQ(Mensagem([&] { ssl.Enviar("<e/>", "https://x", "a"); }),
                  caso.classe + ".Enviar não implementado");
        EXPECT_EQ(Mensagem([&] { ssl.SSLClass().Validar("<R/>", "x.xsd", msg); }),
                  "\"Validar\" não suportado em: " + caso.classe);
        EXPECT_EQ(msg, "");
        msg = "anterior";
        EXPECT_EQ(Mensagem([&] { ssl.SSLClass().ValidarAssinatura("<R/>", msg, "M", "", ""); }),
                  "\"ValidarAssinatura\" não suportado em: " + caso.classe);
        EXPECT_EQ(msg, "");
        EXPECT_EQ(Mensagem([&] { ssl.SSLClass().CalcHash(dados, TSSLDgst::dgstSHA1, false); }),
                  "\"CalcHash\" não suportado em: " + caso.classe);
        EXPECT_EQ(Mensagem([&] { ssl.SelecionarCertificado(); }),
                  "\"SelecionarCertificado\" não suportado em: " + caso.classe);
        // The questions about the certificate do not throw without a back-end: they give an empty
        // date, empty strings or false.
        EXPECT_TRUE(ssl.CertValidade().vazia());
        EXPECT_EQ(ssl.CertCnpj(), "");
        EXPECT_EQ(ssl.SSLClass().CertSerie(), "");
        EXPECT_EQ(ssl.SSLClass().CertSubject(), "");
        EXPECT_EQ(ssl.SSLClass().CertNomeTitular(), "");
        EXPECT_FALSE(ssl.SSLClass().CertEmHardware());
        EXPECT_EQ(ssl.CodigoHTTP(), 0);
        EXPECT_EQ(ssl.CodigoErroInterno(), 0);
        // Loading and releasing are accepted and do nothing here. They are called outside
        // Mensagem, so an exception from either would fail the test.
        ssl.SSLClass().CarregarCertificado();
        ssl.LiberarCertificado();
        EXPECT_FALSE(ssl.SSLClass().CertificadoCarregado());
    }

    // A real back-end can lack an operation too, and the message then carries its own class name.
    TDFeSSL ssl;
    ssl.SetSSLLib(TSSLLib::libOpenSSL);
    EXPECT_EQ(Mensagem([&] { ssl.SelecionarCertificado(); }),
              "\"SelecionarCertificado\" não suportado em: TDFeOpenSSL");
}

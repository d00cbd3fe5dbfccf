// The start of the signature libraries: each step's failure message, a retry after a failure,
// and a shut-down followed by a fresh start.
#include "ArquivosDeTeste.h"
#include "DUZeDFeException.h"
#include "DUZeDFeSSL.h"
#include "Excecoes.h"
#include "Juizes.h"
#include "PastaTemporaria.h"
#include "Processo.h"
#include "XmlSecBiblioteca.h"

#include <gtest/gtest.h>

// Each case stops the libraries, makes one step of the next start fail, and then signs twice with
// the same TDFeSSL: the first call must throw that step's message, the second must succeed.
TEST(PartidaXmlSec, MensagemDeCadaPassoERecomecoLimpo) {
    struct Caso {
        int passo;
        std::string mensagem;
    };
    const Caso casos[] = {
        {3, "Error: xmlsec initialization failed."},
        {4, "Error: loaded xmlsec library version is not compatible."},
        {5, "Error: unable to load default xmlsec-crypto library. Make sure\nthat you have it installed and "
            "check shared "
            "libraries path\n(LD_LIBRARY_PATH) environment variable."},
        {6, "Error: crypto initialization failed."},
        {7, "Error: xmlsec-crypto initialization failed."},
    };
    TDFeSSL ssl;
    ssl.SetSSLLib(TSSLLib::libOpenSSL);
    ssl.SetArquivoPFX(Pki("ecnpj.pfx"));
    ssl.SetSenha(SenhaPki);
    const std::string doc = LerArquivoTeste(DadoDeTeste("reducaoz-linha-unica.xml"));

    for (const Caso& caso : casos) {
        // The previous case ends with the libraries running, and a failure set for the start would
        // go unnoticed if no start took place.
        EncerrarXmlSec();
        ASSERT_FALSE(XmlSecIniciado());
        SimularFalhaNaPartidaDoXmlSec(caso.passo);
        try {
            ssl.Assinar(doc, "ReducaoZ", "Mensagem");
            ADD_FAILURE() << "passo " << caso.passo << " não falhou";
        } catch (const EDUZeDFeException& e) {
            EXPECT_EQ(std::string(e.what()), caso.mensagem);
        }
        EXPECT_FALSE(XmlSecIniciado());
        // A failure leaves the libraries stopped; the next operation starts them again.
        std::string mensagem;
        // Nothing cancels the simulated failure before this call, so the test also relies on it
        // affecting a single start.
        EXPECT_TRUE(ssl.SSLClass().ValidarAssinatura(ssl.Assinar(doc, "ReducaoZ", "Mensagem"), mensagem,
                                                     "Mensagem", "", ""))
            << mensagem;
        EXPECT_TRUE(XmlSecIniciado());
    }
}

TEST(PartidaXmlSec, ValidacoesTambemPartemEFalhamComAMensagem) {
    TDFeSSL ssl;
    ssl.SetSSLLib(TSSLLib::libOpenSSL);
    EncerrarXmlSec();
    SimularFalhaNaPartidaDoXmlSec(7);
    std::string mensagem;
    EXPECT_THROW(ssl.SSLClass().Validar("<a/>", DadoDeTeste("esquema-reducaoz-teste.xsd"), mensagem),
                 EDUZeDFeException);
    // No shut-down comes before this second simulated failure: the failed start above must already
    // have left the libraries stopped.
    SimularFalhaNaPartidaDoXmlSec(3);
    EXPECT_THROW(ssl.SSLClass().ValidarAssinatura("<a/>", mensagem, "a", "", ""), EDUZeDFeException);
    // The start now succeeds, and a document the schema rejects gives false instead of an
    // exception, which is kept for libraries that fail to start.
    EXPECT_FALSE(ssl.SSLClass().Validar("<a/>", DadoDeTeste("esquema-reducaoz-teste.xsd"), mensagem));
    EXPECT_TRUE(XmlSecIniciado());
}

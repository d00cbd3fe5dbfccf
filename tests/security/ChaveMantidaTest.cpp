// The signing key is decoded once and kept; every change of certificate file, certificate bytes,
// password, serial or back-end makes the next signing decode it again, so a signature always
// carries the certificate the settings name at that moment.
#include "ArquivosDeTeste.h"
#include "DUZeDFeSSL.h"
#include "DUZeDFeUtil.h"
#include "Excecoes.h"
#include "Juizes.h"
#include "PastaTemporaria.h"
#include "Processo.h"

#include <gtest/gtest.h>

TEST(ChaveMantida, RefeitaQuandoArquivoDadosSenhaSerieOuBackEndMudam) {
    const std::string documento = LerArquivoTeste(DadoDeTeste("reducaoz-linha-unica.xml"));
    const std::string pfxTeste = Pki("ecnpj.pfx");
    const std::string pfxFixo = DadoDeTeste("assinatura-fixa/titular.pfx");
    const std::string certTeste = CorpoDoPem(LerArquivoTeste(Pki("ecnpj.pem")));
    const std::string certFixo = CorpoDoPem(LerArquivoTeste(DadoDeTeste("assinatura-fixa/titular.pem")));

    TDFeSSL ssl;
    ssl.SetSSLLib(TSSLLib::libOpenSSL);
    ssl.SetArquivoPFX(pfxTeste);
    ssl.SetSenha(SenhaPki);
    const auto certificadoAssinado = [&] {
        return ConteudoEntreTags(ssl.Assinar(documento, "ReducaoZ", "Mensagem"), "X509Certificate");
    };

    EXPECT_EQ(certificadoAssinado(), certTeste);
    EXPECT_EQ(certificadoAssinado(), certTeste); // the kept key signs again

    ssl.SetArquivoPFX(pfxFixo);
    EXPECT_EQ(certificadoAssinado(), certFixo);

    ssl.SetSenha("senha-errada");
    EXPECT_NE(Mensagem([&] { certificadoAssinado(); }), "(nada lançado)");
    ssl.SetSenha(SenhaPki);
    EXPECT_EQ(certificadoAssinado(), certFixo);

    ssl.SetDadosPFX(LerArquivoTeste(pfxTeste));
    EXPECT_EQ(certificadoAssinado(), certTeste);

    // A serial releases the key; the bytes given last are still the certificate.
    ssl.SetNumeroSerie("0A");
    EXPECT_EQ(certificadoAssinado(), certTeste);

    ssl.SetSSLLib(TSSLLib::libNone);
    ssl.SetSSLLib(TSSLLib::libOpenSSL);
    ssl.SetArquivoPFX(pfxTeste);
    EXPECT_EQ(certificadoAssinado(), certTeste);

    const Resultado xmlsec1 = VerificarComXmlsec1(ssl.Assinar(documento, "ReducaoZ", "Mensagem"));
    EXPECT_EQ(xmlsec1.status, 0) << xmlsec1.saida;
}

// Sending through the PFX back-end, as far as the transport in this build allows: the
// certificate rule before any connection, and the error text of a failed exchange.
#include "ArquivosDeTeste.h"
#include "DUZeDFeException.h"
#include "DUZeDFeSSL.h"
#include "Excecoes.h"
#include "Juizes.h"
#include "PastaTemporaria.h"
#include "Processo.h"

#include <gtest/gtest.h>
#include <regex>

namespace {

std::string MensagemDoEnvio(TDFeSSL& ssl, const std::string& url) {
    try {
        ssl.Enviar("<soap12:Envelope/>", url, "http://tempuri.org/Enviar");
    } catch (const EDUZeDFeException& e) {
        return e.what();
    }
    return "(nada lançado)";
}

} // namespace

TEST(Enviar, CodigosZeradosAntesDaPrimeiraTroca) {
    TDFeSSL ssl;
    ssl.SetSSLLib(TSSLLib::libOpenSSL);
    EXPECT_EQ(ssl.CodigoHTTP(), 0);
    EXPECT_EQ(ssl.CodigoErroInterno(), 0);
}

TEST(Enviar, CertificadoExigidoAntesDeConectar) {
    TDFeSSL ssl;
    ssl.SetSSLLib(TSSLLib::libOpenSSL);
    EXPECT_EQ(MensagemDoEnvio(ssl, "https://127.0.0.1:1/"),
              "Certificado não informado.\r\nUtilize \"ArquivoPFX\" ou \"DadosPFX\"");
    EXPECT_EQ(ssl.CodigoHTTP(), 0);
}

TEST(Enviar, TrocaQueNaoAconteceDaErroInternoEHttp500) {
    struct Caso {
        const char* nome;
        bool comCertificado;
    };
    const Caso casos[] = {{"com certificado", true}, {"sem certificado no TLS", false}};
    for (const Caso& caso : casos) {
        TDFeSSL ssl;
        ssl.SetSSLLib(TSSLLib::libOpenSSL);
        ssl.SetUseCertificateHTTP(caso.comCertificado);
        if (caso.comCertificado) {
            ssl.SetArquivoPFX(Pki("ecnpj.pfx"));
            ssl.SetSenha(SenhaPki);
        }
        ssl.SetTimeOut(2000);
        // Nobody listens on port 1 of loopback.
        const std::string mensagem = MensagemDoEnvio(ssl, "https://127.0.0.1:1/");
        // The two codes, that the request was not sent, then the transport's explanation on a line
        // of its own.
        EXPECT_TRUE(
            std::regex_match(mensagem, std::regex("Erro Interno: [1-9][0-9]*\r\nErro HTTP: 500\r\nErro: "
                                                  "Requisição não enviada.\r\n[1-9][0-9]* - [^\r\n]+")))
            << caso.nome << ": " << mensagem;
        EXPECT_EQ(ssl.CodigoHTTP(), 500) << caso.nome;
        EXPECT_NE(ssl.CodigoErroInterno(), 0) << caso.nome;
        const std::string interno = std::to_string(ssl.CodigoErroInterno());
        EXPECT_EQ(mensagem.rfind("Erro Interno: " + interno +
                                     "\r\nErro HTTP: 500\r\nErro: Requisição não enviada.\r\n" + interno +
                                     " - ",
                                 0),
                  0U)
            << mensagem;
        // Sending loaded the certificate (when one is used) and kept it.
        EXPECT_EQ(ssl.SSLClass().CertificadoCarregado(), caso.comCertificado) << caso.nome;
    }
}

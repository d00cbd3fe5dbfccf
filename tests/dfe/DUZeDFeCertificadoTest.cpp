// The framework with the PFX back-end and certificates of the test PKI. The address is a
// loopback port where nothing listens, so every send fails in the transport.
#include "DUZeDFe.h"
#include "DUZeDFeException.h"
#include "DUZeDFeUtil.h"
#include "Excecoes.h"
#include "Relogio.h"
#include "RequisicaoDeTeste.h"

#include <gtest/gtest.h>
#include <vector>

#ifdef BLOCOX_PKI_DIR
namespace {
// The macro gives the folder of the test certificates. In a build that does not define it, none of
// these tests exist.
const std::string Pki = BLOCOX_PKI_DIR;
const std::string SemServico = "https://127.0.0.1:9/wsDfeSiv/Recepcao.asmx";

class ComCertificado : public ::testing::Test {
protected:
    // Selects the back-end, the certificate and its password. The serial number decides whether
    // the expiry is checked before a send: with "01" it is, with an empty one it is not.
    void Usar(const std::string& pfx, const std::string& numeroSerie) {
        auto& cfg = componente.Configuracoes();
        cfg.Geral().SetSSLLib(TSSLLib::libOpenSSL);
        cfg.Certificados().SetArquivoPFX(Pki + "/" + pfx);
        cfg.Certificados().SetSenha("senha-teste");
        cfg.Certificados().SetNumeroSerie(numeroSerie);
        cfg.WebServices().SetTimeOut(3000);
        requisicao.url = SemServico;
    }
    static std::string ErroDe(RequisicaoDeTeste& r) {
        return ::Mensagem([&] { r.Executar(); });
    }
    // The clock is shared by the whole process, so a test that moved it must not leave it moved
    // for the next one.
    void TearDown() override { Relogio::definir(nullptr); }

    // Declared before the request, which is constructed with a reference to it and is destroyed
    // first.
    TDUZeDFe componente;
    RequisicaoDeTeste requisicao{componente};
};

TEST_F(ComCertificado, AnExpiredStoreCertificateStopsTheSendWithItsDate) {
    Usar("expirado.pfx", "01");
    bool transmitiu = false;
    componente.OnTransmitError = [&](int32_t, int32_t, const std::string&, const std::string&,
                                     const std::string&, bool&, bool&) { transmitiu = true; };
    const std::string erro = ErroDe(requisicao);
    const DataHora validade = componente.SSL().CertValidade();
    ASSERT_FALSE(validade.vazia());
    EXPECT_LT(validade, Relogio::agora());
    EXPECT_EQ(erro,
              "\r\nData de Validade do Certificado já expirou: " + FormatarDataBr("DD/MM/YYYY", validade));
    // Ten more bytes are exactly DD/MM/YYYY, so no time of day follows the date.
    EXPECT_EQ(erro.size(), std::string("\r\nData de Validade do Certificado já expirou: ").size() + 10);
    // The expiry check comes before the transport, so the transmission error event must not fire.
    EXPECT_FALSE(transmitiu);
}

TEST_F(ComCertificado, APfxWithoutSerialNumberIsNotCheckedForExpiry) {
    Usar("expirado.pfx", "");
    const std::string erro = ErroDe(requisicao);
    // The same expired certificate gets past the check, and the error is now the transport's own.
    EXPECT_EQ(erro.rfind("\r\nErro Interno: ", 0), 0U) << erro;
}

TEST_F(ComCertificado, EveryRetryChecksTheExpiryAgain) {
    // Valid under the real clock, so the first attempt reaches the transport and fails there.
    Usar("longo.pfx", "01");
    int chamadas = 0;
    componente.OnTransmitError = [&](int32_t HttpError, int32_t InternalError, const std::string&,
                                     const std::string&, const std::string&, bool& Retentar, bool&) {
        ++chamadas;
        EXPECT_EQ(HttpError, componente.SSL().CodigoHTTP());
        EXPECT_EQ(InternalError, componente.SSL().CodigoErroInterno());
        EXPECT_NE(InternalError, 0);
        // Time passes beyond the certificate's expiry before the next attempt.
        Relogio::definir([] { return DataHora{2099, 1, 1, 0, 0, 0, 0}; });
        Retentar = true;
    };
    const std::string erro = ErroDe(requisicao);
    // The handler asks for a retry under a clock set to 2099. That attempt stops at the expiry
    // check before reaching the transport, so the handler is not called a second time.
    EXPECT_EQ(chamadas, 1);
    EXPECT_EQ(erro, "\r\nData de Validade do Certificado já expirou: " +
                        FormatarDataBr("DD/MM/YYYY", componente.SSL().CertValidade()));
    // Confirms the premise that the certificate was still valid at the first attempt.
    EXPECT_GE(componente.SSL().CertValidade().ano, 2050);
}

TEST_F(ComCertificado, ATransportFailureCarriesTheTransportsCodes) {
    Usar("ecnpj.pfx", "");
    std::vector<std::string> log;
    componente.OnGerarLog = [&](const std::string& linha, bool&) { log.push_back(linha); };
    const std::string erro = ErroDe(requisicao);
    const std::string interno = std::to_string(componente.SSL().CodigoErroInterno());
    // The two codes, that the request was not sent, then the transport's explanation on a line of
    // its own.
    const std::string esperado = "\r\nErro Interno: " + interno +
                                 "\r\nErro HTTP: " + std::to_string(componente.SSL().CodigoHTTP()) +
                                 "\r\nErro: Requisição não enviada.\r\n" + interno + " - ";
    // Only the start is compared, because the explanation after the code is worded by the
    // transport.
    EXPECT_EQ(erro.rfind(esperado, 0), 0U) << erro;
    // The failure is logged once, as a single entry holding the whole message.
    EXPECT_EQ(log, std::vector<std::string>{"ERRO: " + erro});
    EXPECT_EQ(requisicao.Retorno(), "");
}

} // namespace
#endif

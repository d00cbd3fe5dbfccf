// The PFX back-end's client keeps its connection only for the same client certificate and CA
// file: curl alone would carry a request over a connection authenticated with another
// certificate, or trusted under another CA file.
#include "ApoioTransporte.h"
#include "HttpCliente.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

bool Executar(HttpCliente& http, ServicoDeTeste& servico, const std::string& pfx, const std::string& ca) {
    http.ReiniciarRequisicao();
    http.DefinirCertificadoCliente(pfx.empty() ? "" : LerArquivoTeste(Pki(pfx)), "senha-teste");
    http.DefinirArquivoCA(ca);
    http.DefinirTimeOut(10000);
    http.DefinirTipoConteudo("application/soap+xml; charset=utf-8");
    http.AdicionarCabecalho("SOAPAction: \"http://tempuri.org/Consultar\"");
    return http.Executar("POST", servico.Url(), EnvelopeConsultar("r"));
}

} // namespace

TEST(HttpClienteIdentidade, ConexaoSoDaMesmaIdentidade) {
    ServicoDeTeste servico;
    HttpCliente http;
    const std::string ca = Pki("ca.pem");
    ASSERT_TRUE(Executar(http, servico, "ecnpj.pfx", ca)) << http.TextoErro();
    ASSERT_TRUE(Executar(http, servico, "ecnpj.pfx", ca)) << http.TextoErro();
    EXPECT_EQ(servico->Handshakes(), 1);

    ASSERT_TRUE(Executar(http, servico, "ecnpj-oid.pfx", ca)) << http.TextoErro();
    EXPECT_EQ(servico->Handshakes(), 2);
    ASSERT_EQ(servico->Registros().size(), 3U);
    EXPECT_NE(servico->Registros()[2].certificadoCliente.find("EMPRESA OID LTDA"), std::string::npos);

    // Without a certificate the service refuses the handshake: nothing rides on the old connection.
    EXPECT_FALSE(Executar(http, servico, "", ca));
    EXPECT_EQ(servico->Registros().size(), 3U);

    ASSERT_TRUE(Executar(http, servico, "ecnpj.pfx", ca)) << http.TextoErro();
    const int antes = servico->Handshakes();
    PastaTemporaria pasta;
    {
        std::ofstream f(pasta.Em("acs.pem"), std::ios::binary);
        f << LerArquivoTeste(Pki("outra-ca.pem")) << LerArquivoTeste(Pki("ca.pem"));
    }
    ASSERT_TRUE(Executar(http, servico, "ecnpj.pfx", pasta.Em("acs.pem"))) << http.TextoErro();
    EXPECT_EQ(servico->Handshakes(), antes + 1);
}

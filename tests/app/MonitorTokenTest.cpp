// The monitor cycle in the default settings ("Tipo" "CAPICOM", the certificate named by its serial
// number): the certificate and its key live on a SoftHSM2 token reached through p11-kit's proxy
// module; the file is signed on the token and sent over mutual TLS whose client key is the
// token's, to the local reception service.
#include "AcessoAoPrincipal.h"
#include "AmbienteDeTeste.h"
#include "ApoioTransporte.h"
#include "ArquivoIni.h"
#include "ChaveSenha.h"
#include "ConfiguracoesDeTeste.h"
#include "Processo.h"
#include "TokensDeTeste.h"
#include "uPrincipal.h"

#include <QLineEdit>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
using apoio::TokensDeTeste;

namespace {

class MonitorToken : public AmbienteDoPrograma {
protected:
    void SetUp() override {
        TokensDeTeste::Instancia();
        AmbienteDoPrograma::SetUp();
        envio = (pasta / "envio").string();
        retorno = (pasta / "retorno").string();
        backup = (pasta / "Enviados").string();
        GravarConfiguracoesDoMonitor(
            ArquivoIniDoPrograma(),
            {.token = true, .url = servico.Url(), .envio = envio, .retorno = retorno, .backup = backup});
    }
    void TearDown() override {
        janela.reset();
        EXPECT_EQ(dialogos.erros, std::vector<std::string>{});
        AmbienteDoPrograma::TearDown();
    }

    void Soltar(const std::string& nome, const std::string& conteudo) const {
        fs::create_directories(envio);
        const std::string caminho = envio + Plataforma::DelimitadorDePasta + nome;
        Plataforma::GravarArquivoAtomico(caminho, conteudo);
        fs::last_write_time(caminho, fs::file_time_type::clock::now() - std::chrono::seconds(5));
    }

    ServicoDeTeste servico;
    DialogosRoteirizados dialogos;
    std::string envio, retorno, backup;
    std::unique_ptr<TfrmPrincipal> janela;
};

} // namespace

TEST_F(MonitorToken, ReducaoZAssinadaNoTokenEEnviadaComAChaveDoToken) {
    EXPECT_EQ(ArquivoIni(ArquivoIniDoPrograma()).LerTexto("CONFIG", "Tipo", "(nenhum)"), "(nenhum)");
    janela = std::make_unique<TfrmPrincipal>(dialogos, [] { return true; });
    const std::string d(1, Plataforma::DelimitadorDePasta);

    Soltar("Z.xml", LerArquivoTeste(DadoDeTeste("reducaoz-indentado.xml")));
    AcessoAoPrincipal::DispararTimer1(*janela);
    const auto registros = servico->Registros();
    ASSERT_EQ(registros.size(), 1U);
    const Registro& r = registros[0];
    EXPECT_EQ(r.operacao, "Enviar");
    EXPECT_EQ(r.situacao, 1);
    EXPECT_EQ(r.serieCliente, apoio::SerieDoPem(Pki("ecnpj.pem")));
    const std::string resposta = LerArquivoTeste(retorno + d + "Z-ret.xml");
    EXPECT_EQ(resposta.rfind("<Resposta Versao=\"1.0\"><Recibo>" + r.recibo + "</Recibo>", 0), 0U)
        << resposta;
    std::string saida;
    EXPECT_EQ(ExecutarPrograma({"xmlsec1", "--verify", "--trusted-pem", Pki("ca.pem"), backup + d + "Z.xml"},
                               saida),
              0)
        << saida;
    EXPECT_EQ(LerArquivoTeste(servico->Arquivos().Caminho(1, "Enviar.xml")),
              LerArquivoTeste(backup + d + "Z.xml"));

    // A 500 with a SOAP fault is a failed transmission (303), as in the PFX mode; the next file
    // rides on the same connection.
    servico->Falhas().Programar({TipoFalha::Erro500, 0});
    Soltar("Z2.xml", LerArquivoTeste(DadoDeTeste("reducaoz-linha-unica.xml")));
    AcessoAoPrincipal::DispararTimer1(*janela);
    EXPECT_EQ(LerArquivoTeste(retorno + d + "Z2.err"),
              "303;Falha na Trasminssão para a SEFAZ.\r\n\r\nErro Interno: 0\r\nErro HTTP: 500");
    EXPECT_FALSE(fs::exists(retorno + d + "Z2-ret.xml"));
    EXPECT_EQ(servico->Handshakes(), 1);
}

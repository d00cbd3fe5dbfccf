// The blocox transmission subcommands against the local reception service: a settings file as the
// window writes it, the program run as a child process, and what the service received.
#include "ApoioTransporte.h"
#include "ConfiguracoesDeTeste.h"
#include "DUZeDFeUtil.h"

#include <gtest/gtest.h>

namespace {

class BlocoxContraServicoLocal : public ::testing::Test {
protected:
    BlocoxContraServicoLocal() { GravarConfiguracoesDeTeste(configuracoes, {.url = servico.Url()}); }

    [[nodiscard]] SaidaDePrograma Blocox(std::vector<std::string> argumentos) const {
        argumentos.insert(argumentos.begin(), {"env", "-u", "BLOCOX_CHAVE_SENHA", BLOCOX_EXECUTAVEL});
        argumentos.insert(argumentos.end(), {"--config", configuracoes});
        return RodarPrograma(argumentos);
    }

    ServicoDeTeste servico;
    PastaTemporaria pasta;
    const std::string configuracoes = pasta.Em("config.ini");
};

TEST_F(BlocoxContraServicoLocal, EnviarConsultarEValidar) {
    const std::string assinado = ReducaoZAssinada();
    const std::string arquivo = pasta.Em("assinado.xml");
    GravarTexto(arquivo, assinado);

    const SaidaDePrograma enviar = Blocox({"enviar", arquivo});
    ASSERT_EQ(enviar.status, 0) << enviar.erro;
    EXPECT_EQ(enviar.erro, "");
    EXPECT_EQ(enviar.padrao.rfind("<EnviarResult><Resposta Versao=\"1.0\"><Recibo>", 0), 0U) << enviar.padrao;
    EXPECT_TRUE(enviar.padrao.ends_with("</Resposta></EnviarResult>\n")) << enviar.padrao;
    EXPECT_EQ(ConteudoDe(enviar.padrao, "SituacaoProcessamentoCodigo"), "1");
    // The command sends line breaks as CR LF, as the window does; the service's XML parser reads
    // them back as the line feeds of the signed file.
    EXPECT_EQ(LerArquivoTeste(servico->Arquivos().Caminho(1, "Enviar.xml")), assinado);
    EXPECT_EQ(LerArquivoTeste(servico->Arquivos().Caminho(1, "requisicao.xml")),
              EnvelopeEnviar(NormalizarQuebrasCrLf(assinado)));
    EXPECT_EQ(LerArquivoTeste(servico->Arquivos().Caminho(1, "xmlsec1.txt")).rfind("OK\n", 0), 0U);
    const std::string recibo = ConteudoDe(enviar.padrao, "Recibo");
    ASSERT_EQ(recibo.size(), 36U);

    const SaidaDePrograma consultar = Blocox({"consultar", recibo});
    ASSERT_EQ(consultar.status, 0) << consultar.erro;
    EXPECT_EQ(consultar.padrao.rfind(
                  "<ConsultarResult><Resposta Versao=\"1.0\"><Recibo>" + recibo + "</Recibo>", 0),
              0U)
        << consultar.padrao;
    // The answer's processing situation goes to standard error, as the window's log says it.
    EXPECT_EQ(consultar.erro, "Situa\xC3\xA7\xC3\xA3o do processamento: 1 - Processado\n");
    const SaidaDePrograma desconhecido = Blocox({"consultar", "R-0"});
    ASSERT_EQ(desconhecido.status, 0) << desconhecido.erro;
    EXPECT_EQ(desconhecido.erro, "Situa\xC3\xA7\xC3\xA3o do processamento: 2 - Erro\n"
                                 "Erro na SEFAZ para o recibo R-0: Recibo R-0 n\xC3\xA3o encontrado.\n");

    const SaidaDePrograma validar = Blocox({"validar", arquivo});
    ASSERT_EQ(validar.status, 0) << validar.erro;
    EXPECT_EQ(validar.padrao.rfind("<ValidarResult><Resposta Versao=\"1.0\">", 0), 0U) << validar.padrao;
    EXPECT_EQ(LerArquivoTeste(servico->Arquivos().Caminho(4, "requisicao.xml")),
              EnvelopeValidar(NormalizarQuebrasCrLf(assinado)));
}

TEST_F(BlocoxContraServicoLocal, AFaultOfTheServiceExitsWith1AndTheTransportsMessage) {
    servico->Falhas().Programar({TipoFalha::Erro500, 0});
    const SaidaDePrograma s = Blocox({"consultar", "123"});
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.erro, "\r\nErro Interno: 0\r\nErro HTTP: 500\n");
    EXPECT_EQ(s.padrao, "");
}

} // namespace

// The blocox transmission subcommands against the local reception service: a settings file as the
// window writes it, the program run as a child process, and what the service received.
#include "ApoioTransporte.h"
#include "ArquivoIni.h"
#include "ChaveSenhaPadrao.h"
#include "DUZeDFeUtil.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

struct Saida {
    int status = -1;
    std::string padrao;
    std::string erro;
};

std::string Q(const std::string& texto) {
    return "'" + texto + "'";
}

Saida Blocox(const PastaTemporaria& pasta, const std::string& argumentos) {
    const std::string linha = "env -u BLOCOX_CHAVE_SENHA " + Q(BLOCOX_EXECUTAVEL) + " " + argumentos +
                              " </dev/null >" + Q(pasta.Em("out")) + " 2>" + Q(pasta.Em("err"));
    const int s = std::system(linha.c_str());
    return {WIFEXITED(s) ? WEXITSTATUS(s) : -1, LerArquivoTeste(pasta.Em("out")),
            LerArquivoTeste(pasta.Em("err"))};
}

class BlocoxContraServicoLocal : public ::testing::Test {
protected:
    BlocoxContraServicoLocal() {
        ArquivoIni ini(configuracoes);
        ini.GravarTexto("CONFIG", "Tipo", "OPENSSL");
        ini.GravarTexto("CONFIG", "Certificado", Pki("ecnpj.pfx"));
        ini.GravarTexto("CONFIG", "WSAmbiente", "P");
        ini.GravarTexto("CONFIG", "WSUF", "SC");
        ini.GravarTexto("Certificado", "Senha",
                        BinarioParaHex(EmbaralharComChave("senha-teste", ChaveSenhaPadrao)));
        ini.GravarTexto("Certificado", "ArquivoCA", Pki("ca.pem"));
        ini.GravarTexto("URL", "SC-P", servico.Url());
    }

    ServicoDeTeste servico;
    PastaTemporaria pasta;
    const std::string configuracoes = pasta.Em("config.ini");
};

TEST_F(BlocoxContraServicoLocal, EnviarConsultarEValidar) {
    const std::string assinado = ReducaoZAssinada();
    const std::string arquivo = pasta.Em("assinado.xml");
    GravarTexto(arquivo, assinado);
    const std::string config = " --config " + Q(configuracoes);

    const Saida enviar = Blocox(pasta, "enviar " + Q(arquivo) + config);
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

    const Saida consultar = Blocox(pasta, "consultar " + Q(recibo) + config);
    ASSERT_EQ(consultar.status, 0) << consultar.erro;
    EXPECT_EQ(consultar.padrao.rfind(
                  "<ConsultarResult><Resposta Versao=\"1.0\"><Recibo>" + recibo + "</Recibo>", 0),
              0U)
        << consultar.padrao;

    const Saida validar = Blocox(pasta, "validar " + Q(arquivo) + config);
    ASSERT_EQ(validar.status, 0) << validar.erro;
    EXPECT_EQ(validar.padrao.rfind("<ValidarResult><Resposta Versao=\"1.0\">", 0), 0U) << validar.padrao;
    EXPECT_EQ(LerArquivoTeste(servico->Arquivos().Caminho(3, "requisicao.xml")),
              EnvelopeValidar(NormalizarQuebrasCrLf(assinado)));
}

TEST_F(BlocoxContraServicoLocal, AFaultOfTheServiceExitsWith1AndTheTransportsMessage) {
    servico->Falhas().Programar({TipoFalha::Erro500, 0});
    const Saida s = Blocox(pasta, "consultar 123 --config " + Q(configuracoes));
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.erro, "\r\nErro Interno: 0\r\nErro HTTP: 500\n");
    EXPECT_EQ(s.padrao, "");
}

} // namespace

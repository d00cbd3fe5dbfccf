// A settings file set up with blocox configurar under one password key and used under another, as a
// user unit started without the technician's BLOCOX_CHAVE_SENHA would: the commands say so, no PIN
// reaches the token (pkcs11-spy counts the logins) and no PFX is opened with what the password
// would read back as. Under the key it was written with, the same commands work. (A file written
// before the check value existed is what the other blocox tests' fixtures write, and they sign.)
#include "ApoioTransporte.h"
#include "DUZeDFeUtil.h"
#include "TokensDeTeste.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>

using apoio::TokensDeTeste;

namespace {

struct Saida {
    int status = -1;
    std::string padrao;
    std::string erro;
};

std::string Q(const std::string& texto) {
    return "'" + texto + "'";
}

const std::string Mensagem =
    "A senha [Certificado] Senha do arquivo de configurações foi gravada com outra chave de embaralhamento "
    "(BLOCOX_CHAVE_SENHA). Use a mesma chave na janela e em todos os comandos, ou grave a senha de novo.";

class BlocoxChaveSenha : public ::testing::Test {
protected:
    BlocoxChaveSenha() { TokensDeTeste::Instancia(); }

    // The command in a child process under the key given, with this process's tokens. The spy keeps
    // a few buffers after C_Finalize that the leak checker cannot name once it is unloaded.
    Saida Blocox(const std::string& chave, const std::string& ambiente, const std::string& argumentos) {
        const std::string linha =
            "env ASAN_OPTIONS=detect_leaks=0 BLOCOX_CHAVE_SENHA=" + Q(chave) + " " + ambiente +
            " SOFTHSM2_CONF=" + Q(TokensDeTeste::Instancia().Pasta() + "/softhsm2.conf") + " timeout 120 " +
            Q(BLOCOX_EXECUTAVEL) + " " + argumentos + " --config " + Q(configuracoes) + " </dev/null >" +
            Q(pasta.Em("out")) + " 2>" + Q(pasta.Em("err"));
        const int s = std::system(linha.c_str());
        return {WIFEXITED(s) ? WEXITSTATUS(s) : -1, LerArquivoTeste(pasta.Em("out")),
                LerArquivoTeste(pasta.Em("err"))};
    }

    ServicoDeTeste servico;
    PastaTemporaria pasta;
    const std::string configuracoes = pasta.Em("config.ini");
};

TEST_F(BlocoxChaveSenha, SenhaGravadaComOutraChaveNaoChegaAoTokenNemAoPfx) {
    struct Caso {
        const char* caso;
        std::string tipo, certificado, senha, modulo;
    };
    const Caso casos[] = {
        {"token", "CAPICOM", apoio::SerieDoPem(Pki("ecnpj.pem")), TokensDeTeste::PinA,
         TokensDeTeste::ModuloSpy()},
        {"pfx", "OPENSSL", Pki("ecnpj.pfx"), "senha-teste", ""},
    };
    const TokensDeTeste& spy = TokensDeTeste::Instancia();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caso);
        std::filesystem::remove(configuracoes);
        const Saida configurar =
            Blocox("chave do técnico", "BLOCOX_SENHA=" + Q(c.senha),
                   "configurar CONFIG/Tipo=" + c.tipo + " " + Q("CONFIG/Certificado=" + c.certificado) +
                       " CONFIG/WSAmbiente=P CONFIG/WSUF=SC Certificado/Senha=- " +
                       Q("Certificado/ArquivoCA=" + Pki("ca.pem")) + " " +
                       Q("Certificado/ModuloPKCS11=" + c.modulo) + " " + Q("URL/SC-P=" + servico.Url()) +
                       " " + Q("Monitor/PastaEnvio=" + pasta.Em("envio")) + " " +
                       Q("Monitor/PastaRetorno=" + pasta.Em("retorno")) + " " +
                       Q("Monitor/PastaBackup=" + pasta.Em("Enviados")));
        ASSERT_EQ(configurar.status, 0) << configurar.erro;
        const std::string assinado = pasta.Em("assinado.xml");
        GravarTexto(assinado, ReducaoZAssinada());
        const std::size_t recebidos = servico->Registros().size();
        const int logins = spy.ChamadasNoSpy("C_Login");

        const Saida recusado = Blocox("outra chave", "", "enviar " + Q(assinado));
        EXPECT_EQ(recusado.status, 1) << recusado.padrao;
        EXPECT_NE(recusado.erro.find(Mensagem), std::string::npos) << recusado.erro;
        EXPECT_EQ(recusado.erro.find("Provavelmente a senha"), std::string::npos) << recusado.erro;
        // The monitor refuses to start, saying why, rather than answer every file with it.
        const Saida monitor = Blocox("outra chave", "", "monitorar");
        EXPECT_EQ(monitor.status, 1) << monitor.padrao << monitor.erro;
        EXPECT_NE(monitor.padrao.find(" - " + Mensagem + "\n"), std::string::npos) << monitor.padrao;
        EXPECT_EQ(spy.ChamadasNoSpy("C_Login"), logins);
        EXPECT_EQ(servico->Registros().size(), recebidos);

        const Saida aceito = Blocox("chave do técnico", "", "enviar " + Q(assinado));
        ASSERT_EQ(aceito.status, 0) << aceito.erro;
        EXPECT_EQ(ConteudoDe(aceito.padrao, "SituacaoProcessamentoCodigo"), "1") << aceito.padrao;
        EXPECT_EQ(servico->Registros().size(), recebidos + 1);
        EXPECT_EQ(spy.ChamadasNoSpy("C_Login"), logins + (c.modulo.empty() ? 0 : 1));
    }
}

} // namespace

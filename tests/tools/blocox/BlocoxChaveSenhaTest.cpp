// A settings file set up with blocox configurar under one password key and used under another, as a
// user unit started without the technician's BLOCOX_CHAVE_SENHA would: the commands say so, no PIN
// reaches the token (pkcs11-spy counts the logins) and no PFX is opened with what the password
// would read back as. Under the key it was written with, the same commands work. (A file written
// before the check value existed is what the other blocox tests' fixtures write, and they sign.)
#include "ApoioTransporte.h"
#include "DUZeDFeUtil.h"
#include "TokensDeTeste.h"

#include <filesystem>
#include <gtest/gtest.h>

using apoio::TokensDeTeste;

namespace {

const std::string MensagemChaveDiferente =
    "A senha [Certificado] Senha do arquivo de configurações foi gravada com outra chave de embaralhamento "
    "(BLOCOX_CHAVE_SENHA). Use a mesma chave na janela e em todos os comandos, ou grave a senha de novo.";

class BlocoxChaveSenha : public ::testing::Test {
protected:
    BlocoxChaveSenha() { TokensDeTeste::Instancia(); }

    // The command in a child process under the key given, with this process's tokens. The spy keeps
    // a few buffers after C_Finalize that the leak checker cannot name once it is unloaded.
    // ambiente: variables to add ("NAME=value"), none when empty.
    SaidaDePrograma Blocox(const std::string& chave, const std::string& ambiente,
                           std::vector<std::string> argumentos) const {
        std::vector<std::string> linha{"env", "ASAN_OPTIONS=detect_leaks=0", "BLOCOX_CHAVE_SENHA=" + chave};
        if (!ambiente.empty()) {
            linha.push_back(ambiente);
        }
        linha.insert(linha.end(), {"SOFTHSM2_CONF=" + TokensDeTeste::Instancia().Conf(), "timeout", "120",
                                   BLOCOX_EXECUTAVEL});
        linha.insert(linha.end(), argumentos.begin(), argumentos.end());
        linha.insert(linha.end(), {"--config", configuracoes});
        return RodarPrograma(linha);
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
        const SaidaDePrograma configurar = Blocox(
            "chave do técnico", "BLOCOX_SENHA=" + c.senha,
            {"configurar", "CONFIG/Tipo=" + c.tipo, "CONFIG/Certificado=" + c.certificado,
             "CONFIG/WSAmbiente=P", "CONFIG/WSUF=SC", "Certificado/Senha=-",
             "Certificado/ArquivoCA=" + Pki("ca.pem"), "Certificado/ModuloPKCS11=" + c.modulo,
             "URL/SC-P=" + servico.Url(), "Monitor/PastaEnvio=" + pasta.Em("envio"),
             "Monitor/PastaRetorno=" + pasta.Em("retorno"), "Monitor/PastaBackup=" + pasta.Em("Enviados")});
        ASSERT_EQ(configurar.status, 0) << configurar.erro;
        const std::string assinado = pasta.Em("assinado.xml");
        GravarTexto(assinado, ReducaoZAssinada());
        const std::size_t recebidos = servico->Registros().size();
        const int logins = spy.ChamadasNoSpy("C_Login");

        const SaidaDePrograma recusado = Blocox("outra chave", "", {"enviar", assinado});
        EXPECT_EQ(recusado.status, 1) << recusado.padrao;
        EXPECT_NE(recusado.erro.find(MensagemChaveDiferente), std::string::npos) << recusado.erro;
        EXPECT_EQ(recusado.erro.find("Provavelmente a senha"), std::string::npos) << recusado.erro;
        // The monitor refuses to start, saying why, rather than answer every file with it.
        const SaidaDePrograma monitor = Blocox("outra chave", "", {"monitorar"});
        EXPECT_EQ(monitor.status, 1) << monitor.padrao << monitor.erro;
        EXPECT_NE(monitor.padrao.find(" - " + MensagemChaveDiferente + "\n"), std::string::npos)
            << monitor.padrao;
        EXPECT_EQ(spy.ChamadasNoSpy("C_Login"), logins);
        EXPECT_EQ(servico->Registros().size(), recebidos);

        const SaidaDePrograma aceito = Blocox("chave do técnico", "", {"enviar", assinado});
        ASSERT_EQ(aceito.status, 0) << aceito.erro;
        EXPECT_EQ(ConteudoDe(aceito.padrao, "SituacaoProcessamentoCodigo"), "1") << aceito.padrao;
        EXPECT_EQ(servico->Registros().size(), recebidos + 1);
        EXPECT_EQ(spy.ChamadasNoSpy("C_Login"), logins + (c.modulo.empty() ? 0 : 1));
    }
}

} // namespace

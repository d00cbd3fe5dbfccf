#include "ChaveSenha.h"

#include "AmbienteDeTeste.h"
#include "ArquivoIni.h"
#include "ChaveSenhaPadrao.h"
#include "Configuracoes.h"
#include "DUZeDFeException.h"

#include <cstdlib>
#include <optional>
#include <regex>

namespace {
// Keeps the process's BLOCOX_CHAVE_SENHA as it was found.
class VariavelGuardada {
public:
    VariavelGuardada() {
        if (const char* v = std::getenv(VariavelDaChaveDeSenha)) {
            original = v;
        }
    }
    ~VariavelGuardada() {
        if (original) {
            setenv(VariavelDaChaveDeSenha, original->c_str(), 1);
        } else {
            unsetenv(VariavelDaChaveDeSenha);
        }
    }
    VariavelGuardada(const VariavelGuardada&) = delete;
    VariavelGuardada& operator=(const VariavelGuardada&) = delete;

private:
    std::optional<std::string> original;
};

TEST(ChaveDeEmbaralhamentoDeSenha, TheBuildValueTheEnvironmentAndTheSeamInThatOrderOfStrength) {
    const VariavelGuardada guarda;
    struct Case {
        std::optional<std::string> ambiente, definida;
        std::string esperada;
    } casos[] = {
        {std::nullopt, std::nullopt, ChaveSenhaPadrao},
        {"outra chave", std::nullopt, "outra chave"},
        {"outra chave", "da semente", "da semente"},
        {std::nullopt, "da semente", "da semente"},
    };
    for (const auto& c : casos) {
        if (c.ambiente) {
            setenv(VariavelDaChaveDeSenha, c.ambiente->c_str(), 1);
        } else {
            unsetenv(VariavelDaChaveDeSenha);
        }
        DefinirChaveDeEmbaralhamentoDeSenha(c.definida);
        EXPECT_EQ(ChaveDeEmbaralhamentoDeSenha(), c.esperada);
    }
    DefinirChaveDeEmbaralhamentoDeSenha(std::nullopt);
}

TEST(ChaveDeEmbaralhamentoDeSenha, AnEmptyKeyIsRefusedNamingWhereItCameFrom) {
    const VariavelGuardada guarda;
    struct Case {
        std::optional<std::string> ambiente, definida;
        std::string mensagem;
    } casos[] = {
        {"", std::nullopt,
         "A chave de embaralhamento das senhas está vazia (variável de ambiente BLOCOX_CHAVE_SENHA); informe "
         "uma "
         "chave não vazia."},
        {"boa", "",
         "A chave de embaralhamento das senhas está vazia (definida pelo programa); informe uma chave não "
         "vazia."},
    };
    for (const auto& c : casos) {
        setenv(VariavelDaChaveDeSenha, c.ambiente->c_str(), 1);
        DefinirChaveDeEmbaralhamentoDeSenha(c.definida);
        try {
            (void)ChaveDeEmbaralhamentoDeSenha();
            ADD_FAILURE() << "an empty key was accepted";
        } catch (const EDUZeDFeException& e) {
            EXPECT_EQ(std::string(e.what()), c.mensagem);
        }
    }
    DefinirChaveDeEmbaralhamentoDeSenha(std::nullopt);
}

// A password written under one key and read under another: the check value beside it tells, and
// the password is not given back (it would be the wrong text, offered to a token or a PFX file).
class ConferenciaDaChave : public AmbienteDoPrograma {
protected:
    std::string Mensagem(const std::string& secao) const {
        return "A senha [" + secao +
               "] Senha do arquivo de configurações foi gravada com outra chave de embaralhamento "
               "(BLOCOX_CHAVE_SENHA). Use a mesma chave na janela e em todos os comandos, ou grave a "
               "senha de novo.";
    }
};

TEST_F(ConferenciaDaChave, APasswordIsReadBackOnlyUnderTheKeyItWasWrittenWith) {
    struct Case {
        const char* caso;
        std::string gravada, lida;
        bool confere;
    } casos[] = {
        {"the same key", "chave A", "chave A", true},
        {"another key", "chave A", "chave B", false},
        {"the build's key against another", "Rq8#mZ2", "chave A", false},
        // Longer than the password: the scrambled bytes alone could not tell these apart.
        {"the key with more after it", "chave A", "chave A e mais", false},
        {"a part of the key", "chave A", "chave", false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        for (const char* secao : {"Certificado", "Proxy"}) {
            {
                ArquivoIni ini(ArquivoIniDoPrograma());
                GravarSenha(ini, secao, "Senha", "1234", c.gravada);
            }
            const ArquivoIni ini(ArquivoIniDoPrograma());
            const auto lida = LerSenhaConferida(ini, secao, "Senha", c.lida);
            if (c.confere) {
                EXPECT_EQ(lida, std::optional<std::string>("1234"));
                EXPECT_EQ(LerSenha(ini, secao, "Senha", c.lida), "1234");
                continue;
            }
            EXPECT_FALSE(lida.has_value());
            try {
                (void)LerSenha(ini, secao, "Senha", c.lida);
                ADD_FAILURE() << "a password under another key was read";
            } catch (const EDUZeDFeException& e) {
                EXPECT_EQ(std::string(e.what()), Mensagem(secao));
            }
        }
    }
}

TEST_F(ConferenciaDaChave, FilesWithoutACheckValueAreReadAsBefore) {
    struct Case {
        const char* caso;
        std::string ini;
        std::string senha; // read under the build's key
    } casos[] = {
        {"written before the check existed", "[Certificado]\nSenha=5240\n", "R1"},
        {"an empty check value", "[Certificado]\nSenha=5240\nSenhaConferencia=\n", "R1"},
        {"an empty password beside a check of another key",
         "[Certificado]\nSenha=\nSenhaConferencia=1$00000000000000000000000000000000$"
         "0000000000000000000000000000000000000000000000000000000000000000\n",
         ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        EscreverIni(c.ini);
        EXPECT_EQ(LerSenha(ArquivoIni(ArquivoIniDoPrograma()), "Certificado", "Senha", "Rq8#mZ2"), c.senha);
    }
}

TEST_F(ConferenciaDaChave, ACheckValueThatCannotBeReadProvesNoKey) {
    const std::string sal(32, 'A');
    const std::string resumo(64, 'B');
    for (const std::string& conferencia :
         {std::string("lixo"), "1$" + sal, "2$" + sal + "$" + resumo, "1$" + sal.substr(2) + "$" + resumo,
          "1$" + sal + "$" + resumo.substr(2), "1$" + sal + "$" + resumo + "$", "1$" + sal + "$" + resumo,
          "1$" + std::string(31, 'A') + "G$" + resumo}) {
        EscreverIni("[Certificado]\nSenha=5240\nSenhaConferencia=" + conferencia + "\n");
        EXPECT_FALSE(LerSenhaConferida(ArquivoIni(ArquivoIniDoPrograma()), "Certificado", "Senha", "Rq8#mZ2"))
            << conferencia;
    }
}

TEST_F(ConferenciaDaChave, TheCheckValueHoldsNeitherTheKeyNorThePassword) {
    const std::string chave = "minha chave secreta";
    const std::string senha = "senha do pfx";
    {
        ArquivoIni ini(ArquivoIniDoPrograma());
        GravarSenha(ini, "Certificado", "Senha", senha, chave);
        GravarSenha(ini, "Proxy", "Senha", "", chave);
    }
    const ArquivoIni ini(ArquivoIniDoPrograma());
    // A salt and a digest in hexadecimal only: no room for the spaces of the key or the password.
    const std::string conferencia = ini.LerTexto("Certificado", "SenhaConferencia", "");
    EXPECT_TRUE(std::regex_match(conferencia, std::regex("1\\$[0-9A-F]{32}\\$[0-9A-F]{64}"))) << conferencia;
    EXPECT_EQ(TextoDoIni().find("secreta"), std::string::npos);
    EXPECT_EQ(TextoDoIni().find("pfx"), std::string::npos);
    // An empty password reads the same under every key: it carries no check.
    EXPECT_TRUE(ini.ExisteChave("Proxy", "SenhaConferencia"));
    EXPECT_EQ(ini.LerTexto("Proxy", "SenhaConferencia", "?"), "");
    EXPECT_EQ(LerSenha(ini, "Proxy", "Senha", "outra"), "");
}

TEST_F(ConferenciaDaChave, WritingThePasswordAgainUnderTheNewKeyMendsTheFile) {
    {
        ArquivoIni ini(ArquivoIniDoPrograma());
        GravarSenha(ini, "Certificado", "Senha", "1234", "antiga");
    }
    EXPECT_FALSE(LerSenhaConferida(ArquivoIni(ArquivoIniDoPrograma()), "Certificado", "Senha", "nova"));
    {
        ArquivoIni ini(ArquivoIniDoPrograma());
        GravarSenha(ini, "Certificado", "Senha", "1234", "nova");
    }
    EXPECT_EQ(LerSenha(ArquivoIni(ArquivoIniDoPrograma()), "Certificado", "Senha", "nova"), "1234");
}

// The program reads the same check value over and over (before every file, at every status look):
// what it learnt of one check value and key never answers for another key or another check value.
TEST_F(ConferenciaDaChave, ReadingTheSameCheckValueAgainKeepsEveryAnswerApart) {
    {
        ArquivoIni ini(ArquivoIniDoPrograma());
        GravarSenha(ini, "Certificado", "Senha", "1234", "chave A");
    }
    for (int vez = 0; vez < 3; ++vez) {
        SCOPED_TRACE(vez);
        const ArquivoIni ini(ArquivoIniDoPrograma());
        EXPECT_EQ(LerSenhaConferida(ini, "Certificado", "Senha", "chave A"),
                  std::optional<std::string>("1234"));
        EXPECT_FALSE(LerSenhaConferida(ini, "Certificado", "Senha", "chave B"));
    }
    // The digest of the check value altered by one figure: the right key no longer proves itself.
    std::string conferencia =
        ArquivoIni(ArquivoIniDoPrograma()).LerTexto("Certificado", "SenhaConferencia", "");
    ASSERT_FALSE(conferencia.empty());
    conferencia.back() = conferencia.back() == '0' ? '1' : '0';
    {
        ArquivoIni ini(ArquivoIniDoPrograma());
        ini.GravarTexto("Certificado", "SenhaConferencia", conferencia);
    }
    EXPECT_FALSE(LerSenhaConferida(ArquivoIni(ArquivoIniDoPrograma()), "Certificado", "Senha", "chave A"));
    // Written again under the other key: that one is the right key now.
    {
        ArquivoIni ini(ArquivoIniDoPrograma());
        GravarSenha(ini, "Certificado", "Senha", "1234", "chave B");
    }
    const ArquivoIni ini(ArquivoIniDoPrograma());
    EXPECT_FALSE(LerSenhaConferida(ini, "Certificado", "Senha", "chave A"));
    EXPECT_EQ(LerSenhaConferida(ini, "Certificado", "Senha", "chave B"), std::optional<std::string>("1234"));
}

// The window still shows what it can of a file with a password under another key; a reader
// without a place for the reason refuses the whole file.
TEST_F(ConferenciaDaChave, TheSettingsFormLeavesThePasswordOutAndSaysWhy) {
    {
        ArquivoIni ini(ArquivoIniDoPrograma());
        ini.GravarTexto("CONFIG", "Certificado", "/certs/empresa.pfx");
        GravarSenha(ini, "Certificado", "Senha", "1234", "antiga");
        GravarSenha(ini, "Proxy", "Senha", "do proxy", "Rq8#mZ2");
    }
    const ArquivoIni ini(ArquivoIniDoPrograma());
    std::vector<std::string> motivos;
    const CamposDeConfiguracao c = LerCamposDeConfiguracao(ini, "Rq8#mZ2", &motivos);
    EXPECT_EQ(c.certificado, "/certs/empresa.pfx");
    EXPECT_EQ(c.senhaCertificado, "");
    EXPECT_EQ(c.proxySenha, "do proxy");
    EXPECT_EQ(motivos, std::vector<std::string>{Mensagem("Certificado")});
    try {
        (void)LerCamposDeConfiguracao(ini, "Rq8#mZ2");
        ADD_FAILURE() << "a password under another key was read";
    } catch (const EDUZeDFeException& e) {
        EXPECT_EQ(std::string(e.what()), Mensagem("Certificado"));
    }
}

// Saving the form whose field was left empty because of another key keeps the stored password for
// the programs that still use that key; a password typed in is written under the new key.
TEST_F(ConferenciaDaChave, SavingTheFormWithTheFieldLeftEmptyKeepsAPasswordUnderAnotherKey) {
    {
        ArquivoIni ini(ArquivoIniDoPrograma());
        GravarSenha(ini, "Certificado", "Senha", "1234", "antiga");
    }
    std::vector<std::string> motivos;
    CamposDeConfiguracao c = LerCamposDeConfiguracao(ArquivoIni(ArquivoIniDoPrograma()), "nova", &motivos);
    ASSERT_EQ(c.senhaCertificado, "");
    {
        ArquivoIni ini(ArquivoIniDoPrograma());
        GravarCamposDeConfiguracao(ini, c, "nova");
    }
    EXPECT_EQ(LerSenha(ArquivoIni(ArquivoIniDoPrograma()), "Certificado", "Senha", "antiga"), "1234");

    c.senhaCertificado = "5678";
    {
        ArquivoIni ini(ArquivoIniDoPrograma());
        GravarCamposDeConfiguracao(ini, c, "nova");
    }
    EXPECT_EQ(LerSenha(ArquivoIni(ArquivoIniDoPrograma()), "Certificado", "Senha", "nova"), "5678");
}

} // namespace

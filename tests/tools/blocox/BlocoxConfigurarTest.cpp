// blocox configurar: keys written through the program's own settings writer, passwords scrambled
// as the program reads them and never taken from the command line, and a misuse that writes
// nothing.
#include "ArquivoIni.h"
#include "ArquivosDeTeste.h"
#include "ChaveSenhaPadrao.h"
#include "DUZeDFeUtil.h"
#include "Excecoes.h"
#include "Juizes.h"
#include "PastaTemporaria.h"
#include "Processo.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

using Saida = SaidaDePrograma;

// The password key of the build; standard input from the text; ambiente: a variable to add
// ("NAME=value"), none when empty.
Saida Configurar(const std::vector<std::string>& argumentos, const std::string& entrada = "",
                 const std::string& ambiente = "") {
    std::vector<std::string> linha{"env", "-u", "BLOCOX_SENHA", "-u", "BLOCOX_CHAVE_SENHA"};
    if (!ambiente.empty()) {
        linha.push_back(ambiente);
    }
    linha.insert(linha.end(), {BLOCOX_EXECUTAVEL, "configurar"});
    linha.insert(linha.end(), argumentos.begin(), argumentos.end());
    return RodarPrograma(linha, entrada);
}

// The arguments after --config and the settings file.
std::vector<std::string> ComConfig(const std::string& ini, const std::vector<std::string>& argumentos) {
    std::vector<std::string> todos{"--config", ini};
    todos.insert(todos.end(), argumentos.begin(), argumentos.end());
    return todos;
}

std::string Embaralhada(const std::string& senha) {
    return BinarioParaHex(EmbaralharComChave(senha, ChaveSenhaPadrao));
}

class BlocoxConfigurar : public ::testing::Test {
protected:
    PastaTemporaria pasta;
    const std::string ini = pasta.Em("VirodizedOzureZ.ini");
};

TEST_F(BlocoxConfigurar, MisusesExitTwoAndWriteNothing) {
    GravarArquivoTeste(ini, "[CONFIG]\nWSUF=SC\n");
    const std::vector<std::string> casos[] = {
        {},
        {"CONFIG/Certificado"},
        {"Certificado=/c.pfx"},
        {"/Certificado=/c.pfx"},
        {"CONFIG/=x"},
        {"CONFIG/Inexistente=1"},
        {"URL/SC-X=https://x"},
        {"URL/SCP=https://x"},
        // A password on the command line is readable by every user of the machine.
        {"Certificado/Senha=segredo"},
        {"proxy/senha=segredo"},
        {"--outra", "x", "CONFIG/WSUF=PR"},
        {"--config"},
        // One bad key among good ones: not even the good ones are written.
        {"CONFIG/WSUF=PR", "Monitor/PastaEnvio=/pdv/envio", "CONFIG/Nada=1"},
    };
    for (const std::vector<std::string>& argumentos : casos) {
        const std::vector<std::string> linha =
            argumentos == std::vector<std::string>{"--config"} ? argumentos : ComConfig(ini, argumentos);
        SCOPED_TRACE(::testing::PrintToString(argumentos));
        const Saida s = Configurar(linha, "senha-teste\n", "BLOCOX_SENHA=x");
        EXPECT_EQ(s.status, 2) << s.erro;
        EXPECT_NE(s.erro.find("uso: blocox configurar"), std::string::npos) << s.erro;
        EXPECT_EQ(s.padrao, "");
        EXPECT_EQ(LerArquivoTeste(ini), "[CONFIG]\nWSUF=SC\n");
    }
}

TEST_F(BlocoxConfigurar, KeysAndPasswordsAsTheProgramReadsThem) {
    struct Caso {
        const char* caso;
        std::string argumentos, entrada, ambiente;
        std::string secao, chave, esperado;
    } casos[] = {
        {"a text key", "CONFIG/Certificado=/c/cert.pfx", "", "", "CONFIG", "Certificado", "/c/cert.pfx"},
        {"a value with = and spaces", "Monitor/PastaEnvio=/pdv/a=b c", "", "", "Monitor", "PastaEnvio",
         "/pdv/a=b c"},
        {"names in another case", "url/sc-p=https://sefaz.exemplo/ws", "", "", "URL", "SC-P",
         "https://sefaz.exemplo/ws"},
        {"password from BLOCOX_SENHA", "Certificado/Senha=-", "nao-esta\n", "BLOCOX_SENHA=senha-teste",
         "Certificado", "Senha", Embaralhada("senha-teste")},
        {"password from the first line of a pipe", "Proxy/Senha=-", "p\xC3\xA7-1\r\nseguinte\n", "", "Proxy",
         "Senha", Embaralhada("p\xC3\xA7-1")},
        {"an empty password clears it", "Certificado/Senha=", "", "", "Certificado", "Senha", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caso);
        const Saida s = Configurar(ComConfig(ini, {c.argumentos}), c.entrada, c.ambiente);
        EXPECT_EQ(s.status, 0) << s.erro;
        EXPECT_EQ(s.erro, "");
        EXPECT_NE(s.padrao.find(" gravada em " + ini + "\n"), std::string::npos) << s.padrao;
        EXPECT_EQ(ArquivoIni(ini).LerTexto(c.secao, c.chave, "?"), c.esperado);
    }
    // Names in the program's own spelling, whatever case they were typed in.
    EXPECT_NE(LerArquivoTeste(ini).find("[URL]\nSC-P=https://sefaz.exemplo/ws\n"), std::string::npos)
        << LerArquivoTeste(ini);
    // Only the owner may read a file that holds scrambled passwords.
    EXPECT_EQ(std::filesystem::status(ini).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

} // namespace

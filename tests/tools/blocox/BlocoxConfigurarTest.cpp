// blocox configurar: keys written through the program's own settings writer, passwords scrambled
// as the program reads them and never taken from the command line, a misuse that writes nothing,
// and values the program would misread or a certificate it could not sign with refused before
// anything is written.
#include "ArquivoIni.h"
#include "ArquivosDeTeste.h"
#include "ChaveSenhaPadrao.h"
#include "DUZeDFeUtil.h"
#include "Excecoes.h"
#include "Juizes.h"
#include "PastaTemporaria.h"
#include "Processo.h"
#include "TokensDeTeste.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

using apoio::TokensDeTeste;

namespace {

using Saida = SaidaDePrograma;

// The password key of the build; standard input from the text; ambiente: variables to add
// ("NAME=value"), empty ones skipped.
Saida Configurar(const std::vector<std::string>& argumentos, const std::string& entrada = "",
                 const std::vector<std::string>& ambiente = {}) {
    std::vector<std::string> linha{"env", "-u", "BLOCOX_SENHA", "-u", "BLOCOX_CHAVE_SENHA"};
    for (const std::string& variavel : ambiente) {
        if (!variavel.empty()) {
            linha.push_back(variavel);
        }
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

// The file as a case leaves it for the command: its bytes, its inode and its modification time,
// put an hour back so that a rewrite even of the same bytes in the same second would show.
struct Marca {
    std::string bytes;
    ino_t inode = 0;
    timespec modificado{};
};

Marca Marcar(const std::string& arquivo) {
    const timespec umaHoraAtras{::time(nullptr) - 3600, 0};
    const std::array<timespec, 2> tempos{umaHoraAtras, umaHoraAtras};
    EXPECT_EQ(::utimensat(AT_FDCWD, arquivo.c_str(), tempos.data(), 0), 0) << arquivo;
    struct stat dados {};
    EXPECT_EQ(::stat(arquivo.c_str(), &dados), 0) << arquivo;
    return {LerArquivoTeste(arquivo), dados.st_ino, dados.st_mtim};
}

void ConferirIntocado(const std::string& arquivo, const Marca& marca) {
    struct stat dados {};
    ASSERT_EQ(::stat(arquivo.c_str(), &dados), 0) << arquivo;
    EXPECT_EQ(LerArquivoTeste(arquivo), marca.bytes);
    EXPECT_EQ(dados.st_ino, marca.inode);
    EXPECT_EQ(dados.st_mtim.tv_sec, marca.modificado.tv_sec);
    EXPECT_EQ(dados.st_mtim.tv_nsec, marca.modificado.tv_nsec);
}

// The keys as the file holds them after the command: each SECAO/CHAVE=VALOR read back, a password
// given as "-" scrambled from the text given.
void ConferirGravadas(const std::string& arquivo, const std::vector<std::string>& argumentos,
                      const std::string& senha) {
    const ArquivoIni lido(arquivo);
    for (const std::string& a : argumentos) {
        if (a.starts_with("--")) {
            continue;
        }
        const auto barra = a.find('/');
        const auto igual = a.find('=');
        const std::string valor = a.substr(igual + 1);
        EXPECT_EQ(lido.LerTexto(a.substr(0, barra), a.substr(barra + 1, igual - barra - 1), "?"),
                  valor == "-" ? Embaralhada(senha) : valor)
            << a;
    }
}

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
        const Saida s = Configurar(linha, "senha-teste\n", {"BLOCOX_SENHA=x"});
        EXPECT_EQ(s.status, 2) << s.erro;
        EXPECT_NE(s.erro.find("uso: blocox configurar"), std::string::npos) << s.erro;
        EXPECT_EQ(s.padrao, "");
        EXPECT_EQ(LerArquivoTeste(ini), "[CONFIG]\nWSUF=SC\n");
    }
}

TEST_F(BlocoxConfigurar, KeysAndPasswordsAsTheProgramReadsThem) {
    struct Caso {
        const char* caso;
        std::vector<std::string> argumentos;
        std::string entrada, ambiente;
        std::string secao, chave, esperado;
    } casos[] = {
        {"a value with = and spaces",
         {"Monitor/PastaEnvio=/pdv/a=b c"},
         "",
         "",
         "Monitor",
         "PastaEnvio",
         "/pdv/a=b c"},
        {"names in another case",
         {"url/sc-p=https://sefaz.exemplo/ws"},
         "",
         "",
         "URL",
         "SC-P",
         "https://sefaz.exemplo/ws"},
        {"password from BLOCOX_SENHA",
         {"Certificado/Senha=-"},
         "nao-esta\n",
         "BLOCOX_SENHA=senha-teste",
         "Certificado",
         "Senha",
         Embaralhada("senha-teste")},
        {"password from the first line of a pipe",
         {"Proxy/Senha=-"},
         "p\xC3\xA7-1\r\nseguinte\n",
         "",
         "Proxy",
         "Senha",
         Embaralhada("p\xC3\xA7-1")},
        {"an empty password clears it", {"Certificado/Senha="}, "", "", "Certificado", "Senha", ""},
        // A certificate that is not there yet is written only when asked not to look for it; last,
        // since a password written after it would have it looked for.
        {"a text key",
         {"--sem-verificar", "CONFIG/Certificado=/c/cert.pfx"},
         "",
         "",
         "CONFIG",
         "Certificado",
         "/c/cert.pfx"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caso);
        const Saida s = Configurar(ComConfig(ini, c.argumentos), c.entrada, {c.ambiente});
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

// A value the program would misread, or a certificate it could not sign with, is refused with its
// reason before anything is written: the file keeps its bytes, its inode and its time. Without
// looking for the certificate (--sem-verificar: the token has not arrived yet) the certificate is
// written, but a bad value never is.
TEST_F(BlocoxConfigurar, RefusedValuesAndCertificatesLeaveTheFileAsItWas) {
    TokensDeTeste::Instancia();
    const std::string pfx = Pki("ecnpj.pfx");
    const std::string expirado = Pki("expirado.pfx");
    const std::string ausente = pasta.Em("nao-existe.pfx");
    const std::string serie = apoio::SerieDoPem(Pki("ecnpj.pem"));
    const std::string serieExpirado = apoio::SerieDoPem(Pki("expirado.pem"));
    const std::string softhsm = "Certificado/ModuloPKCS11=" + TokensDeTeste::ModuloSoftHsm();
    const std::string moduloAusente = pasta.Em("nao-existe.so");
    const std::string estados =
        "(SC, AC, AL, AM, AP, BA, CE, DF, ES, GO, MA, MG, MS, MT, PA, PB, PE, PI, PR, RJ, "
        "RN, RO, RR, RS, SE, SP, TO).";
    struct Caso {
        const char* caso;
        std::vector<std::string> argumentos;
        std::string senha;      // BLOCOX_SENHA, unset when empty
        std::string recusa;     // the line on standard error after "blocox configurar: "
        bool semVerificarGrava; // --sem-verificar writes the same keys
    } casos[] = {
        {"an environment other than H or P",
         {"CONFIG/WSAmbiente=X"},
         "",
         "CONFIG/WSAmbiente=X recusado: o ambiente \xC3\xA9 H (homologa\xC3\xA7\xC3\xA3o) ou P "
         "(produ\xC3\xA7\xC3\xA3o).",
         false},
        // The program reads "p" as homologation.
        {"production in lower case",
         {"CONFIG/WSAmbiente=p"},
         "",
         "CONFIG/WSAmbiente=p recusado: o ambiente \xC3\xA9 H (homologa\xC3\xA7\xC3\xA3o) ou P "
         "(produ\xC3\xA7\xC3\xA3o).",
         false},
        {"a state outside the table",
         {"CONFIG/WSUF=XX"},
         "",
         "CONFIG/WSUF=XX recusado: o estado n\xC3\xA3o est\xC3\xA1 na tabela de endere\xC3\xA7os " + estados,
         false},
        {"an address of another scheme",
         {"URL/SC-P=ftp://x"},
         "",
         "URL/SC-P=ftp://x recusado: o endere\xC3\xA7o deve come\xC3\xA7"
         "ar com http:// ou https://.",
         false},
        {"an address without a scheme",
         {"URL/SC-P=recepcao.exemplo/ws"},
         "",
         "URL/SC-P=recepcao.exemplo/ws recusado: o endere\xC3\xA7o deve come\xC3\xA7"
         "ar com http:// ou https://.",
         false},
        {"the address of a state outside the table",
         {"URL/XX-P=https://x"},
         "",
         "URL/XX-P=https://x recusado: o estado XX n\xC3\xA3o est\xC3\xA1 na tabela de endere\xC3\xA7os " +
             estados,
         false},
        {"a certificate type in another case",
         {"CONFIG/Tipo=openssl"},
         "",
         "CONFIG/Tipo=openssl recusado: o tipo \xC3\xA9 CAPICOM (certificado no token) ou OPENSSL (arquivo "
         "PFX).",
         false},
        {"one bad value among good ones",
         {"CONFIG/WSUF=PR", "Monitor/PastaEnvio=/pdv/envio", "CONFIG/WSAmbiente=X"},
         "",
         "CONFIG/WSAmbiente=X recusado: o ambiente \xC3\xA9 H (homologa\xC3\xA7\xC3\xA3o) ou P "
         "(produ\xC3\xA7\xC3\xA3o).",
         false},
        {"a PFX file that is not there",
         {"CONFIG/Tipo=OPENSSL", "CONFIG/Certificado=" + ausente, "Certificado/Senha=-"},
         SenhaPki,
         "Certificado " + ausente + " recusado: Arquivo: " + ausente +
             " n\xC3\xA3o encontrado, e DadosPFX n\xC3\xA3o informado",
         true},
        {"a wrong password",
         {"CONFIG/Tipo=OPENSSL", "CONFIG/Certificado=" + pfx, "Certificado/Senha=-"},
         "errada",
         "Certificado " + pfx +
             " recusado: Erro ao ler informa\xC3\xA7\xC3\xB5"
             "es do Certificado. Provavelmente a senha est\xC3\xA1 errada",
         true},
        {"an expired PFX",
         {"CONFIG/Tipo=OPENSSL", "CONFIG/Certificado=" + expirado, "Certificado/Senha=-"},
         SenhaPki,
         "Certificado " + expirado + " recusado: vencido em 30/06/2021.",
         true},
        {"a serial number on no token",
         {"CONFIG/Tipo=CAPICOM", "CONFIG/Certificado=0BADC0FFEE", softhsm},
         "",
         "Certificado 0BADC0FFEE recusado: Certificado Digital n\xC3\xA3o encontrado!",
         true},
        {"an expired certificate on a token",
         {"CONFIG/Tipo=CAPICOM", "CONFIG/Certificado=" + serieExpirado, softhsm},
         "",
         "Certificado " + serieExpirado + " recusado: vencido em 30/06/2021.",
         true},
        {"a module that cannot be loaded",
         {"CONFIG/Tipo=CAPICOM", "CONFIG/Certificado=" + serie, "Certificado/ModuloPKCS11=" + moduloAusente},
         "",
         "Certificado " + serie +
             " recusado: N\xC3\xA3o foi poss\xC3\xADvel carregar o m\xC3\xB3"
             "dulo PKCS#11: " +
             moduloAusente,
         true},
    };
    const std::string inicial = "[CONFIG]\nWSUF=SC\n";
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caso);
        GravarArquivoTeste(ini, inicial);
        const Marca antes = Marcar(ini);
        const std::string senha = c.senha.empty() ? "" : "BLOCOX_SENHA=" + c.senha;
        const Saida s = Configurar(ComConfig(ini, c.argumentos), "", {senha});
        EXPECT_EQ(s.status, 2) << s.erro;
        EXPECT_NE(s.erro.find("blocox configurar: " + c.recusa), std::string::npos) << s.erro;
        EXPECT_NE(s.erro.find("Nada foi gravado."), std::string::npos) << s.erro;
        EXPECT_EQ(s.padrao, "");
        ConferirIntocado(ini, antes);

        std::vector<std::string> semVerificar{"--sem-verificar"};
        semVerificar.insert(semVerificar.end(), c.argumentos.begin(), c.argumentos.end());
        const Saida gravado = Configurar(ComConfig(ini, semVerificar), "", {senha});
        if (c.semVerificarGrava) {
            EXPECT_EQ(gravado.status, 0) << gravado.erro;
            EXPECT_EQ(gravado.erro, "");
            ConferirGravadas(ini, c.argumentos, c.senha);
        } else {
            EXPECT_EQ(gravado.status, 2) << gravado.erro;
            EXPECT_NE(gravado.erro.find("blocox configurar: " + c.recusa), std::string::npos) << gravado.erro;
            ConferirIntocado(ini, antes);
        }
    }
}

// Good values are written; the certificate the settings will name is opened or found first, a
// token's without its PIN (pkcs11-spy counts the logins).
TEST_F(BlocoxConfigurar, GoodValuesAndUsableCertificatesAreWritten) {
    const TokensDeTeste& tokens = TokensDeTeste::Instancia();
    struct Caso {
        const char* caso;
        std::vector<std::string> argumentos;
        std::string senha; // BLOCOX_SENHA, unset when empty
    } casos[] = {
        {"a PFX file with its password",
         {"CONFIG/Tipo=OPENSSL", "CONFIG/Certificado=" + Pki("ecnpj.pfx"), "Certificado/Senha=-"},
         SenhaPki},
        {"a certificate on a token",
         {"CONFIG/Tipo=CAPICOM", "CONFIG/Certificado=" + apoio::SerieDoPem(Pki("ecnpj.pem")),
          "Certificado/ModuloPKCS11=" + TokensDeTeste::ModuloSpy()},
         ""},
        // Token C shows its key only after login: the certificate is enough to find it.
        {"a certificate on a card-shaped token",
         {"CONFIG/Tipo=CAPICOM", "CONFIG/Certificado=" + apoio::SerieDoPem(Pki("longo.pem")),
          "Certificado/ModuloPKCS11=" + TokensDeTeste::ModuloSpy()},
         ""},
        {"the token's PIN, which is not tried",
         {"CONFIG/Tipo=CAPICOM", "CONFIG/Certificado=" + apoio::SerieDoPem(Pki("ecnpj.pem")),
          "Certificado/Senha=-", "Certificado/ModuloPKCS11=" + TokensDeTeste::ModuloSpy()},
         TokensDeTeste::PinA},
        {"environments, a state and addresses",
         {"CONFIG/WSAmbiente=H", "CONFIG/WSUF=PR", "URL/PR-H=http://recepcao.exemplo/ws",
          "URL/PR-P=HTTPS://recepcao.exemplo/ws", "URL/SC-H="},
         ""},
        // Clearing the certificate leaves nothing to look for.
        {"no certificate", {"CONFIG/Certificado="}, ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caso);
        const std::string senha = c.senha.empty() ? "" : "BLOCOX_SENHA=" + c.senha;
        // pkcs11-spy keeps a few buffers after C_Finalize that the leak checker cannot name once
        // it is unloaded.
        const Saida s = Configurar(ComConfig(ini, c.argumentos), "", {senha, "ASAN_OPTIONS=detect_leaks=0"});
        EXPECT_EQ(s.status, 0) << s.erro;
        EXPECT_EQ(s.erro, "");
        EXPECT_EQ(static_cast<std::size_t>(std::count(s.padrao.begin(), s.padrao.end(), '\n')),
                  c.argumentos.size())
            << s.padrao;
        ConferirGravadas(ini, c.argumentos, c.senha);
    }
    EXPECT_GE(tokens.ChamadasNoSpy("C_GetSlotList"), 1);
    EXPECT_EQ(tokens.ChamadasNoSpy("C_Login"), 0);
}

// The certificate changed on its own is opened with the password already in the file; one that
// password does not open is refused.
TEST_F(BlocoxConfigurar, TheStoredPasswordOpensANewCertificate) {
    const std::string pfx = Pki("ecnpj.pfx");
    const Saida senha = Configurar(ComConfig(ini, {"Certificado/Senha=-"}), "", {"BLOCOX_SENHA=" + SenhaPki});
    ASSERT_EQ(senha.status, 0) << senha.erro;
    const Saida certificado =
        Configurar(ComConfig(ini, {"CONFIG/Tipo=OPENSSL", "CONFIG/Certificado=" + pfx}));
    EXPECT_EQ(certificado.status, 0) << certificado.erro;
    EXPECT_EQ(ArquivoIni(ini).LerTexto("CONFIG", "Certificado", ""), pfx);

    const Saida outra = Configurar(ComConfig(ini, {"Certificado/Senha=-"}), "", {"BLOCOX_SENHA=outra"});
    EXPECT_EQ(outra.status, 2) << outra.erro;
    EXPECT_NE(outra.erro.find("blocox configurar: Certificado " + pfx + " recusado: "), std::string::npos)
        << outra.erro;
    EXPECT_EQ(ArquivoIni(ini).LerTexto("Certificado", "Senha", ""), Embaralhada(SenhaPki));

    // Stored under a key the next command does not have, the password opens nothing: said so.
    const Saida tecnico = Configurar(ComConfig(ini, {"Certificado/Senha=-"}), "",
                                     {"BLOCOX_SENHA=" + SenhaPki, "BLOCOX_CHAVE_SENHA=chave do t\xC3\xA9"
                                                                  "cnico"});
    ASSERT_EQ(tecnico.status, 0) << tecnico.erro;
    const Marca antes = Marcar(ini);
    const Saida semAChave = Configurar(ComConfig(ini, {"CONFIG/Certificado=" + pfx}));
    EXPECT_EQ(semAChave.status, 2) << semAChave.erro;
    EXPECT_NE(
        semAChave.erro.find("blocox configurar: Certificado " + pfx +
                            " recusado: A senha [Certificado] Senha do arquivo de configura\xC3\xA7\xC3\xB5"
                            "es foi gravada com outra chave de embaralhamento (BLOCOX_CHAVE_SENHA)."),
        std::string::npos)
        << semAChave.erro;
    ConferirIntocado(ini, antes);
}

} // namespace

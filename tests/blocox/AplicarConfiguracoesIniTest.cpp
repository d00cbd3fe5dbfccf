/*
 * Checks the way the program's settings travel: LerConfiguracoesDoPrograma turns an ini file into
 * a plain structure, and AplicarConfiguracoes copies that structure into the component's
 * configuration and its SSL facade. The first tests cover the key that scrambles stored passwords
 * and the stored form itself, with no component involved. The others share a fixture that writes a
 * new ini file for each case and then compare both ends of the copy. The key may come from an
 * environment variable, which is state of the whole process, so the test that sets it also removes
 * it. The last test, built only when a test PKI folder is defined, goes on to a real send.
 */
#include "AplicarConfiguracoesIni.h"

#include "ArquivoIni.h"
#include "ChaveSenha.h"
#include "ChaveSenhaPadrao.h"
#include "DUZeDFeException.h"
#include "DUZeDFeUtil.h"
#include "PastaTemporaria.h"
#include "Plataforma.h"
#include "VIDiZadodO.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {
// Handed explicitly to both the writing and the reading side, so the tests that use it do not
// depend on BLOCOX_CHAVE_SENHA.
const std::string Chave = ChaveSenhaPadrao;

// Three states are told apart: an unset variable gives the build's key, a set one gives its own
// value, and one that is set but empty is an error instead of a silent return to the build's key.
TEST(ChaveSenha, BuildValueUnlessTheEnvironmentNamesAnother) {
    ::unsetenv("BLOCOX_CHAVE_SENHA");
    EXPECT_EQ(ChaveDeEmbaralhamentoDeSenha(), ChaveSenhaPadrao);
    ::setenv("BLOCOX_CHAVE_SENHA", "", 1);
    // Caught by hand because the message is compared too, and it must name the variable to
    // correct.
    try {
        (void)ChaveDeEmbaralhamentoDeSenha();
        ADD_FAILURE() << "an empty key was accepted";
    } catch (const EDUZeDFeException& e) {
        EXPECT_STREQ(e.what(), "A chave de embaralhamento das senhas está vazia (variável de ambiente "
                               "BLOCOX_CHAVE_SENHA); informe uma chave não vazia.");
    }
    ::setenv("BLOCOX_CHAVE_SENHA", "outra-chave", 1);
    EXPECT_EQ(ChaveDeEmbaralhamentoDeSenha(), "outra-chave");
    ::unsetenv("BLOCOX_CHAVE_SENHA");
}

// Each byte is combined with the key by exclusive or and written as two hex digits: 'a' is 0x61
// and 'R' is 0x52, which gives 0x33, stored as "33". A byte equal to its key byte would give zero
// and is kept as it is, hence "52" for "R". Reading also accepts lower-case digits, and accented
// letters go through byte by byte.
TEST(SenhaNoArquivo, ReadFromTheUpperCaseHexOfTheScrambledBytes) {
    PastaTemporaria pasta;
    const std::string arquivo = pasta.Em("s.ini");
    struct Case {
        std::string gravado, senha;
    } casos[] = {
        {"", ""},
        // 'R' equals the key's first character, so it is stored unchanged at position 1.
        {"52", "R"},
        {BinarioParaHex(std::string(1, static_cast<char>('a' ^ 'R'))), "a"},
        {BinarioParaHex(EmbaralharComChave("senha-teste", Chave)), "senha-teste"},
        {Minusculas(BinarioParaHex(EmbaralharComChave("senha-teste", Chave))), "senha-teste"},
        {BinarioParaHex(EmbaralharComChave("çãõ 12345678", Chave)), "çãõ 12345678"},
        // A trailing odd digit is dropped.
        {"33F", "a"},
    };
    for (const auto& c : casos) {
        {
            // The same stored text goes under both sections, since the certificate's and the
            // proxy's passwords are read by the same rule. The block closes the ini object before
            // the file is read.
            ArquivoIni ini(arquivo);
            ini.GravarTexto("Certificado", "Senha", c.gravado);
            ini.GravarTexto("Proxy", "Senha", c.gravado);
        }
        const auto lidas = LerConfiguracoesDoPrograma(arquivo, Chave);
        EXPECT_EQ(lidas.Senha, c.senha) << c.gravado;
        EXPECT_EQ(lidas.ProxySenha, c.senha) << c.gravado;
    }
}

class Aplicar : public ::testing::Test {
protected:
    // Starts from libNone, so that a library seen later can only have come from the settings
    // applied.
    Aplicar() { componente.Configuracoes().Geral().SetSSLLib(TSSLLib::libNone); }
    // Writes a new ini file from section, key and value triples and returns its path. There is one
    // path per test, so a second call replaces the file of the first.
    std::string Arquivo(const std::vector<std::array<std::string, 3>>& valores,
                        const std::string& senhaCert = "", const std::string& senhaProxy = "") {
        const std::string caminho = pasta.Em("VirodizedOzureZ.ini");
        std::error_code ignorado;
        // Without the removal, keys of an earlier case in a loop would stay in the file. The
        // error_code form keeps the call from throwing.
        std::filesystem::remove(caminho, ignorado);
        ArquivoIni ini(caminho);
        for (const auto& [secao, chave, valor] : valores) {
            ini.GravarTexto(secao, chave, valor);
        }
        // An empty password leaves the key out of the file altogether, which is not the same as
        // writing an empty value.
        if (!senhaCert.empty()) {
            GravarSenha(ini, "Certificado", "Senha", senhaCert, Chave);
        }
        if (!senhaProxy.empty()) {
            GravarSenha(ini, "Proxy", "Senha", senhaProxy, Chave);
        }
        return caminho;
    }
    PastaTemporaria pasta;
    TVIDiZadodO componente;
};

// A missing file is no error: reading gives a complete structure, with the certificate store as
// the type, SC as the state and 5000 as the time-out, and leaves the rest empty or zero.
TEST_F(Aplicar, MissingFileGivesTheWindowsDefaults) {
    const auto c = LerConfiguracoesDoPrograma(pasta.Em("nao-existe.ini"), Chave);
    EXPECT_EQ(c.Certificado, "");
    EXPECT_TRUE(c.TipoCapicom);
    EXPECT_EQ(c.Senha, "");
    EXPECT_EQ(c.ArquivoCA, "");
    EXPECT_EQ(c.ProxyHost, "");
    EXPECT_EQ(c.ProxyPorta, 0);
    EXPECT_EQ(c.ProxyUser, "");
    EXPECT_EQ(c.ProxySenha, "");
    EXPECT_EQ(c.UF, "SC");
    EXPECT_EQ(c.TimeOut, 5000);
}

// CONFIG/TimeOut sets each network phase's limit of both back-ends' clients; what is not a
// positive whole number keeps the default.
TEST_F(Aplicar, TheTimeOutOfTheFileReachesTheFacade) {
    struct Case {
        const char* gravado;
        int lido;
    };
    // Blanks around the number are ignored, and a value above 3600000 is cut to that ceiling
    // instead of being refused: 99999999 becomes 3600000.
    const Case casos[] = {
        {"60000", 60000}, {"1", 1},   {"0", 5000},           {"-1", 5000},
        {"abc", 5000},    {"", 5000}, {"99999999", 3600000}, {" 20000 ", 20000},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.gravado);
        const auto lidas = LerConfiguracoesDoPrograma(Arquivo({{"CONFIG", "TimeOut", c.gravado}}), Chave);
        EXPECT_EQ(lidas.TimeOut, c.lido);
        // The component is shared by all the cases, so "0" coming after "1" also proves that the
        // default overwrites an earlier value.
        AplicarConfiguracoes(lidas, componente);
        EXPECT_EQ(componente.Configuracoes().WebServices().TimeOut(), c.lido);
        EXPECT_EQ(componente.SSL().TimeOut(), c.lido);
    }
}

// Most values are checked twice, in the configuration and in the facade, because the transport
// works from the facade and a value that stopped in the configuration would have no effect on a
// send.
TEST_F(Aplicar, APfxFileSettingReachesTheComponentAndTheFacade) {
    const auto c = LerConfiguracoesDoPrograma(Arquivo({{"CONFIG", "Tipo", "OPENSSL"},
                                                       {"CONFIG", "Certificado", "/certs/ecnpj.pfx"},
                                                       {"CONFIG", "WSUF", "RS"},
                                                       {"Certificado", "ArquivoCA", "/certs/ca.pem"},
                                                       {"Proxy", "Host", "proxy.local"},
                                                       {"Proxy", "Porta", "3128"},
                                                       {"Proxy", "User", "joao"}},
                                                      "senha-teste", "segredo do proxy"),
                                              Chave);
    AplicarConfiguracoes(c, componente);
    auto& cfg = componente.Configuracoes();
    auto& ssl = componente.SSL();
    EXPECT_EQ(cfg.Geral().SSLLib(), TSSLLib::libOpenSSL);
    EXPECT_EQ(ssl.SSLLib(), TSSLLib::libOpenSSL);
    EXPECT_EQ(cfg.Certificados().ArquivoPFX(), "/certs/ecnpj.pfx");
    EXPECT_EQ(ssl.ArquivoPFX(), "/certs/ecnpj.pfx");
    EXPECT_EQ(cfg.Certificados().Senha(), "senha-teste");
    EXPECT_EQ(ssl.Senha(), "senha-teste");
    EXPECT_EQ(cfg.Certificados().ArquivoCA(), "/certs/ca.pem");
    EXPECT_EQ(ssl.ArquivoCA(), "/certs/ca.pem");
    EXPECT_EQ(ssl.ProxyHost(), "proxy.local");
    // The port is a number in the structure and text in the facade.
    EXPECT_EQ(ssl.ProxyPort(), "3128");
    EXPECT_EQ(ssl.ProxyUser(), "joao");
    EXPECT_EQ(ssl.ProxyPass(), "segredo do proxy");
    EXPECT_EQ(cfg.WebServices().UF(), "RS");
    // Nothing in the file gives this number: it follows from the state, 43 being the IBGE code of
    // RS.
    EXPECT_EQ(cfg.WebServices().UFCodigo(), 43);
}

// The one Certificado value is a serial number or a file path, depending on Tipo. As a serial, "0a
// 1b" is normalised to "0A1B"; as a path it is kept letter for letter. The field that was not
// chosen keeps its earlier value. Only "CAPICOM" in capitals selects the store: "capicom" and even
// an empty value mean a file, while a missing key falls back to the store.
TEST_F(Aplicar, OnlyCapicomWrittenExactlySelectsTheStore) {
    struct Case {
        std::string tipo;
        TSSLLib lib;
        std::string numeroSerie, arquivoPFX;
    } casos[] = {
        {"CAPICOM", TSSLLib::libCapicom, "0A1B", "/anterior.pfx"},
        {"OPENSSL", TSSLLib::libOpenSSL, "ANTERIOR", "0a 1b"},
        {"openssl", TSSLLib::libOpenSSL, "ANTERIOR", "0a 1b"},
        {"capicom", TSSLLib::libOpenSSL, "ANTERIOR", "0a 1b"},
        {"", TSSLLib::libOpenSSL, "ANTERIOR", "0a 1b"},
        {"<sem chave>", TSSLLib::libCapicom, "0A1B", "/anterior.pfx"},
    };
    for (const auto& c : casos) {
        // A new component for each case, with known earlier values, so that an untouched field can
        // be told from one that was cleared.
        TVIDiZadodO outro;
        outro.Configuracoes().Geral().SetSSLLib(TSSLLib::libNone);
        outro.Configuracoes().Certificados().SetNumeroSerie("anterior");
        outro.Configuracoes().Certificados().SetArquivoPFX("/anterior.pfx");
        std::vector<std::array<std::string, 3>> valores{{"CONFIG", "Certificado", "0a 1b"}};
        // "<sem chave>" is a mark of this table and is never written: it leaves Tipo out of the
        // file.
        if (c.tipo != "<sem chave>") {
            valores.push_back({"CONFIG", "Tipo", c.tipo});
        }
        AplicarConfiguracoes(LerConfiguracoesDoPrograma(Arquivo(valores), Chave), outro);
        EXPECT_EQ(outro.Configuracoes().Geral().SSLLib(), c.lib) << c.tipo;
        EXPECT_EQ(outro.Configuracoes().Certificados().NumeroSerie(), c.numeroSerie) << c.tipo;
        EXPECT_EQ(outro.Configuracoes().Certificados().ArquivoPFX(), c.arquivoPFX) << c.tipo;
    }
}

TEST_F(Aplicar, OddValuesFollowTheWindowsReading) {
    // PR differs from the reader's default, SC, so a fall back to the default would show.
    componente.Configuracoes().WebServices().SetUF("PR");
    const auto c = LerConfiguracoesDoPrograma(
        Arquivo({{"Proxy", "Porta", "80a"}, {"CONFIG", "WSUF", "Santa Catarina"}}), Chave);
    // "80a" is refused as a whole and not read as 80; the resulting zero reaches the facade as
    // "0".
    EXPECT_EQ(c.ProxyPorta, 0);
    AplicarConfiguracoes(c, componente);
    EXPECT_EQ(componente.Configuracoes().WebServices().UF(), "PR")
        << "an unknown state leaves the UF as it was";
    EXPECT_EQ(componente.SSL().ProxyPort(), "0");
}

// Settings may be applied repeatedly, so values that did not change must not be set again: that
// would discard what was already loaded from the PFX.
TEST_F(Aplicar, ApplyingTheSameSettingsAgainChangesNothingInTheFacade) {
    ConfiguracoesDoPrograma cfg;
    cfg.TipoCapicom = false;
    cfg.Certificado = "/a.pfx";
    cfg.Senha = "s";
    AplicarConfiguracoes(cfg, componente);
    const std::string chave = componente.Configuracoes().Certificados().ChaveSenha();
    // A marker in place of real PFX contents; it survives the second call only if the path is left
    // alone.
    componente.SSL().SetDadosPFX("carregado");
    AplicarConfiguracoes(cfg, componente);
    EXPECT_EQ(componente.SSL().DadosPFX(), "carregado") << "the PFX path was set again";
    EXPECT_EQ(componente.Configuracoes().Certificados().ChaveSenha(), chave) << "the password was set again";
}

#ifdef BLOCOX_PKI_DIR
// The whole road from the settings file to the transport, with a real PFX: the scrambled password
// opens it, and a file without the URL key sends to the bare operation suffix.
TEST_F(Aplicar, ASettingsFileWithARealPfxAndNoUrlKey) {
    const std::string pki = BLOCOX_PKI_DIR;
    // The only address is under SC-P while WSAmbiente is H, so the send finds none for its own
    // environment and must not borrow the other one.
    const std::string arquivo = Arquivo({{"CONFIG", "Tipo", "OPENSSL"},
                                         {"CONFIG", "Certificado", pki + "/ecnpj.pfx"},
                                         {"CONFIG", "WSAmbiente", "H"},
                                         {"Certificado", "ArquivoCA", pki + "/ca.pem"},
                                         {"URL", "SC-P", "https://127.0.0.1:9/wsDfeSiv/Recepcao.asmx"}},
                                        "senha-teste");
    componente.DefinirArquivoDeConfiguracoes(arquivo);
    AplicarConfiguracoes(LerConfiguracoesDoPrograma(arquivo, Chave), componente);
    // The CNPJ comes from inside the PFX, so this value proves that the password was stored,
    // unscrambled and accepted.
    EXPECT_EQ(componente.SSL().CertCnpj(), "12345678000195");

    auto& enviar = componente.WebServices().EnviarBlocoX();
    enviar.XML = "<ReducaoZ><Mensagem/><Signature/></ReducaoZ>";
    try {
        enviar.Executar();
        // FAIL reports and leaves the test at once; it throws nothing, so the catch below sees
        // only the component's exception.
        FAIL() << "a send without address succeeded";
    } catch (const EDUZeDFeException& e) {
        // rfind with position 0 can match only at the start, so this tests the prefix; the HTTP
        // part may come anywhere after it.
        EXPECT_EQ(std::string(e.what()).rfind("\r\nErro Interno: ", 0), 0U) << e.what();
        EXPECT_NE(std::string(e.what()).find("\r\nErro HTTP: "), std::string::npos) << e.what();
    }
    // An empty address leaves just the operation's suffix, and the failed send leaves no reply
    // text behind.
    EXPECT_EQ(enviar.URL(), "?op=Enviar");
    EXPECT_EQ(enviar.Retorno(), "");
}
#endif

} // namespace

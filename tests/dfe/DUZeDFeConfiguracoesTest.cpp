/*
 * Checks the settings tree of the component: the defaults of each group, what the setters accept
 * or correct, and which values they pass on. Several setters write to the component's SSL facade
 * as well as to their own group, so these tests read both sides. Values that depend on the time or
 * on the executable's place are made repeatable by replacing the clock and the path. The fixture
 * puts both back, since they belong to the whole process.
 */
#include "DUZeDFeConfiguracoes.h"

#include "ArquivosDeTeste.h"
#include "DUZeDFe.h"
#include "DUZeDFeException.h"
#include "DUZeDFeUtil.h"
#include "Plataforma.h"
#include "Relogio.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Each test gets a component that starts without a back-end, so no certificate back-end is
// involved in what is only about settings.
class Configuracoes : public ::testing::Test {
protected:
    void SetUp() override { componente.Configuracoes().Geral().SetSSLLib(TSSLLib::libNone); }
    void TearDown() override {
        Relogio::definir(nullptr);
        Plataforma::DefinirCaminhoDoExecutavel("");
    }
    TDUZeDFe componente;
    // Refers to the component's own settings, so it has to be declared after the component.
    TConfiguracoes& cfg = componente.Configuracoes();
};

// Does not use the fixture, which changes the SSL library and would hide its default.
TEST(ConfiguracoesPadrao, EveryGroupStartsWithItsDefaults) {
    TDUZeDFe componente;
    auto& cfg = componente.Configuracoes();
    EXPECT_EQ(cfg.Nome(), "Configuracoes");
    EXPECT_EQ(cfg.Geral().Nome(), "GeralConf");
    EXPECT_EQ(cfg.WebServices().Nome(), "WebServicesConf");
    EXPECT_EQ(cfg.Certificados().Nome(), "CertificadosConf");
    EXPECT_EQ(cfg.Arquivos().Nome(), "ArquivosConf");

    auto& geral = cfg.Geral();
    EXPECT_EQ(geral.SSLLib(), TSSLLib::libCapicom);
    EXPECT_EQ(geral.FormaEmissao(), TpcnTipoEmissao::teNormal);
    EXPECT_EQ(geral.FormaEmissaoCodigo(), 1);
    EXPECT_TRUE(geral.Salvar());
    EXPECT_TRUE(geral.ExibirErroSchema());
    EXPECT_EQ(geral.FormatoAlerta(), "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
    EXPECT_TRUE(geral.RetirarAcentos());
    EXPECT_TRUE(geral.RetirarEspacos());
    EXPECT_TRUE(geral.ValidarDigest());

    auto& ws = cfg.WebServices();
    EXPECT_FALSE(ws.Visualizar());
    EXPECT_EQ(ws.UF(), "SP");
    // Derived from the state and never set on its own: SP gives 35.
    EXPECT_EQ(ws.UFCodigo(), 35);
    EXPECT_EQ(ws.Ambiente(), TpcnTipoAmbiente::taHomologacao);
    EXPECT_EQ(ws.AmbienteCodigo(), 2);
    EXPECT_EQ(ws.ProxyHost(), "");
    EXPECT_EQ(ws.ProxyPort(), "");
    EXPECT_EQ(ws.ProxyUser(), "");
    EXPECT_EQ(ws.ProxyPass(), "");
    EXPECT_EQ(ws.AguardarConsultaRet(), 0U);
    EXPECT_EQ(ws.Tentativas(), 5);
    EXPECT_EQ(ws.IntervaloTentativas(), 1000U);
    EXPECT_FALSE(ws.AjustaAguardaConsultaRet());
    EXPECT_FALSE(ws.Salvar());
    EXPECT_TRUE(ws.Params().empty());
    EXPECT_EQ(ws.TimeOut(), 5000);
    EXPECT_EQ(ws.QuebradeLinha(), "|");
    EXPECT_EQ(ws.TimeZoneConf().ModoDeteccao(), TTimeZoneModoDeteccao::tzSistema);
    // Outside manual mode the text stays empty, even though the system's offset is known.
    EXPECT_EQ(ws.TimeZoneConf().TimeZoneStr(), "");

    auto& cert = cfg.Certificados();
    EXPECT_EQ(cert.ArquivoPFX(), "");
    EXPECT_EQ(cert.DadosPFX(), "");
    EXPECT_EQ(cert.NumeroSerie(), "");
    EXPECT_EQ(cert.Senha(), "");
    EXPECT_TRUE(cert.VerificarValidade());
    EXPECT_EQ(cert.ArquivoCA(), "");

    auto& arq = cfg.Arquivos();
    EXPECT_TRUE(arq.Salvar());
    EXPECT_FALSE(arq.AdicionarLiteral());
    EXPECT_FALSE(arq.SepararPorCNPJ());
    EXPECT_FALSE(arq.SepararPorModelo());
    EXPECT_FALSE(arq.SepararPorMes());
}

// A null owner is refused in the constructor with the component's own exception.
TEST(ConfiguracoesPadrao, ARootWithoutOwnerIsRefused) {
    try {
        TConfiguracoes semDono(nullptr);
        FAIL() << "a root without owner was accepted";
    } catch (const EDUZeDFeException& e) {
        EXPECT_STREQ(e.what(), "Owner de TConfiguracoes deve ser do tipo TDUZeDFe");
    }
}

// Surrounding spaces and letter case are forgiven, so "sc" and " RS" are taken. An unknown text is
// ignored without an error and leaves state and code as they were. The order of the rows therefore
// matters: "XX" after RS still reads RS and 43, and "SPX" after BA still reads BA and 29.
TEST_F(Configuracoes, UFAcceptsOnlyTheExactStateCodes) {
    struct Case {
        std::string uf, esperadoUF;
        int esperadoCodigo;
    } casos[] = {
        {"SC", "SC", 42}, {"sc", "SC", 42}, {"RS", "RS", 43}, {" RS", "RS", 43}, {"XX", "RS", 43},
        {"", "RS", 43},   {"AC", "AC", 12}, {"TO", "TO", 17}, {"DF", "DF", 53},  {"SP", "SP", 35},
        {"Sp", "SP", 35}, {"RJ", "RJ", 33}, {"MG", "MG", 31}, {"BA", "BA", 29},  {"SPX", "BA", 29},
    };
    for (const auto& c : casos) {
        cfg.WebServices().SetUF(c.uf);
        EXPECT_EQ(cfg.WebServices().UF(), c.esperadoUF) << "after " << c.uf;
        EXPECT_EQ(cfg.WebServices().UFCodigo(), c.esperadoCodigo) << "after " << c.uf;
    }
}

// Covers the 26 states and the Federal District. Consecutive rows differ, so a state missing from
// the table would show the one before it.
TEST_F(Configuracoes, EveryStateHasItsIbgeCode) {
    struct Case {
        const char* uf;
        int codigo;
    } casos[] = {{"RO", 11}, {"AC", 12}, {"AM", 13}, {"RR", 14}, {"PA", 15}, {"AP", 16}, {"TO", 17},
                 {"MA", 21}, {"PI", 22}, {"CE", 23}, {"RN", 24}, {"PB", 25}, {"PE", 26}, {"AL", 27},
                 {"SE", 28}, {"BA", 29}, {"MG", 31}, {"ES", 32}, {"RJ", 33}, {"SP", 35}, {"PR", 41},
                 {"SC", 42}, {"RS", 43}, {"MS", 50}, {"MT", 51}, {"GO", 52}, {"DF", 53}};
    for (const auto& c : casos) {
        cfg.WebServices().SetUF(c.uf);
        EXPECT_EQ(cfg.WebServices().UF(), c.uf);
        EXPECT_EQ(cfg.WebServices().UFCodigo(), c.codigo) << c.uf;
    }
}

// The numeric codes follow from the enumeration and have no setter used here. A new value needs
// its own code, because these numbers are fixed one by one.
TEST_F(Configuracoes, CodeDerivingSettersFollowTheEnumeration) {
    struct Case {
        TpcnTipoEmissao forma;
        int codigo;
    } casos[] = {{TpcnTipoEmissao::teNormal, 1}, {TpcnTipoEmissao::teContingencia, 2},
                 {TpcnTipoEmissao::teSCAN, 3},   {TpcnTipoEmissao::teDPEC, 4},
                 {TpcnTipoEmissao::teFSDA, 5},   {TpcnTipoEmissao::teSVCAN, 6},
                 {TpcnTipoEmissao::teSVCRS, 7},  {TpcnTipoEmissao::teSVCSP, 8},
                 {TpcnTipoEmissao::teOffLine, 9}};
    for (const auto& c : casos) {
        cfg.Geral().SetFormaEmissao(c.forma);
        EXPECT_EQ(cfg.Geral().FormaEmissaoCodigo(), c.codigo);
    }
    cfg.WebServices().SetAmbiente(TpcnTipoAmbiente::taProducao);
    EXPECT_EQ(cfg.WebServices().AmbienteCodigo(), 1);
    cfg.WebServices().SetAmbiente(TpcnTipoAmbiente::taHomologacao);
    EXPECT_EQ(cfg.WebServices().AmbienteCodigo(), 2);
}

// Values out of range are corrected and not refused. Zero or fewer attempts become 5, while 1 is
// kept. Intervals under 1000 are raised to 1000, so 999 becomes 1000 and 1001 stays.
TEST_F(Configuracoes, RetriesAndIntervalAreCorrected) {
    struct CaseT {
        int32_t valor, esperado;
    } tentativas[] = {{0, 5}, {-3, 5}, {1, 1}, {7, 7}};
    for (const auto& c : tentativas) {
        cfg.WebServices().SetTentativas(c.valor);
        EXPECT_EQ(cfg.WebServices().Tentativas(), c.esperado) << c.valor;
    }
    struct CaseI {
        uint32_t valor, esperado;
    } intervalos[] = {{0, 1000}, {999, 1000}, {1000, 1000}, {1001, 1001}, {60000, 60000}};
    for (const auto& c : intervalos) {
        cfg.WebServices().SetIntervaloTentativas(c.valor);
        EXPECT_EQ(cfg.WebServices().IntervaloTentativas(), c.esperado) << c.valor;
    }
}

// One complete placeholder is enough for a format to be kept, whatever surrounds it. The match
// respects letter case, so "%tag%" does not count and gives the default format, as an empty text
// does.
TEST_F(Configuracoes, AlertFormatFallsBackWhenItHasNoPlaceholder) {
    const std::string padrao = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";
    struct Case {
        std::string formato, lido;
    } casos[] = {
        {"", padrao},
        {"sem marcador", padrao},
        {"%MSG%", "%MSG%"},
        {"x %ID% y", "x %ID% y"},
        {"%TAG%", "%TAG%"},
        {"%tag%", padrao},
        {"%DESCRICAO%!", "%DESCRICAO%!"},
        {"[%TAGNIVEL%]", "[%TAGNIVEL%]"},
    };
    for (const auto& c : casos) {
        cfg.Geral().SetFormatoAlerta(c.formato);
        EXPECT_EQ(cfg.Geral().FormatoAlerta(), c.lido) << c.formato;
    }
}

// The fixture starts at libNone, so reading libCapicom after the first row proves that
// libCapicomSoap was converted and not ignored. The facade must hold the converted value too.
TEST_F(Configuracoes, SSLLibStoresTheSoapStoreVariantAsTheStoreAndForwardsIt) {
    struct Case {
        TSSLLib valor, lido;
    } casos[] = {{TSSLLib::libCapicomSoap, TSSLLib::libCapicom},
                 {TSSLLib::libOpenSSL, TSSLLib::libOpenSSL},
                 {TSSLLib::libNone, TSSLLib::libNone},
                 {TSSLLib::libCapicom, TSSLLib::libCapicom}};
    for (const auto& c : casos) {
        cfg.Geral().SetSSLLib(c.valor);
        EXPECT_EQ(cfg.Geral().SSLLib(), c.lido);
        EXPECT_EQ(componente.SSL().SSLLib(), c.lido);
    }
}

// Spaces inside the number are removed, the ends are trimmed of tabs and line breaks as well, and
// letters become upper case: "  0a 1b 2C  " reads "0A1B2C". Only ASCII letters change, so the "ç"
// in the last row keeps its bytes. The facade receives the normalised form.
TEST_F(Configuracoes, SerialNumberIsNormalisedAndForwarded) {
    struct Case {
        std::string serie, esperada;
    } casos[] = {
        {"  0a 1b 2C  ", "0A1B2C"}, {"\t0a\r\n", "0A"}, {"abcdef", "ABCDEF"},
        {"12 34 56", "123456"},     {"", ""},           {"\t ç1a ", "ç1A"},
    };
    for (const auto& c : casos) {
        cfg.Certificados().SetNumeroSerie(c.serie);
        EXPECT_EQ(cfg.Certificados().NumeroSerie(), c.esperada) << c.serie;
        EXPECT_EQ(componente.SSL().NumeroSerie(), c.esperada) << c.serie;
    }
}

TEST_F(Configuracoes, PasswordIsKeptScrambledUnderATimeOfDayKey) {
    Relogio::definir([] { return DataHora{2026, 12, 15, 9, 8, 7, 6}; });
    auto& cert = cfg.Certificados();
    cert.SetSenha("senha-teste");
    // Hour, minute and second in two digits each, then the milliseconds in three: 09, 08, 07 and
    // 006.
    EXPECT_EQ(cert.ChaveSenha(), "090807006");
    EXPECT_EQ(cert.Senha(), "senha-teste");
    EXPECT_EQ(componente.SSL().Senha(), "senha-teste");
    // The kept form can be computed again from password and key. Senha and the facade give the
    // plain text back.
    EXPECT_EQ(cert.SenhaEmbaralhada(), EmbaralharComChave("senha-teste", "090807006"));
    EXPECT_EQ(cert.SenhaEmbaralhada().find("senha"), std::string::npos);

    // The same password again keeps the key; a new one takes a new key.
    Relogio::definir([] { return DataHora{2026, 12, 15, 23, 59, 58, 999}; });
    cert.SetSenha("senha-teste");
    EXPECT_EQ(cert.ChaveSenha(), "090807006");
    cert.SetSenha("outra");
    EXPECT_EQ(cert.ChaveSenha(), "235958999");
    EXPECT_EQ(cert.Senha(), "outra");
    EXPECT_EQ(componente.SSL().Senha(), "outra");
    cert.SetSenha("");
    // An empty password replaces the old one on both sides and does not count as nothing to set.
    EXPECT_EQ(cert.Senha(), "");
    EXPECT_EQ(componente.SSL().Senha(), "");
}

// Runs in two stages: new values must arrive in the facade, then the facade is changed directly
// and the setters are called again with the values they already hold. A setter that forwarded
// every time would overwrite the direct values.
TEST_F(Configuracoes, ForwardingSettersCopyIntoTheFacadeOnlyOnAChange) {
    auto& ssl = componente.SSL();
    auto& ws = cfg.WebServices();
    auto& cert = cfg.Certificados();
    ws.SetProxyHost("proxy.local");
    ws.SetProxyPort("3128");
    ws.SetProxyUser("usuario");
    ws.SetProxyPass("segredo");
    ws.SetTimeOut(1234);
    cert.SetArquivoPFX("/tmp/a.pfx");
    cert.SetArquivoCA("/tmp/ca.pem");
    EXPECT_EQ(ssl.ProxyHost(), "proxy.local");
    EXPECT_EQ(ssl.ProxyPort(), "3128");
    EXPECT_EQ(ssl.ProxyUser(), "usuario");
    EXPECT_EQ(ssl.ProxyPass(), "segredo");
    EXPECT_EQ(ssl.TimeOut(), 1234);
    EXPECT_EQ(ssl.ArquivoPFX(), "/tmp/a.pfx");
    EXPECT_EQ(ssl.ArquivoCA(), "/tmp/ca.pem");

    // Whatever the facade was told directly survives a setter call with the unchanged value.
    ssl.SetProxyHost("direto");
    ssl.SetTimeOut(9);
    ssl.SetArquivoCA("direto.pem");
    ssl.SetDadosPFX("bytes");
    ws.SetProxyHost("proxy.local");
    ws.SetTimeOut(1234);
    cert.SetArquivoCA("/tmp/ca.pem");
    cert.SetArquivoPFX("/tmp/a.pfx");
    EXPECT_EQ(ssl.ProxyHost(), "direto");
    EXPECT_EQ(ssl.TimeOut(), 9);
    EXPECT_EQ(ssl.ArquivoCA(), "direto.pem");
    // Setting the same PFX path again must also leave alone the PFX bytes given directly to the
    // facade.
    EXPECT_EQ(ssl.DadosPFX(), "bytes");

    cert.SetDadosPFX("pkcs12");
    EXPECT_EQ(ssl.DadosPFX(), "pkcs12");
}

// Folders that were never set are derived from the executable's directory when they are read:
// Docs, Schemas and the file DUZeServicos.ini.
TEST_F(Configuracoes, FoldersReadBesideTheExecutableAndNormalised) {
    Plataforma::DefinirCaminhoDoExecutavel(D + "opt" + D + "vz" + D + "VirodizedOzureZ");
    auto& arq = cfg.Arquivos();
    EXPECT_EQ(arq.PathSalvar(), D + "opt" + D + "vz" + D + "Docs" + D);
    EXPECT_EQ(arq.PathSchemas(), D + "opt" + D + "vz" + D + "Schemas" + D);
    EXPECT_EQ(arq.IniServicos(), D + "opt" + D + "vz" + D + "DUZeServicos.ini");

    // The ends are trimmed of spaces and tabs, then D is added if the text does not already end in
    // it: "saida " gains one, and " " + D + "x" + D gains none.
    struct Case {
        std::string pasta, lida;
    } casos[] = {
        {"saida ", "saida" + D},
        {" " + D + "x" + D, D + "x" + D},
        {"a" + D + "b\t", "a" + D + "b" + D},
    };
    for (const auto& c : casos) {
        arq.SetPathSalvar(c.pasta);
        EXPECT_EQ(arq.PathSalvar(), c.lida);
        arq.SetPathSchemas(c.pasta);
        EXPECT_EQ(arq.PathSchemas(), c.lida);
    }
    arq.SetIniServicos("servicos.ini");
    // The file name is given back as it was set, with no directory put before it.
    EXPECT_EQ(arq.IniServicos(), "servicos.ini");
}

// The checks run in a fixed order: length, sign, colon, hour, minute. The first one to fail names
// the error. "+1:000" has six characters and a sign, but its fourth is 0, so it fails on the colon
// before the hour is looked at. Hour and minute are judged apart, which is why "-11:59" passes and
// "-12:00" does not.
TEST_F(Configuracoes, ManualTimeZoneIsValidatedInOrder) {
    auto& tz = cfg.WebServices().TimeZoneConf();
    tz.SetModoDeteccao(TTimeZoneModoDeteccao::tzManual);
    // Switching to manual mode without a text starts from the system's offset.
    EXPECT_EQ(tz.TimeZoneStr(), DeslocamentoUtcDoSistema());
    struct Case {
        std::string texto, erro;
    } casos[] = {
        {"-03:00", ""},
        {"+14:00", ""},
        {"-11:59", ""},
        {"+00:00", ""},
        {"-3:00", "Tamanho de TimeZone deve ser 6. Ex: -03:00"},
        {"-03:000", "Tamanho de TimeZone deve ser 6. Ex: -03:00"},
        {"03:00 ", "Primeiro caractere deve ser \"+,-\". Ex: -03:00"},
        {"-03-00", "Quarto caractere deve ser \":\". Ex: -03:00"},
        {"+15:00", "Hora deve estar entre -11 a +14. Ex: -03:00"},
        {"-12:00", "Hora deve estar entre -11 a +14. Ex: -03:00"},
        {"+x1:00", "Hora deve estar entre -11 a +14. Ex: -03:00"},
        {"-03:60", "Minuto deve estar entre 0 a 59. Ex: -03:00"},
        {"-03:5a", "Minuto deve estar entre 0 a 59. Ex: -03:00"},
        {"+1:000", "Quarto caractere deve ser \":\". Ex: -03:00"},
    };
    for (const auto& c : casos) {
        // A known valid value before each row, so that a refused text can be seen to leave it in
        // place.
        tz.SetTimeZoneStr("-01:00");
        if (c.erro.empty()) {
            tz.SetTimeZoneStr(c.texto);
            EXPECT_EQ(tz.TimeZoneStr(), c.texto);
        } else {
            try {
                tz.SetTimeZoneStr(c.texto);
                ADD_FAILURE() << c.texto << " was accepted";
            } catch (const EDUZeDFeException&) {
                ADD_FAILURE() << c.texto << " raised the component's exception, not the general one";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(e.what(), c.erro) << c.texto;
                EXPECT_EQ(tz.TimeZoneStr(), "-01:00");
            }
        }
    }
    // A blank text is not an error: it brings back the system's offset. It is the only text here
    // that skips the length check, since "03:00 " is measured with its space.
    tz.SetTimeZoneStr("   ");
    EXPECT_EQ(tz.TimeZoneStr(), DeslocamentoUtcDoSistema());
}

// Outside manual mode a text is neither checked nor kept, so "qualquer" raises nothing and reads
// empty. Choosing manual mode again while already in it keeps the text, and leaving it clears the
// text.
TEST_F(Configuracoes, TimeZoneTextIsDroppedOutsideManualMode) {
    auto& tz = cfg.WebServices().TimeZoneConf();
    tz.SetTimeZoneStr("qualquer");
    EXPECT_EQ(tz.TimeZoneStr(), "");
    tz.SetModoDeteccao(TTimeZoneModoDeteccao::tzManual);
    tz.SetTimeZoneStr("-03:00");
    tz.SetModoDeteccao(TTimeZoneModoDeteccao::tzManual);
    EXPECT_EQ(tz.TimeZoneStr(), "-03:00");
    tz.SetModoDeteccao(TTimeZoneModoDeteccao::tzPCN);
    EXPECT_EQ(tz.TimeZoneStr(), "");
}

TEST(DeslocamentoUtc, IsSignHoursColonMinutes) {
    const std::string d = DeslocamentoUtcDoSistema();
    // Must stop the test on a wrong length, because the lines below index into the text.
    ASSERT_EQ(d.size(), 6U) << d;
    EXPECT_TRUE(d[0] == '+' || d[0] == '-');
    EXPECT_EQ(d[3], ':');
    // Four digits, with the sign and the colon checked above, account for all six characters:
    // "-03:00" leaves "0300".
    EXPECT_EQ(SomenteDigitos(d).size(), 4U);
}

} // namespace

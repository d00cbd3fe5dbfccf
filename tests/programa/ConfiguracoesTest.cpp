/*
 * Checks how the settings travel between the INI file and CamposDeConfiguracao: the scrambling of
 * passwords, the defaults, the tolerance for odd values, the exact text on disk and the folders of
 * an installed copy. The table tests put the file in a known state, read it through a fresh
 * ArquivoIni, so that the value comes from disk, and compare the result with what the case
 * expects. Passwords go through GravarSenha and LerSenha under one fixed key. The last test
 * changes process-wide state, the environment and the install folder, and resets it at its end.
 */
#include "Configuracoes.h"

#include "AmbienteDeTeste.h"
#include "ArquivoIni.h"
#include "CaminhosDoPrograma.h"
#include "DUZeDFeException.h"

#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <regex>

// GoogleTest finds this by argument-dependent lookup when a comparison of two settings fails, and
// the message then names each value instead of dumping raw bytes. A field added to the struct
// needs an entry here too, or a mismatch in it would print two identical lines.
void PrintTo(const CamposDeConfiguracao& c, std::ostream* saida) {
    *saida << "{certificado=" << c.certificado << " ultimoArquivo=" << c.ultimoArquivo
           << " capicom=" << c.tipoCapicom << " openssl=" << c.tipoOpenSSL << " senha=" << c.senhaCertificado
           << " host=" << c.proxyHost << " porta=" << c.proxyPorta << " user=" << c.proxyUser
           << " senhaProxy=" << c.proxySenha << " envio=" << c.pastaEnvio << " retorno=" << c.pastaRetorno
           << " backup=" << c.pastaBackup << " auto=" << c.iniciarAuto << " ambiente=" << c.ambiente
           << " uf=" << c.uf << "}";
}

namespace {
// The worked cases below are for this key, whatever default the build was given.
const std::string Chave = "Rq8#mZ2";

using Configuracoes = AmbienteDoPrograma;

// Each byte is XORed with the key byte at its position, and a result of zero is replaced by the
// original byte, so no stored byte is 00. With 'a' (0x61) against 'R' (0x52) the result is 0x33;
// 'R' against 'R' would give 0 and is kept as 0x52. Reading applies the same step again, which is
// why one table serves both directions.
TEST_F(Configuracoes, PasswordsAreStoredAsUpperCaseHexOfTheScrambledBytes) {
    struct Case {
        std::string senha, hex;
    } casos[] = {
        {"", ""},
        // 'R' is the key's first byte: stored unchanged; '1' ^ 'q' = 0x40.
        {"R1", "5240"},
        // Every byte equal to the key byte at its position: the stored bytes are the password's own.
        {"Rq8#mZ2", "527138236D5A32"},
        // The key runs again from its first byte at position 8.
        {"aaaaaaaR", "331059420C3B5352"},
        {"a", "33"},
        {"\xC3\xA7", "91D6"},
    };
    // The UTF-8 pair C3 A7 shows that the work is done on bytes, not characters: C3 ^ 52 = 91 and
    // A7 ^ 71 = D6.
    for (const auto& c : casos) {
        ArquivoIni ini(ArquivoIniDoPrograma());
        GravarSenha(ini, "Certificado", "Senha", c.senha, Chave);
        // The default "?" tells a missing key from a stored empty one: an empty password must
        // still write the key, with nothing after the equals sign.
        EXPECT_EQ(ArquivoIni(ArquivoIniDoPrograma()).LerTexto("Certificado", "Senha", "?"), c.hex) << c.senha;
        EXPECT_EQ(LerSenha(ArquivoIni(ArquivoIniDoPrograma()), "Certificado", "Senha", Chave), c.senha);
    }
}

// Reading takes whole pairs of hex digits and never fails on bad text. In "52zz" the second pair
// counts as a space, 0x20, which the key byte 'q' (0x71) turns into 0x51, so the password read is
// "RQ".
TEST_F(Configuracoes, StoredPasswordValuesDecodeLeniently) {
    struct Case {
        std::string valor, senha;
    } casos[] = {
        {"", ""},
        {"5240", "R1"},
        {"5240a", "R1"}, // a trailing odd digit is dropped
        {"5", ""},
        {"52zz", "R" + std::string(1, static_cast<char>(' ' ^ 'q'))}, // a pair that is not hex is a space
        {"524", "R"},
        {"33105942", "aaaa"}, // lower-case digits read as well
        {"331059420c3b5352", "aaaaaaaR"},
    };
    for (const auto& c : casos) {
        // Only the Senha key is written, without the SenhaConferencia that a full save adds, so
        // these cases also show that a password with no check value beside it is still decoded.
        EscreverIni("[Certificado]\nSenha=" + c.valor + "\n");
        EXPECT_EQ(LerSenha(ArquivoIni(ArquivoIniDoPrograma()), "Certificado", "Senha", Chave), c.senha)
            << c.valor;
    }
}

// A missing key and a key with a useless value are different things here. Without WSAmbiente the
// environment is production, yet an empty or lower-case value gives homologation, because only the
// exact "P" means production. In the same way an empty PastaEnvio stays empty instead of taking
// the default folder.
TEST_F(Configuracoes, ReadingGivesTheDefaultsAndTheOldFilesRules) {
    using Ajuste = std::function<void(CamposDeConfiguracao&)>;
    // Each case holds the file's text and only the changes it makes to a default
    // CamposDeConfiguracao, so a field touched by mistake also breaks the comparison. The values
    // of Tipo are case-sensitive and an unknown one selects neither mode. Porta must be a number
    // throughout: "80a" and "-1" give the default 0, while 1234567 is cut down to
    // PortaProxyMaxima.
    struct Case {
        std::string conteudo;
        Ajuste ajuste;
    } casos[] = {
        {"", [](CamposDeConfiguracao&) {}},
        {"[CONFIG]\nTipo=OPENSSL\n",
         [](CamposDeConfiguracao& c) { c.tipoCapicom = false, c.tipoOpenSSL = true; }},
        {"[CONFIG]\nTipo=CAPICOM\n", [](CamposDeConfiguracao&) {}},
        {"[CONFIG]\nTipo=openssl\n",
         [](CamposDeConfiguracao& c) { c.tipoCapicom = false, c.tipoOpenSSL = false; }},
        {"[CONFIG]\nTipo=Capicom\n",
         [](CamposDeConfiguracao& c) { c.tipoCapicom = false, c.tipoOpenSSL = false; }},
        {"[CONFIG]\nWSAmbiente=P\n", [](CamposDeConfiguracao&) {}},
        {"[CONFIG]\nWSAmbiente=p\n", [](CamposDeConfiguracao& c) { c.ambiente = AmbienteHomologacao; }},
        {"[CONFIG]\nWSAmbiente=H\n", [](CamposDeConfiguracao& c) { c.ambiente = AmbienteHomologacao; }},
        {"[CONFIG]\nWSAmbiente=\n", [](CamposDeConfiguracao& c) { c.ambiente = AmbienteHomologacao; }},
        {"[CONFIG]\nWSUF=XX\n", [](CamposDeConfiguracao& c) { c.uf = "XX"; }},
        {"[Proxy]\nPorta=abc\n", [](CamposDeConfiguracao&) {}},
        {"[Proxy]\nPorta=8080\n", [](CamposDeConfiguracao& c) { c.proxyPorta = 8080; }},
        {"[Proxy]\nPorta=80a\n", [](CamposDeConfiguracao&) {}},
        {"[Proxy]\nPorta=-1\n", [](CamposDeConfiguracao&) {}},
        {"[Proxy]\nPorta=1234567\n", [](CamposDeConfiguracao& c) { c.proxyPorta = PortaProxyMaxima; }},
        // Section and key names are compared without regard to case, as in the Windows INI files.
        {"[config]\nwsuf=RS\nCERTIFICADO=C:\\cert.pfx\n[monitor]\npastaenvio=/srv/envio\n",
         [](CamposDeConfiguracao& c) {
             c.uf = "RS", c.certificado = "C:\\cert.pfx", c.pastaEnvio = "/srv/envio";
         }},
        {"[Monitor]\nPastaEnvio=\nPastaRetorno=r\nPastaBackup=b\n",
         [](CamposDeConfiguracao& c) { c.pastaEnvio = "", c.pastaRetorno = "r", c.pastaBackup = "b"; }},
        {"[Proxy]\nHost=proxy.local\nUser=joão\nSenha=5240\n",
         [](CamposDeConfiguracao& c) {
             c.proxyHost = "proxy.local", c.proxyUser = "joão", c.proxySenha = "R1";
         }},
    };
    for (const auto& c : casos) {
        // The file of the previous case has to go first, since the case with empty text stands for
        // no file at all and writes nothing.
        std::filesystem::remove(ArquivoIniDoPrograma());
        if (!c.conteudo.empty()) {
            EscreverIni(c.conteudo);
        }
        // Starting from a default-constructed value ties the struct's own initial values to what
        // the reader returns: the first case fails if the two ever drift apart.
        CamposDeConfiguracao esperado;
        c.ajuste(esperado);
        EXPECT_EQ(LerCamposDeConfiguracao(ArquivoIni(ArquivoIniDoPrograma()), Chave), esperado) << c.conteudo;
    }
}

TEST_F(Configuracoes, DefaultsAreTheStoreModeProductionSantaCatarinaAndThePlatformsFolders) {
    // No file has been written at this point, so each value checked below is a default.
    const CamposDeConfiguracao c = LerCamposDeConfiguracao(ArquivoIni(ArquivoIniDoPrograma()), Chave);
    EXPECT_TRUE(c.tipoCapicom);
    EXPECT_FALSE(c.tipoOpenSSL);
    EXPECT_EQ(c.ambiente, AmbienteProducao);
    EXPECT_EQ(c.uf, "SC");
    EXPECT_EQ(c.proxyPorta, 0);
    EXPECT_EQ(c.senhaCertificado, "");
    EXPECT_EQ(c.proxySenha, "");
    EXPECT_TRUE(c.iniciarAuto);
#ifdef _WIN32
    EXPECT_EQ(c.pastaEnvio, "C:\\Tarvosk\\PDV\\Dovezovov\\envio");
    EXPECT_EQ(c.pastaRetorno, "C:\\Tarvosk\\PDV\\Dovezovov\\retorno");
    EXPECT_EQ(c.pastaBackup, "C:\\Tarvosk\\PDV\\Dovezovov\\Enviados");
#else
    EXPECT_EQ(c.pastaEnvio, "/opt/Tarvosk/PDV/Dovezovov/envio");
    EXPECT_EQ(c.pastaRetorno, "/opt/Tarvosk/PDV/Dovezovov/retorno");
    EXPECT_EQ(c.pastaBackup, "/opt/Tarvosk/PDV/Dovezovov/Enviados");
#endif
    EXPECT_FALSE(std::filesystem::exists(ArquivoIniDoPrograma())) << "reading must not create the file";
}

TEST_F(Configuracoes, WritingStoresTheFieldsInTheOldFilesForm) {
    // The modes, the environment and the port differ from the defaults, so a field that was not
    // saved would show up when the file is read back. iniciarAuto is left alone: the expected text
    // below has no key for it.
    CamposDeConfiguracao c;
    c.certificado = "/certs/empresa.pfx";
    c.ultimoArquivo = "/pdv/Z1.xml";
    c.tipoCapicom = false;
    c.tipoOpenSSL = false; // neither selected: saved as the PFX mode
    c.ambiente = AmbienteHomologacao;
    c.uf = "SP";
    c.senhaCertificado = "R1";
    c.proxyHost = "proxy";
    c.proxyPorta = 3128;
    c.proxyUser = "u";
    c.proxySenha = "";
    c.pastaEnvio = "/e";
    c.pastaRetorno = "/r";
    c.pastaBackup = "/b";
    ArquivoIni ini(ArquivoIniDoPrograma());
    GravarCamposDeConfiguracao(ini, c, Chave);

    // Blank lines between sections are the library's layout, not part of the form.
    std::string semLinhasVazias = TextoDoIni();
    // Each pass shortens the text by one character, so runs of several blank lines collapse as
    // well and the loop ends.
    while (semLinhasVazias.find("\n\n") != std::string::npos) {
        semLinhasVazias.replace(semLinhasVazias.find("\n\n"), 2, "\n");
    }
    // The key's check value has a fresh salt at every write: only its form is compared.
    semLinhasVazias =
        std::regex_replace(semLinhasVazias, std::regex("SenhaConferencia=1\\$[0-9A-F]{32}\\$[0-9A-F]{64}\n"),
                           "SenhaConferencia=(conferência)\n");
    // The order of sections and keys counts here, not just their values. The certificate password
    // "R1" appears as 5240 with a check value beside it, while the empty proxy password leaves
    // both of its keys empty; the pattern above does not match an empty check value, so that one
    // is compared as it stands.
    EXPECT_EQ(semLinhasVazias,
              "[CONFIG]\nCertificado=/certs/empresa.pfx\nUltimoArquivo=/pdv/Z1.xml\nTipo=OPENSSL\n"
              "WSAmbiente=H\nWSUF=SP\n[Certificado]\nSenha=5240\nSenhaConferencia=(conferência)\n[Proxy]\n"
              "Host=proxy\nPorta=3128\nUser=u\nSenha=\nSenhaConferencia=\n[Monitor]\nPastaEnvio=/e\n"
              "PastaRetorno=/r\nPastaBackup=/b\n");
    // The mask keeps the nine permission bits and drops the special ones. The match is exact, mode
    // 0600: a single read bit for the group or others fails it.
    const auto permissoes = std::filesystem::status(ArquivoIniDoPrograma()).permissions();
    EXPECT_EQ(permissoes & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Saving with neither mode selected loses that state, since the file says OPENSSL. The
    // expected value has to follow before the round trip is compared.
    c.tipoOpenSSL = true; // what reading back gives for "OPENSSL"
    EXPECT_EQ(LerCamposDeConfiguracao(ArquivoIni(ArquivoIniDoPrograma()), Chave), c);

    c.tipoCapicom = true;
    c.tipoOpenSSL = false;
    c.ambiente = AmbienteProducao;
    // This second save goes through the same ArquivoIni onto a file that already has every key, so
    // the old values must be replaced.
    GravarCamposDeConfiguracao(ini, c, Chave);
    const std::string texto = TextoDoIni();
    // The line breaks on both sides make the search match a whole line, not part of a longer
    // value.
    EXPECT_NE(texto.find("\nTipo=CAPICOM\n"), std::string::npos);
    EXPECT_NE(texto.find("\nWSAmbiente=P\n"), std::string::npos);
}

TEST_F(Configuracoes, AFileThatCannotBeWrittenFailsWithThePlatformsReason) {
    // The settings file is looked for beside the executable, so naming an executable in a folder
    // that does not exist makes the save fail. This has to come before the path is asked for on
    // the next line.
    Plataforma::DefinirCaminhoDoExecutavel((pasta / "nao-existe" / "VirodizedOzureZ").string());
    // It stands outside the try block on purpose of the check: opening a path that cannot be
    // written must not raise, and only the save may.
    ArquivoIni ini(Plataforma::ArquivoDeConfiguracoesDoPrograma());
    try {
        GravarCamposDeConfiguracao(ini, CamposDeConfiguracao{}, Chave);
        // Reached only when nothing was thrown; without it a save that failed silently would pass.
        ADD_FAILURE() << "writing into a missing folder succeeded";
    } catch (const EDUZeDFeException& e) {
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
    }
}
#ifndef _WIN32
// An installed copy may not write the historic folders: its defaults move to the user's data
// folder, by the rule that moves its settings file. A settings file that names folders keeps them.
TEST_F(Configuracoes, DefaultFoldersFollowWhereTheProgramRuns) {
    // Both folders are only named here and not created, which lets the test prove below that
    // reading leaves the disk alone.
    const std::filesystem::path dados = pasta / "dados";
    const std::filesystem::path casa = pasta / "casa";
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules ask, so that case ends
    // in the same folder under HOME as the one without the variable.
    struct Case {
        const char* caso;
        bool instalado;
        std::optional<std::string> xdgDataHome;
        std::filesystem::path esperada; // empty: the historic folders
    } casos[] = {
        {"run from its own folder", false, dados.string(), {}},
        {"installed, XDG_DATA_HOME", true, dados.string(), dados / "VirodizedOzureZ"},
        {"installed, no XDG_DATA_HOME", true, std::nullopt, casa / ".local" / "share" / "VirodizedOzureZ"},
        {"installed, relative XDG_DATA_HOME", true, "rel/dados",
         casa / ".local" / "share" / "VirodizedOzureZ"},
    };
    // The values are copied into strings because the pointer from getenv may stop being valid once
    // setenv changes the environment.
    const std::string homeAntes = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    const char* cfgAntes = std::getenv("XDG_CONFIG_HOME");
    // The optional keeps "not set" apart from "set to nothing", so that the right one of setenv
    // and unsetenv is called at the end.
    const std::optional<std::string> configAntes =
        cfgAntes != nullptr ? std::optional<std::string>(cfgAntes) : std::nullopt;
    const char* xdgAntes = std::getenv("XDG_DATA_HOME");
    const std::optional<std::string> dataAntes =
        xdgAntes != nullptr ? std::optional<std::string>(xdgAntes) : std::nullopt;
    // HOME and XDG_CONFIG_HOME point into the temporary folder, so an installed case touches
    // neither the settings nor the data of the user who runs the tests.
    setenv("HOME", casa.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (pasta / "cfg").c_str(), 1);
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // A program that runs from the install folder counts as installed. Giving the test's own
        // folder as that folder, or none, switches between the two situations without moving the
        // executable.
        Plataforma::DefinirPastaDeInstalacao(c.instalado ? pasta.string() : std::string());
        if (c.xdgDataHome) {
            setenv("XDG_DATA_HOME", c.xdgDataHome->c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        const std::filesystem::path ini = Plataforma::ArquivoDeConfiguracoesDoPrograma();
        // One comparison covers both directions: the settings file lies beside the program exactly
        // when the case is not an installed one.
        EXPECT_EQ(ini.parent_path() == pasta, !c.instalado) << ini;
        // A file left there would name its own folders and hide the defaults being checked.
        std::filesystem::remove(ini);
        const CamposDeConfiguracao lidos = LerCamposDeConfiguracao(ArquivoIni(ini.string()), Chave);
        if (c.esperada.empty()) {
            EXPECT_EQ(lidos.pastaEnvio, PastaEnvioPadrao);
            EXPECT_EQ(lidos.pastaRetorno, PastaRetornoPadrao);
            EXPECT_EQ(lidos.pastaBackup, PastaBackupPadrao);
        } else {
            EXPECT_EQ(lidos.pastaEnvio, (c.esperada / "envio").string());
            EXPECT_EQ(lidos.pastaRetorno, (c.esperada / "retorno").string());
            EXPECT_EQ(lidos.pastaBackup, (c.esperada / "Enviados").string());
        }
        // Reading decides nothing on disk: the monitoring makes the folders.
        EXPECT_FALSE(std::filesystem::exists(c.esperada.empty() ? dados : c.esperada));

        // Folders named in the file win over either default.
        ArquivoIni(ini.string()).GravarTexto("Monitor", "PastaEnvio", "/pdv/saida");
        // PastaRetorno is left out on purpose of the last check in the loop: each folder is
        // decided by its own key, so naming two of them leaves the third at the default of this
        // case.
        ArquivoIni(ini.string()).GravarTexto("Monitor", "PastaBackup", "/pdv/guardados");
        const CamposDeConfiguracao nomeados = LerCamposDeConfiguracao(ArquivoIni(ini.string()), Chave);
        EXPECT_EQ(nomeados.pastaEnvio, "/pdv/saida");
        EXPECT_EQ(nomeados.pastaBackup, "/pdv/guardados");
        EXPECT_EQ(nomeados.pastaRetorno, lidos.pastaRetorno);
        std::filesystem::remove(ini);
    }
    // The environment and the install folder belong to the whole process and later tests read
    // them. The loop uses EXPECT and not ASSERT, so a failed check still gets here.
    Plataforma::DefinirPastaDeInstalacao("");
    setenv("HOME", homeAntes.c_str(), 1);
    if (configAntes) {
        setenv("XDG_CONFIG_HOME", configAntes->c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
    if (dataAntes) {
        setenv("XDG_DATA_HOME", dataAntes->c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}
#endif
} // namespace

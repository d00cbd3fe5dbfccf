// The transmission subcommands of blocox, run as a program: the settings file they apply (the
// given one or the one beside the command), usage and failure exits. Nothing listens at the
// addresses used here, so every request ends in the transport; the exchanges with a reception
// service are covered by the transport's own tests.
#include "ArquivosDeTeste.h"
#include "ConfiguracoesDeTeste.h"
#include "DUZeDFeUtil.h"
#include "Excecoes.h"
#include "Juizes.h"
#include "PastaTemporaria.h"
#include "Processo.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace {

const std::string ChavePadrao = ChaveSenhaPadrao;
// A loopback address, so a request that gets as far as the transport fails there without leaving
// the machine.
const std::string SemServico = "https://127.0.0.1:9/wsDfeSiv/Recepcao.asmx";
// The signature is only the text "y", but that is enough to get past the "Arquivo sem assinatura"
// refusal, so what the tests see next comes from the certificate or the transport.
const std::string Assinado = "<ReducaoZ><Mensagem Id=\"m\">x</Mensagem><Signature>y</Signature></ReducaoZ>";

using Saida = SaidaDePrograma;
using Argumentos = std::vector<std::string>;

// ambiente: a variable to add ("NAME=value"), none when empty.
Saida BlocoxComAmbiente(const Argumentos& argumentos, const std::string& ambiente = "",
                        const std::string& executavel = BLOCOX_EXECUTAVEL) {
    // -u drops any key inherited from the shell that runs the tests; otherwise it would replace
    // the default one and change the outcome. What follows must keep this order, because env reads
    // its options first, then NAME=value pairs, then the program with its arguments.
    Argumentos linha{"env", "-u", "BLOCOX_CHAVE_SENHA"};
    if (!ambiente.empty()) {
        linha.push_back(ambiente);
    }
    linha.push_back(executavel);
    linha.insert(linha.end(), argumentos.begin(), argumentos.end());
    return RodarPrograma(linha);
}

// A settings file as the window writes it: the password scrambled and in hexadecimal.
void GravarConfiguracoes(const std::string& arquivo, const std::string& pfx, const std::string& url,
                         const std::string& chave = ChavePadrao) {
    // The password is scrambled under chave. With the default, the program can read it back with
    // no BLOCOX_CHAVE_SENHA set; with another key, it needs that variable.
    GravarConfiguracoesDeTeste(arquivo,
                               {.pfx = pfx, .ambiente = "H", .comCa = false, .url = url, .chave = chave});
}

// A usage error ends with 2, where a failed run ends with 1, and puts its text on standard error
// only. The cases are a missing argument, one too many, --config without its value, and options
// these subcommands do not take. None of the files named exists: the arguments alone decide.
TEST(BlocoxTransmissao, UsageErrorsExitWith2) {
    const Argumentos casos[] = {
        {"enviar"},
        {"enviar", "a.xml", "b.xml"},
        {"enviar", "a.xml", "--config"},
        {"enviar", "--pfx", "x.pfx", "a.xml"},
        {"consultar"},
        {"consultar", "1", "2"},
        {"validar"},
        {"validar", "a.xml", "--senha", "x"},
    };
    for (const Argumentos& argumentos : casos) {
        SCOPED_TRACE(::testing::PrintToString(argumentos));
        const Saida s = BlocoxComAmbiente(argumentos);
        EXPECT_EQ(s.status, 2);
        EXPECT_NE(s.erro.find("uso"), std::string::npos) << s.erro;
        EXPECT_EQ(s.padrao, "");
    }
}

// nenhum.ini is never created, yet the exact messages expected speak only of the document, so the
// document is judged before the settings can matter. An empty file gets two lines, since it is
// also unsigned; a file with content but no Signature gets the second line alone.
TEST(BlocoxTransmissao, AnEmptyOrUnsignedDocumentIsNotSent) {
    const PastaTemporaria pasta;
    GravarArquivoTeste(pasta.Em("vazio.xml"), "");
    GravarArquivoTeste(pasta.Em("sem.xml"), "<ReducaoZ><Mensagem/></ReducaoZ>");
    struct Caso {
        std::string comando, arquivo, erro;
    } casos[] = {
        {"enviar", pasta.Em("vazio.xml"), "Arquivo Vazio\nArquivo sem assinatura\n"},
        {"validar", pasta.Em("sem.xml"), "Arquivo sem assinatura\n"},
        {"enviar", pasta.Em("sem.xml"), "Arquivo sem assinatura\n"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.comando + " " + c.arquivo);
        const Saida s = BlocoxComAmbiente({c.comando, c.arquivo, "--config", pasta.Em("nenhum.ini")});
        EXPECT_EQ(s.status, 1);
        EXPECT_EQ(s.erro, c.erro);
        EXPECT_EQ(s.padrao, "");
    }
}

// Each settings file differs from config.ini in one value, and the start of the error shows how
// far the run got. "Erro Interno" means the PFX was found and opened with the stored password and
// the request reached the transport; the other messages mean it stopped at the certificate.
TEST(BlocoxTransmissao, TheGivenSettingsFileChoosesCertificatePasswordAndEndpoint) {
    const PastaTemporaria pasta;
    const std::string doc = pasta.Em("assinado.xml");
    GravarArquivoTeste(doc, Assinado);
    const std::string config = pasta.Em("config.ini");
    const std::string outraChave = pasta.Em("outra-chave.ini");
    const std::string semPfx = pasta.Em("sem-pfx.ini");
    const std::string semUrl = pasta.Em("sem-url.ini");
    GravarConfiguracoes(config, Pki("ecnpj.pfx"), SemServico);
    // Same password, scrambled under a key the program does not know by itself. Two cases share
    // this file: with BLOCOX_CHAVE_SENHA=outra-chave the run reaches the transport, without it the
    // certificate does not open.
    GravarConfiguracoes(outraChave, Pki("ecnpj.pfx"), SemServico, "outra-chave");
    GravarConfiguracoes(semPfx, pasta.Em("nao-existe.pfx"), SemServico);
    GravarConfiguracoes(semUrl, Pki("ecnpj.pfx"), "");

    // A wrong key is not reported as such: unscrambling yields some other text, which then fails
    // as the password of the PFX.
    const std::string senhaErrada =
        "\r\nErro ao ler informações do Certificado.\r\nProvavelmente a senha está errada\n";
    struct Caso {
        const char* nome;
        Argumentos argumentos;
        std::string ambiente;
        // The message on standard error starts with this.
        std::string inicioDoErro;
    } casos[] = {
        {"send through the transport", {"enviar", doc, "--config", config}, "", "\r\nErro Interno: "},
        {"consult through the transport", {"consultar", "123", "--config", config}, "", "\r\nErro Interno: "},
        {"validate through the transport", {"validar", "--config", config, doc}, "", "\r\nErro Interno: "},
        {"the password key from the environment",
         {"consultar", "123", "--config", outraChave},
         "BLOCOX_CHAVE_SENHA=outra-chave",
         "\r\nErro Interno: "},
        {"a password scrambled under another key",
         {"consultar", "123", "--config", outraChave},
         "",
         senhaErrada},
        {"the PFX named in the file",
         {"consultar", "123", "--config", semPfx},
         "",
         "\r\nArquivo: " + pasta.Em("nao-existe.pfx") + " não encontrado, e DadosPFX não informado\n"},
        {"no URL key: the bare suffix is the address",
         {"enviar", doc, "--config", semUrl},
         "",
         "\r\nErro Interno: "},
    };
    // rfind with position 0 can match only at the very start, so it works as a "starts with" test.
    // The rest of a transport message is left free, as its code and wording depend on how the
    // connection fails.
    for (const auto& c : casos) {
        const Saida s = BlocoxComAmbiente(c.argumentos, c.ambiente);
        EXPECT_EQ(s.status, 1) << c.nome << ": " << s.erro;
        EXPECT_EQ(s.erro.rfind(c.inicioDoErro, 0), 0U) << c.nome << ": " << s.erro;
        EXPECT_EQ(s.padrao, "") << c.nome;
    }
}

// The command is copied into the temporary folder because the default settings file is looked for
// beside the executable; running the built one would depend on whatever lies in the build folder.
TEST(BlocoxTransmissao, WithoutConfigTheFileBesideTheCommandIsUsed) {
    const PastaTemporaria pasta;
    const std::string copia = pasta.Em("blocox");
    std::filesystem::copy_file(BLOCOX_EXECUTAVEL, copia);
    // Gives the owner the right to execute the copy, whatever mode the file came with.
    std::filesystem::permissions(copia, std::filesystem::perms::owner_all);
    GravarConfiguracoes(pasta.Em("VirodizedOzureZ.ini"), pasta.Em("ao-lado.pfx"), SemServico);

    const Saida s = BlocoxComAmbiente({"consultar", "123"}, "", copia);
    EXPECT_EQ(s.status, 1);
    // The name ao-lado.pfx is written only in the settings file beside the copy, so an error that
    // quotes it proves that this file was read.
    EXPECT_EQ(s.erro,
              "\r\nArquivo: " + pasta.Em("ao-lado.pfx") + " não encontrado, e DadosPFX não informado\n");
}

} // namespace

// The transmission subcommands of blocox, run as a program: the settings file they apply (the
// given one or the one beside the command), usage and failure exits. Nothing listens at the
// addresses used here, so every request ends in the transport; the exchanges with a reception
// service are covered by the transport's own tests.
#include "Apoio.h"
#include "ArquivoIni.h"
#include "ChaveSenhaPadrao.h"
#include "DUZeDFeUtil.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

using namespace apoio;

namespace {

const std::string ChavePadrao = ChaveSenhaPadrao;
const std::string SemServico = "https://127.0.0.1:9/wsDfeSiv/Recepcao.asmx";
const std::string Assinado = "<ReducaoZ><Mensagem Id=\"m\">x</Mensagem><Signature>y</Signature></ReducaoZ>";

struct Saida {
    int status = -1;
    std::string padrao;
    std::string erro;
};

std::string Q(const std::string& texto) {
    return "'" + texto + "'";
}

Saida Blocox(const std::string& argumentos, const std::string& ambiente = "",
             const std::string& executavel = BLOCOX_EXECUTAVEL) {
    const PastaTemporaria pasta;
    const std::string linha = "(env -u BLOCOX_CHAVE_SENHA " + ambiente + " " + Q(executavel) + " " +
                              argumentos + " </dev/null >" + Q(pasta.Caminho("out")) + " 2>" +
                              Q(pasta.Caminho("err")) + ")";
    const Resultado r = Executar(linha);
    return {r.status, Ler(pasta.Caminho("out")), Ler(pasta.Caminho("err"))};
}

// A settings file as the window writes it: the password scrambled and in hexadecimal.
void GravarConfiguracoes(const std::string& arquivo, const std::string& pfx, const std::string& url,
                         const std::string& chave = ChavePadrao) {
    ArquivoIni ini(arquivo);
    ini.GravarTexto("CONFIG", "Tipo", "OPENSSL");
    ini.GravarTexto("CONFIG", "Certificado", pfx);
    ini.GravarTexto("CONFIG", "WSAmbiente", "H");
    ini.GravarTexto("CONFIG", "WSUF", "SC");
    ini.GravarTexto("Certificado", "Senha", BinarioParaHex(EmbaralharComChave(SenhaPki, chave)));
    if (!url.empty()) {
        ini.GravarTexto("URL", "SC-H", url);
    }
}

TEST(BlocoxTransmissao, UsageErrorsExitWith2) {
    const std::string casos[] = {
        "enviar",
        "enviar a.xml b.xml",
        "enviar a.xml --config",
        "enviar --pfx x.pfx a.xml",
        "consultar",
        "consultar 1 2",
        "validar",
        "validar a.xml --senha x",
    };
    for (const std::string& argumentos : casos) {
        const Saida s = Blocox(argumentos);
        EXPECT_EQ(s.status, 2) << argumentos;
        EXPECT_NE(s.erro.find("uso"), std::string::npos) << argumentos << ": " << s.erro;
        EXPECT_EQ(s.padrao, "") << argumentos;
    }
}

TEST(BlocoxTransmissao, AnEmptyOrUnsignedDocumentIsNotSent) {
    const PastaTemporaria pasta;
    Gravar(pasta.Caminho("vazio.xml"), "");
    Gravar(pasta.Caminho("sem.xml"), "<ReducaoZ><Mensagem/></ReducaoZ>");
    struct Caso {
        std::string argumentos, erro;
    } casos[] = {
        {"enviar " + Q(pasta.Caminho("vazio.xml")), "Arquivo Vazio\nArquivo sem assinatura\n"},
        {"validar " + Q(pasta.Caminho("sem.xml")), "Arquivo sem assinatura\n"},
        {"enviar " + Q(pasta.Caminho("sem.xml")), "Arquivo sem assinatura\n"},
    };
    for (const auto& c : casos) {
        const Saida s = Blocox(c.argumentos + " --config " + Q(pasta.Caminho("nenhum.ini")));
        EXPECT_EQ(s.status, 1) << c.argumentos;
        EXPECT_EQ(s.erro, c.erro) << c.argumentos;
        EXPECT_EQ(s.padrao, "") << c.argumentos;
    }
}

TEST(BlocoxTransmissao, TheGivenSettingsFileChoosesCertificatePasswordAndEndpoint) {
    const PastaTemporaria pasta;
    const std::string doc = pasta.Caminho("assinado.xml");
    Gravar(doc, Assinado);
    const std::string config = pasta.Caminho("config.ini");
    const std::string outraChave = pasta.Caminho("outra-chave.ini");
    const std::string semPfx = pasta.Caminho("sem-pfx.ini");
    const std::string semUrl = pasta.Caminho("sem-url.ini");
    GravarConfiguracoes(config, Pki("ecnpj.pfx"), SemServico);
    GravarConfiguracoes(outraChave, Pki("ecnpj.pfx"), SemServico, "outra-chave");
    GravarConfiguracoes(semPfx, pasta.Caminho("nao-existe.pfx"), SemServico);
    GravarConfiguracoes(semUrl, Pki("ecnpj.pfx"), "");

    const std::string senhaErrada =
        "\r\nErro ao ler informações do Certificado.\r\nProvavelmente a senha está errada\n";
    struct Caso {
        const char* nome;
        std::string argumentos, ambiente;
        // The message on standard error starts with this.
        std::string inicioDoErro;
    } casos[] = {
        {"send through the transport", "enviar " + Q(doc) + " --config " + Q(config), "",
         "\r\nErro Interno: "},
        {"consult through the transport", "consultar 123 --config " + Q(config), "", "\r\nErro Interno: "},
        {"validate through the transport", "validar --config " + Q(config) + " " + Q(doc), "",
         "\r\nErro Interno: "},
        {"the password key from the environment", "consultar 123 --config " + Q(outraChave),
         "BLOCOX_CHAVE_SENHA=outra-chave", "\r\nErro Interno: "},
        {"a password scrambled under another key", "consultar 123 --config " + Q(outraChave), "",
         senhaErrada},
        {"the PFX named in the file", "consultar 123 --config " + Q(semPfx), "",
         "\r\nArquivo: " + pasta.Caminho("nao-existe.pfx") + " não encontrado, e DadosPFX não informado\n"},
        {"no URL key: the bare suffix is the address", "enviar " + Q(doc) + " --config " + Q(semUrl), "",
         "\r\nErro Interno: "},
    };
    for (const auto& c : casos) {
        const Saida s = Blocox(c.argumentos, c.ambiente);
        EXPECT_EQ(s.status, 1) << c.nome << ": " << s.erro;
        EXPECT_EQ(s.erro.rfind(c.inicioDoErro, 0), 0U) << c.nome << ": " << s.erro;
        EXPECT_EQ(s.padrao, "") << c.nome;
    }
}

TEST(BlocoxTransmissao, WithoutConfigTheFileBesideTheCommandIsUsed) {
    const PastaTemporaria pasta;
    const std::string copia = pasta.Caminho("blocox");
    std::filesystem::copy_file(BLOCOX_EXECUTAVEL, copia);
    std::filesystem::permissions(copia, std::filesystem::perms::owner_all);
    GravarConfiguracoes(pasta.Caminho("VirodizedOzureZ.ini"), pasta.Caminho("ao-lado.pfx"), SemServico);

    const Saida s = Blocox("consultar 123", "", copia);
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.erro,
              "\r\nArquivo: " + pasta.Caminho("ao-lado.pfx") + " não encontrado, e DadosPFX não informado\n");
}

} // namespace

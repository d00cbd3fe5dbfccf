// The blocox transmission subcommands in the store mode: the settings file names the token
// certificate's serial ("Tipo" "CAPICOM"), p11-kit's proxy module reaches the SoftHSM2 tokens, and
// the local reception service checks the client certificate the token's key presented.
#include "ApoioTransporte.h"
#include "ArquivoIni.h"
#include "ConfiguracoesDeTeste.h"
#include "DUZeDFeUtil.h"
#include "Processo.h"
#include "TokensDeTeste.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using apoio::TokensDeTeste;

namespace {

using Saida = SaidaDePrograma;

class BlocoxToken : public ::testing::Test {
protected:
    BlocoxToken() {
        TokensDeTeste::Instancia();
        GravarConfiguracoesDeTeste(configuracoes, {.token = true, .url = servico.Url()});
    }

    // The command in a child process, with the tokens of this process under the SoftHSM2
    // configuration given (the test process's own by default).
    Saida Blocox(std::vector<std::string> argumentos, const std::string& confSoftHsm = "") const {
        const std::string conf = confSoftHsm.empty() ? TokensDeTeste::Instancia().Conf() : confSoftHsm;
        argumentos.insert(argumentos.begin(),
                          {"env", "-u", "BLOCOX_CHAVE_SENHA", "SOFTHSM2_CONF=" + conf, BLOCOX_EXECUTAVEL});
        argumentos.insert(argumentos.end(), {"--config", configuracoes});
        return RodarPrograma(argumentos);
    }

    struct Monitorado {
        std::string resposta;
        std::vector<std::string> log;
    };
    // blocox monitorar with the variable added to its environment, one file dropped into the
    // outbox, stopped once its answer is written: the answer and the log up to it.
    Monitorado MonitorarUmArquivo(const std::string& variavel, const std::filesystem::path& envio,
                                  const std::filesystem::path& retorno) {
        Processo monitor({"env", "-u", "BLOCOX_CHAVE_SENHA", variavel, BLOCOX_EXECUTAVEL, "monitorar",
                          "--config", configuracoes},
                         pasta.Em("erros.txt"));
        GravarTexto((envio / "Z.tmp").string(), LerArquivoTeste(DadoDeTeste("reducaoz-indentado.xml")));
        std::filesystem::rename(envio / "Z.tmp", envio / "Z.xml");
        Monitorado m;
        std::string linha;
        while (monitor.LerLinha(linha)) {
            m.log.push_back(linha);
            if (linha.find("Arquivo retorno gerado em: ") != std::string::npos) {
                break;
            }
        }
        monitor.Sinalizar(SIGTERM);
        EXPECT_EQ(monitor.Esperar(), 0)
            << LerArquivoTeste(pasta.Em("erros.txt")) << ::testing::PrintToString(m.log);
        m.resposta = LerArquivoTeste((retorno / "Z-ret.xml").string());
        return m;
    }

    ServicoDeTeste servico;
    PastaTemporaria pasta;
    const std::string configuracoes = pasta.Em("config.ini");
};

TEST_F(BlocoxToken, EnviarConsultarEValidarComOToken) {
    const std::string assinado = pasta.Em("assinado.xml");
    GravarTexto(assinado, ReducaoZAssinada());

    const Saida enviar = Blocox({"enviar", assinado});
    ASSERT_EQ(enviar.status, 0) << enviar.erro;
    EXPECT_EQ(ConteudoDe(enviar.padrao, "SituacaoProcessamentoCodigo"), "1") << enviar.padrao;
    const std::string recibo = ConteudoDe(enviar.padrao, "Recibo");
    ASSERT_EQ(recibo.size(), 36U);
    EXPECT_EQ(LerArquivoTeste(servico->Arquivos().Caminho(1, "xmlsec1.txt")).rfind("OK\n", 0), 0U);

    const Saida consultar = Blocox({"consultar", recibo});
    ASSERT_EQ(consultar.status, 0) << consultar.erro;
    EXPECT_EQ(ConteudoDe(consultar.padrao, "SituacaoProcessamentoCodigo"), "1") << consultar.padrao;

    const Saida validar = Blocox({"validar", assinado});
    ASSERT_EQ(validar.status, 0) << validar.erro;
    EXPECT_EQ(ConteudoDe(validar.padrao, "SituacaoProcessamentoCodigo"), "1") << validar.padrao;

    for (const auto& r : servico->Registros()) {
        EXPECT_EQ(r.serieCliente, apoio::SerieDoPem(Pki("ecnpj.pem")));
        EXPECT_EQ(r.versaoTls, "TLSv1.3");
    }

    // A 500 with a SOAP fault is a failed transmission in the store mode too.
    servico->Falhas().Programar({TipoFalha::Erro500, 0});
    const Saida falha = Blocox({"consultar", recibo});
    EXPECT_EQ(falha.status, 1);
    EXPECT_EQ(falha.erro, "\r\nErro Interno: 0\r\nErro HTTP: 500\n");
}

TEST_F(BlocoxToken, TokenSemRsaPssFicaEmTls12) {
    // The same tokens, but SoftHSM2 offering neither raw RSA nor RSA-PSS, like most smart cards.
    // (SoftHSM2 reads the first name after the minus as a marker: the list starts with a dummy.)
    const std::string conf = pasta.Em("sem-pss.conf");
    {
        std::ifstream original(TokensDeTeste::Instancia().Conf());
        std::ofstream f(conf);
        std::string linha;
        while (std::getline(original, linha)) {
            if (linha.rfind("slots.mechanisms", 0) != 0) {
                f << linha << "\n";
            }
        }
        f << "slots.mechanisms = -NENHUM,CKM_RSA_X_509,CKM_RSA_PKCS_PSS,CKM_SHA1_RSA_PKCS_PSS,"
             "CKM_SHA224_RSA_PKCS_PSS,CKM_SHA256_RSA_PKCS_PSS,CKM_SHA384_RSA_PKCS_PSS,CKM_SHA512_RSA_PKCS_"
             "PSS\n";
    }
    const Saida consultar = Blocox({"consultar", "123"}, conf);
    ASSERT_EQ(consultar.status, 0) << consultar.erro;
    const auto registros = servico->Registros();
    ASSERT_EQ(registros.size(), 1U);
    EXPECT_EQ(registros[0].serieCliente, apoio::SerieDoPem(Pki("ecnpj.pem")));
    EXPECT_EQ(registros[0].versaoTls, "TLSv1.2");
}

TEST_F(BlocoxToken, MonitorarAssinaComOModuloDasConfiguracoes) {
    // The settings name pkcs11-spy in front of SoftHSM2 as the module: the signing must go through
    // it (p11-kit's proxy, the default, would reach the same token unseen).
    namespace fs = std::filesystem;
    const fs::path envio = pasta.Caminho() / "envio";
    const fs::path retorno = pasta.Caminho() / "retorno";
    {
        ArquivoIni ini(configuracoes);
        ini.GravarTexto("Certificado", "ModuloPKCS11", TokensDeTeste::ModuloSpy());
        ini.GravarTexto("Monitor", "PastaEnvio", envio.string());
        ini.GravarTexto("Monitor", "PastaRetorno", retorno.string());
        ini.GravarTexto("Monitor", "PastaBackup", (pasta.Caminho() / "Enviados").string());
    }
    fs::create_directories(envio);
    const int assinaturasAntes = TokensDeTeste::Instancia().ChamadasNoSpy("C_Sign");

    // pkcs11-spy keeps a few buffers after C_Finalize and is unloaded at exit, where the leak
    // checker can no longer name it: leaks are not checked in this child (the other token and
    // monitor tests check them without the spy).
    const auto [resposta, log] = MonitorarUmArquivo("ASAN_OPTIONS=detect_leaks=0", envio, retorno);
    EXPECT_EQ(ConteudoDe(resposta, "Recibo").size(), 36U) << resposta << "\n"
                                                          << ::testing::PrintToString(log);
    EXPECT_GT(TokensDeTeste::Instancia().ChamadasNoSpy("C_Sign"), assinaturasAntes);
}

// A token shaped as a card (the certificate and its private key, private, no public-key
// object): listed before login, signs with assinar --serie (xmlsec1 verifies), and the monitor
// answers a file signed with it and sent over TLS with its key.
TEST_F(BlocoxToken, TokenComFormaDeCartaoListaAssinaEMonitora) {
    namespace fs = std::filesystem;
    const std::string serie = apoio::SerieDoPem(Pki("longo.pem"));
    const std::string conf = TokensDeTeste::Instancia().Conf();
    // Standard output is a pipe here, as when the list is piped on.
    const auto executar = [&](std::vector<std::string> argumentos) {
        argumentos.insert(argumentos.begin(), {"env", "-u", "BLOCOX_CHAVE_SENHA",
                                               "BLOCOX_SENHA=" + std::string(TokensDeTeste::PinC),
                                               "SOFTHSM2_CONF=" + conf, BLOCOX_EXECUTAVEL});
        return RodarPrograma(argumentos);
    };

    const Saida lista = executar({"certificados"});
    ASSERT_EQ(lista.status, 0) << lista.erro;
    EXPECT_NE(lista.padrao.find(serie + "\tEMPRESA LONGA LTDA\t\t31/12/2055 23:59:59\tToken C\n"),
              std::string::npos)
        << lista.padrao;

    const std::string assinado = pasta.Em("assinado.xml");
    const Saida assinar =
        executar({"assinar", "--serie", serie, DadoDeTeste("reducaoz-indentado.xml"), assinado});
    ASSERT_EQ(assinar.status, 0) << assinar.erro;
    EXPECT_EQ(VerificarComXmlsec1(LerArquivoTeste(assinado)).status, 0);

    const fs::path envio = pasta.Caminho() / "envio";
    const fs::path retorno = pasta.Caminho() / "retorno";
    {
        ArquivoIni ini(configuracoes);
        ini.GravarTexto("CONFIG", "Certificado", serie);
        ini.GravarTexto("Certificado", "Senha",
                        BinarioParaHex(EmbaralharComChave(TokensDeTeste::PinC, ChaveSenhaPadrao)));
        ini.GravarTexto("Monitor", "PastaEnvio", envio.string());
        ini.GravarTexto("Monitor", "PastaRetorno", retorno.string());
        ini.GravarTexto("Monitor", "PastaBackup", (pasta.Caminho() / "Enviados").string());
    }
    fs::create_directories(envio);
    const auto [resposta, log] = MonitorarUmArquivo("SOFTHSM2_CONF=" + conf, envio, retorno);
    EXPECT_EQ(ConteudoDe(resposta, "Recibo").size(), 36U) << resposta << "\n"
                                                          << ::testing::PrintToString(log);
    ASSERT_FALSE(servico->Registros().empty());
    EXPECT_EQ(servico->Registros().back().serieCliente, serie);
    EXPECT_EQ(LerArquivoTeste(
                  servico->Arquivos().Caminho(static_cast<int>(servico->Registros().size()), "xmlsec1.txt"))
                  .rfind("OK\n", 0),
              0U);
}

// blocox monitorar starts with no token at all (an empty SoftHSM2 store, reached through p11-kit's
// proxy as in the field): the first file is answered with the signing error. Another process then
// makes the tokens and puts them in place, as a token is plugged in; the next file, once the
// readers may be read again, is signed with the new token and answered, without a restart.
TEST_F(BlocoxToken, TokenPostoDepoisEUsadoSemReiniciar) {
    namespace fs = std::filesystem;
    const fs::path envio = pasta.Caminho() / "envio";
    const fs::path retorno = pasta.Caminho() / "retorno";
    const fs::path tokens = pasta.Caminho() / "tokens";
    fs::create_directories(envio);
    fs::create_directories(tokens);
    const std::string conf = pasta.Em("softhsm2.conf");
    apoio::GravarConfSoftHsm2(conf, tokens);
    {
        ArquivoIni ini(configuracoes);
        ini.GravarTexto("Monitor", "PastaEnvio", envio.string());
        ini.GravarTexto("Monitor", "PastaRetorno", retorno.string());
        ini.GravarTexto("Monitor", "PastaBackup", (pasta.Caminho() / "Enviados").string());
    }
    Processo monitor({"/usr/bin/env", "-u", "BLOCOX_CHAVE_SENHA", "SOFTHSM2_CONF=" + conf, BLOCOX_EXECUTAVEL,
                      "monitorar", "--config", configuracoes},
                     pasta.Em("erros.txt"));
    std::vector<std::string> log;
    const auto soltarEEsperar = [&](const std::string& nome, const std::string& resposta) {
        GravarTexto((envio / (nome + ".tmp")).string(),
                    LerArquivoTeste(DadoDeTeste("reducaoz-indentado.xml")));
        fs::rename(envio / (nome + ".tmp"), envio / (nome + ".xml"));
        std::string linha;
        while (monitor.LerLinha(linha)) {
            log.push_back(linha);
            if (linha.find("Arquivo retorno gerado em: " + (retorno / resposta).string()) !=
                std::string::npos) {
                return true;
            }
        }
        return false;
    };

    ASSERT_TRUE(soltarEEsperar("Z1", "Z1.err")) << ::testing::PrintToString(log);
    const auto semToken = std::chrono::steady_clock::now();
    EXPECT_EQ(LerArquivoTeste((retorno / "Z1.err").string()),
              "302;Assinatura digital não realizada\r\nCertificado Digital não encontrado!");

    // The tokens are made elsewhere and moved in whole, each folder at once.
    ASSERT_NO_THROW(apoio::MoverTokensNovos(pasta.Caminho() / "feitos", tokens));
    // The readers are read again at most once per few seconds; the next file comes after that.
    std::this_thread::sleep_until(semToken + std::chrono::seconds(6));

    ASSERT_TRUE(soltarEEsperar("Z2", "Z2-ret.xml")) << ::testing::PrintToString(log);
    const std::string resposta = LerArquivoTeste((retorno / "Z2-ret.xml").string());
    EXPECT_EQ(ConteudoDe(resposta, "Recibo").size(), 36U) << resposta << "\n"
                                                          << ::testing::PrintToString(log);
    ASSERT_FALSE(servico->Registros().empty());
    EXPECT_EQ(servico->Registros().back().serieCliente, apoio::SerieDoPem(Pki("ecnpj.pem")));
    monitor.Sinalizar(SIGTERM);
    EXPECT_EQ(monitor.Esperar(), 0) << LerArquivoTeste(pasta.Em("erros.txt"))
                                    << ::testing::PrintToString(log);
}

} // namespace

// Beside the real token, a token holding another CA's certificate with the configured
// certificate's serial number: the PIN goes to no token at all (pkcs11-spy sees no C_Login), and
// the message names both tokens. With the real token alone, the same command signs.
TEST_F(BlocoxToken, ImpostorComAMesmaSerieNaoRecebePin) {
    namespace fs = std::filesystem;
    const std::string serie = apoio::SerieDoPem(Pki("ecnpj.pem"));
    ASSERT_EQ(apoio::SerieDoPem(Pki("impostor.pem")), serie);
    const fs::path impostor = fs::path(BLOCOX_TOKENS_DIR) / "impostor" / "tokens";
    ASSERT_TRUE(fs::is_directory(impostor) && !fs::is_empty(impostor)) << impostor;
    const fs::path tokens = pasta.Caminho() / "com-impostor";
    fs::copy(fs::path(TokensDeTeste::Instancia().Pasta()) / "tokens", tokens, fs::copy_options::recursive);
    fs::copy(impostor, tokens, fs::copy_options::recursive);
    const std::string comImpostor = pasta.Em("com-impostor.conf");
    {
        std::ifstream original(TokensDeTeste::Instancia().Conf());
        std::ofstream f(comImpostor);
        std::string linha;
        while (std::getline(original, linha)) {
            f << (linha.rfind("directories.tokendir", 0) == 0 ? "directories.tokendir = " + tokens.string()
                                                              : linha)
              << "\n";
        }
    }
    const std::string assinado = pasta.Em("assinado.xml");
    // The spy keeps a few buffers after C_Finalize (see MonitorarAssinaComOModuloDasConfiguracoes).
    const auto assinar = [&](const std::string& conf) {
        return RodarPrograma({"env", "-u", "BLOCOX_CHAVE_SENHA", "ASAN_OPTIONS=detect_leaks=0",
                              "BLOCOX_SENHA=" + std::string(TokensDeTeste::PinA), "SOFTHSM2_CONF=" + conf,
                              BLOCOX_EXECUTAVEL, "assinar", "--serie", serie, "--modulo",
                              TokensDeTeste::ModuloSpy(), DadoDeTeste("reducaoz-indentado.xml"), assinado});
    };
    const TokensDeTeste& spy = TokensDeTeste::Instancia();
    const int loginsAntes = spy.ChamadasNoSpy("C_Login");
    const int listasAntes = spy.ChamadasNoSpy("C_GetTokenInfo");

    const Saida recusado = assinar(comImpostor);
    EXPECT_NE(recusado.status, 0);
    EXPECT_GT(spy.ChamadasNoSpy("C_GetTokenInfo"), listasAntes); // the run went through the spy
    EXPECT_EQ(spy.ChamadasNoSpy("C_Login"), loginsAntes);
    for (const std::string& esperado :
         {"Há mais de um certificado com o número de série " + serie,
          std::string("token \"") + TokensDeTeste::RotuloA + "\"", std::string("token \"Token Impostor\""),
          std::string("AC Desconhecida"), std::string("AC Teste Bloco X"),
          std::string("Retire o token que não é o seu ou escolha o certificado "
                      "de novo.")}) {
        EXPECT_NE(recusado.erro.find(esperado), std::string::npos) << esperado << "\n" << recusado.erro;
    }
    EXPECT_FALSE(fs::exists(assinado));

    const Saida aceito = assinar(TokensDeTeste::Instancia().Conf());
    ASSERT_EQ(aceito.status, 0) << aceito.erro;
    EXPECT_EQ(spy.ChamadasNoSpy("C_Login"), loginsAntes + 1);
    EXPECT_EQ(VerificarComXmlsec1(LerArquivoTeste(assinado)).status, 0);
}

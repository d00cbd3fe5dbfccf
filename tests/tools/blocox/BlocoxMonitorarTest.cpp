// blocox monitorar: the window's monitor cycle without a window, run as a child process against
// the local reception service; its log read line by line from standard output as it is written.
#include "ApoioTransporte.h"
#include "ArquivoIni.h"
#include "ConfiguracoesDeTeste.h"
#include "DUZeDFeUtil.h"
#include "LogDoPrograma.h"
#include "MonitorContraServicoLocal.h"
#include "Plataforma.h"
#include "Processo.h"
#include "TokensDeTeste.h"

#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string DataDaqui(int dias) {
    const std::time_t t = std::time(nullptr) + static_cast<std::time_t>(dias) * 24 * 3600;
    std::tm local{};
    localtime_r(&t, &local);
    return FormatarDataBr("DD/MM/YYYY", DataHora{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday});
}

class BlocoxMonitorar : public MonitorContraServicoLocal {
protected:
    void Configurar(const std::string& pfx) {
        GravarConfiguracoesDeTeste(configuracoes, {.pfx = Pki(pfx),
                                                   .url = servico.Url(),
                                                   .envio = envio.string(),
                                                   .retorno = retorno.string(),
                                                   .backup = backup.string()});
    }

    std::unique_ptr<Processo> Iniciar() {
        return std::make_unique<Processo>(std::vector<std::string>{"/usr/bin/env", "-u", "BLOCOX_CHAVE_SENHA",
                                                                   BLOCOX_EXECUTAVEL, "monitorar", "--config",
                                                                   configuracoes},
                                          pasta.Em("erros.txt"));
    }

    // Files still being written (temporary names) anywhere in the exchange folders.
    [[nodiscard]] std::vector<std::string> Temporarios() const {
        std::vector<std::string> achados;
        for (const auto& entrada : fs::recursive_directory_iterator(pasta.Caminho())) {
            const std::string nome = entrada.path().filename().string();
            if (nome.rfind(Plataforma::PrefixoTemporario, 0) == 0 || nome.find(".tmp") != std::string::npos) {
                achados.push_back(entrada.path().string());
            }
        }
        return achados;
    }
};

TEST_F(BlocoxMonitorar, AnswersADroppedReducaoZWithAReceiptAndStopsOnSigterm) {
    Configurar("ecnpj.pfx");
    auto monitor = Iniciar();
    const auto inicio = LerLogAte(*monitor, "Monitoramento da Pasta ");
    ASSERT_EQ(inicio.size(), 7U);
    for (const auto& linha : inicio) {
        EXPECT_EQ(linha.rfind("(info) ", 0), 0U) << linha;
    }
    EXPECT_EQ(MensagemDoLog(inicio[0]), "Inicializando Aplicativo!");
    // What this run goes by, for whoever reads the log later.
    EXPECT_EQ(MensagemDoLog(inicio[1]), "Arquivo de configura\xC3\xA7\xC3\xB5"
                                        "es: " +
                                            configuracoes);
    EXPECT_EQ(MensagemDoLog(inicio[2]), "Pasta de envio: " + envio.string());
    EXPECT_EQ(MensagemDoLog(inicio[3]), "Pasta de retorno: " + retorno.string());
    EXPECT_EQ(MensagemDoLog(inicio[4]), "Pasta de backup: " + backup.string());
    // How the folder is looked at: by the file system's word, with a slow look for safety.
    EXPECT_EQ(MensagemDoLog(inicio[5]), LinhaDaPastaVigiada(envio.string()));
    EXPECT_EQ(MensagemDoLog(inicio[6]),
              "Monitoramento da Pasta " + envio.string() + " Iniciado Automaticamente!");

    // Dropped as the point-of-sale software does: under another name first, then renamed.
    fs::create_directories(envio);
    GravarTexto((envio / "Z.tmp").string(), LerArquivoTeste(DadoDeTeste("reducaoz-indentado.xml")));
    fs::rename(envio / "Z.tmp", envio / "Z.xml");
    const auto ciclo = LerLogAte(*monitor, "Arquivo retorno gerado em: ");
    std::vector<std::string> mensagens;
    for (const auto& linha : ciclo) {
        EXPECT_EQ(TipoDoLog(linha), "info") << linha;
        mensagens.push_back(MensagemDoLog(linha));
    }
    const std::vector<std::string> esperadas{
        "Exportando arquivo Z.xml...",
        "Verificando WebService\\Certificado instalado...",
        "Assinando arquivo de Redução Z: " + (envio / "Z.xml").string(),
        "Arquivo Assinado!",
        "Transmitindo Arquivo para a SEFAZ...",
        "Arquivo Transmitido para a SEFAZ.",
        "Situa\xC3\xA7\xC3\xA3o do processamento: 1 - Processado",
        "Arquivo retorno gerado em: " + (retorno / "Z-ret.xml").string(),
    };
    EXPECT_EQ(mensagens, esperadas);
    const std::string resposta = LerArquivoTeste((retorno / "Z-ret.xml").string());
    EXPECT_EQ(ConteudoDe(resposta, "Recibo").size(), 36U) << resposta;
    EXPECT_EQ(LerArquivoTeste(servico->Arquivos().Caminho(1, "xmlsec1.txt")).rfind("OK\n", 0), 0U);

    // The signed file reaches the backup folder right after the answer; then a clean stop.
    for (int i = 0; i < 100 && !fs::exists(backup / "Z.xml"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(fs::exists(backup / "Z.xml"));
    const auto antes = std::chrono::steady_clock::now();
    monitor->Sinalizar(SIGTERM);
    const auto fim = LerLogAte(*monitor, "Monitoramento da Pasta ");
    EXPECT_EQ(monitor->Esperar(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - antes, std::chrono::seconds(2));
    ASSERT_FALSE(fim.empty());
    EXPECT_EQ(MensagemDoLog(fim.back()), "Monitoramento da Pasta " + envio.string() + " encerrado.");
    EXPECT_TRUE(Temporarios().empty());
    EXPECT_FALSE(fs::exists(envio / "Z.xml"));
    EXPECT_TRUE(fs::is_empty(envio / "Assinado"));
    EXPECT_EQ(LerArquivoTeste(pasta.Em("erros.txt")), "");
}

TEST_F(BlocoxMonitorar, TellsTheCertificatesExpiryAtStart) {
    struct Caso {
        const char* pfx;
        int sinal;
        std::string linha; // kind and message of the expiry line; empty: none
    } casos[] = {
        // The test PKI makes vence10.pfx on the day of the build.
        {"vence10.pfx", SIGTERM,
         "(aviso) Certificado digital vence em " + DataDaqui(10) + " (faltam 10 dias)."},
        {"expirado.pfx", SIGINT,
         "(erro) Certificado digital vencido em 30/06/2021: os arquivos não serão aceitos até a troca do "
         "certificado."},
        {"ecnpj.pfx", SIGINT, ""},
    };
    for (const auto& c : casos) {
        Configurar(c.pfx);
        auto monitor = Iniciar();
        (void)LerLogAte(*monitor, "Monitoramento da Pasta ");
        monitor->Sinalizar(c.sinal);
        const auto resto = LerLogAte(*monitor, "Monitoramento da Pasta ");
        EXPECT_EQ(monitor->Esperar(), 0) << c.pfx;
        std::vector<std::string> validade;
        for (const auto& linha : resto) {
            if (MensagemDoLog(linha).find("Certificado digital venc") != std::string::npos) {
                validade.push_back("(" + TipoDoLog(linha) + ") " + MensagemDoLog(linha));
            }
        }
        const std::vector<std::string> esperado =
            c.linha.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.linha};
        EXPECT_EQ(validade, esperado) << c.pfx;
    }
}

TEST_F(BlocoxMonitorar, AnOutboxThatCannotBeMadeIsSaidOnceAndMonitoringGoesOn) {
    Configurar("ecnpj.pfx");
    // A regular file where a parent folder should be: nothing can make the folder.
    const fs::path noCaminho = pasta.Caminho() / "arquivo";
    Plataforma::GravarArquivoAtomico(noCaminho.string(), "x");
    const std::string semPai = (noCaminho / "envio").string();
    ArquivoIni(configuracoes).GravarTexto("Monitor", "PastaEnvio", semPai);
    auto monitor = Iniciar();
    (void)LerLogAte(*monitor, "Monitoramento da Pasta ");
    const auto faltam = LerLogAte(*monitor, "Falha ao criar pasta: " + semPai + "/Assinado");
    ASSERT_GE(faltam.size(), 2U);
    EXPECT_EQ(MensagemDoLog(faltam[faltam.size() - 2]), "Falha ao criar pasta: " + semPai);
    // Each look tries again: once the file gives way, the folders are made and said so.
    fs::remove(noCaminho);
    const auto voltou = LerLogAte(*monitor, "Pasta dispon\xC3\xADvel novamente: " + semPai + "/Assinado");
    ASSERT_GE(voltou.size(), 2U);
    EXPECT_EQ(MensagemDoLog(voltou[voltou.size() - 2]), "Pasta dispon\xC3\xADvel novamente: " + semPai);
    // Each problem said once, not at every look.
    for (const std::string& linha : voltou) {
        EXPECT_EQ(linha.find("Falha ao criar pasta"), std::string::npos) << linha;
    }
    monitor->Sinalizar(SIGTERM);
    const auto fim = LerLogAte(*monitor, "Monitoramento da Pasta ");
    ASSERT_FALSE(fim.empty());
    EXPECT_EQ(MensagemDoLog(fim.back()), "Monitoramento da Pasta " + semPai + " encerrado.");
    EXPECT_EQ(monitor->Esperar(), 0);
}

// A till without a desktop, set up from nothing by blocox configurar alone, with a PKCS#12 file or
// with the certificate on a token (store mode: its serial and PIN): the password comes through
// BLOCOX_SENHA, never the command line; then blocox monitorar answers a dropped file, signed and
// sent with that certificate's key.
TEST_F(BlocoxMonitorar, ATillSetUpWithConfigurarAloneAnswersADroppedFile) {
    apoio::TokensDeTeste::Instancia();
    const std::string serie = apoio::SerieDoPem(Pki("ecnpj.pem"));
    struct Caso {
        const char* caso;
        std::string tipo, certificado, senha;
        // Whether the password could not occur by chance in the file (paths hold random names,
        // the URL a port): then it is looked for anywhere, else only as a key's whole value.
        bool procurarEmTudo;
    } casos[] = {
        {"PKCS#12 file", "OPENSSL", Pki("ecnpj.pfx"), "senha-teste", true},
        // p11-kit's proxy, the default module, reaches the SoftHSM2 tokens.
        {"token", "CAPICOM", serie, apoio::TokensDeTeste::PinA, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caso);
        fs::remove(configuracoes);
        fs::remove_all(envio);
        fs::remove_all(retorno);
        fs::remove_all(backup);
        const std::vector<std::string> chaves{"CONFIG/Tipo=" + c.tipo,
                                              "CONFIG/Certificado=" + c.certificado,
                                              "Certificado/Senha=-",
                                              "Certificado/ArquivoCA=" + Pki("ca.pem"),
                                              "CONFIG/WSAmbiente=P",
                                              "CONFIG/WSUF=SC",
                                              "Monitor/PastaEnvio=" + envio.string(),
                                              "Monitor/PastaRetorno=" + retorno.string(),
                                              "Monitor/PastaBackup=" + backup.string(),
                                              "URL/SC-P=" + servico.Url()};
        std::vector<std::string> argumentos{
            "/usr/bin/env",    "-u",         "BLOCOX_CHAVE_SENHA", "BLOCOX_SENHA=" + c.senha,
            BLOCOX_EXECUTAVEL, "configurar", "--config",           configuracoes};
        argumentos.insert(argumentos.end(), chaves.begin(), chaves.end());
        Processo configurar(argumentos, pasta.Em("erros-configurar.txt"));
        std::vector<std::string> gravadas;
        for (std::string linha; configurar.LerLinha(linha);) {
            gravadas.push_back(linha);
        }
        ASSERT_EQ(configurar.Esperar(), 0) << LerArquivoTeste(pasta.Em("erros-configurar.txt"));
        ASSERT_EQ(gravadas.size(), chaves.size());
        EXPECT_EQ(gravadas[2], "Certificado/Senha gravada em " + configuracoes);
        // Scrambled as the program reads it, and the password itself the value of no key.
        EXPECT_EQ(ArquivoIni(configuracoes).LerTexto("Certificado", "Senha", ""),
                  BinarioParaHex(EmbaralharComChave(c.senha, ChaveSenhaPadrao)));
        const std::string texto = LerArquivoTeste(configuracoes);
        EXPECT_EQ(texto.find(c.procurarEmTudo ? c.senha : "=" + c.senha + "\n"), std::string::npos) << texto;

        const auto registrosAntes = servico->Registros().size();
        auto monitor = Iniciar();
        LerLogAte(*monitor, "Monitoramento da Pasta ");
        fs::create_directories(envio);
        GravarTexto((envio / "Z.tmp").string(), LerArquivoTeste(DadoDeTeste("reducaoz-indentado.xml")));
        fs::rename(envio / "Z.tmp", envio / "Z.xml");
        const auto ciclo = LerLogAte(*monitor, "Arquivo retorno gerado em: ");
        ASSERT_FALSE(ciclo.empty());
        EXPECT_EQ(MensagemDoLog(ciclo.back()),
                  "Arquivo retorno gerado em: " + (retorno / "Z-ret.xml").string());
        const std::string resposta = LerArquivoTeste((retorno / "Z-ret.xml").string());
        EXPECT_EQ(ConteudoDe(resposta, "Recibo").size(), 36U) << resposta;
        const auto registros = servico->Registros();
        ASSERT_EQ(registros.size(), registrosAntes + 1);
        EXPECT_EQ(registros.back().serieCliente, serie);
        EXPECT_EQ(
            LerArquivoTeste(servico->Arquivos().Caminho(static_cast<int>(registros.size()), "xmlsec1.txt"))
                .rfind("OK\n", 0),
            0U);
        monitor->Sinalizar(SIGTERM);
        LerLogAte(*monitor, "Monitoramento da Pasta ");
        EXPECT_EQ(monitor->Esperar(), 0);
    }
}
} // namespace

// One monitor per outbox, with the programs users run, as processes: two blocox monitorar and the
// window started on one outbox, fifty files dropped. Each document reaches the reception service
// once and gets one answer; the second blocox monitorar says which process holds the outbox and
// ends; the window waits, and takes the outbox over once the first monitor is killed.
#include "ApoioTransporte.h"
#include "ArquivoIni.h"
#include "ChaveSenhaPadrao.h"
#include "DUZeDFeUtil.h"
#include "JanelaEmCasaPropria.h"
#include "LogDoPrograma.h"
#include "Processo.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Polls until the condition holds; generous, for a loaded machine: nothing here is timed.
bool Esperar(const std::function<bool()>& condicao, std::chrono::seconds limite = std::chrono::seconds(600)) {
    // The steady clock keeps the limit right even if the system time is changed during the wait.
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (!condicao()) {
        // The limit is looked at only after the condition failed, so a condition that already
        // holds returns at once, without a sleep.
        if (std::chrono::steady_clock::now() > fim) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Counts successes and failures alike: a document refused with a .err file is answered too, so a
// wait on this count does not hang on an error; the receipts are checked afterwards.
std::size_t Respostas(const fs::path& retorno) {
    std::size_t n = 0;
    std::error_code erro;
    // The error_code form gives an empty range while the folder does not exist yet, so the count
    // is 0 instead of an exception.
    for (const auto& e : fs::directory_iterator(retorno, erro)) {
        const std::string nome = e.path().filename().string();
        n += nome.ends_with("-ret.xml") || nome.ends_with(".err") ? 1 : 0;
    }
    return n;
}

// Writes each document under a .tmp name and renames it, so that a monitor looking for .xml files
// cannot pick up a half-written one. The number 100 + i keeps names apart between calls: 0 and 50
// give Z100 to Z149, 50 and 5 give Z150 to Z154.
void Soltar(const fs::path& envio, int primeiro, int quantos, const std::string& documento) {
    for (int i = primeiro; i < primeiro + quantos; ++i) {
        const std::string nome = "Z" + std::to_string(100 + i);
        GravarTexto((envio / (nome + ".tmp")).string(), documento);
        fs::rename(envio / (nome + ".tmp"), envio / (nome + ".xml"));
    }
}

} // namespace

TEST(UmMonitorPorPasta, DoisBlocoxMonitorarEAJanelaCinquentaArquivosCadaUmRecebidoUmaVez) {
    ServicoDeTeste servico;
    PastaTemporaria pasta;
    const fs::path programa = pasta.Caminho() / "VirodizedOzureZ";
    fs::copy_file(JANELA_EXECUTAVEL, programa);
    fs::permissions(programa, fs::perms::owner_all);
    const std::string configuracoes = pasta.Em("VirodizedOzureZ.ini");
    const fs::path envio = pasta.Caminho() / "envio";
    const fs::path retorno = pasta.Caminho() / "retorno";
    {
        // All three processes read this one file, which is what puts them on the same outbox.
        ArquivoIni ini(configuracoes);
        ini.GravarTexto("CONFIG", "Tipo", "OPENSSL");
        ini.GravarTexto("CONFIG", "Certificado", Pki("ecnpj.pfx"));
        ini.GravarTexto("CONFIG", "WSAmbiente", "P");
        ini.GravarTexto("CONFIG", "WSUF", "SC");
        // Scrambled with the build's key; the commands below remove BLOCOX_CHAVE_SENHA from the
        // environment, so the programs unscramble with that same key.
        ini.GravarTexto("Certificado", "Senha",
                        BinarioParaHex(EmbaralharComChave(SenhaPki, ChaveSenhaPadrao)));
        ini.GravarTexto("Certificado", "ArquivoCA", Pki("ca.pem"));
        ini.GravarTexto("Monitor", "PastaEnvio", envio.string());
        ini.GravarTexto("Monitor", "PastaRetorno", retorno.string());
        ini.GravarTexto("Monitor", "PastaBackup", (pasta.Caminho() / "Enviados").string());
        ini.GravarTexto("URL", "SC-P", servico.Url());
    }
    const std::vector<std::string> blocox{"/usr/bin/env", "-u",       "BLOCOX_CHAVE_SENHA", BLOCOX_EXECUTAVEL,
                                          "monitorar",    "--config", configuracoes};

    // The first monitor must have announced the folder before another one starts, otherwise either
    // could win the outbox and the text in ocupada would name the wrong process.
    Processo primeiro(blocox, pasta.Em("erros-primeiro.txt"));
    (void)LerLogAte(primeiro, "Monitoramento da Pasta ");
    // The pid is the monitor's own although the command begins with env: env replaces itself with
    // the program and keeps the process number.
    const std::string ocupada = "A pasta de envio " + envio.string() +
                                " j\xC3\xA1 \xC3\xA9 monitorada pelo processo " +
                                std::to_string(primeiro.Pid()) + " (blocox monitorar)";

    // The second monitor has to end by itself, with status 1, while the first one goes on running.
    const SaidaDePrograma segundo = RodarPrograma(blocox);
    EXPECT_EQ(segundo.status, 1) << segundo.padrao << segundo.erro;
    EXPECT_NE(segundo.padrao.find("(erro) "), std::string::npos) << segundo.padrao;
    EXPECT_NE(segundo.padrao.find(" - " + ocupada + "\n"), std::string::npos) << segundo.padrao;
    std::cout << "segundo blocox monitorar: " << segundo.padrao.substr(segundo.padrao.rfind("(erro)"));

    const std::string gatilho = pasta.Em("sair");
    Processo janela(ComandoDaJanelaEmCasaPropria(pasta, programa.string(), gatilho),
                    pasta.Em("erros-janela.txt"));
    // A copy run from a folder of its own keeps its log beside it.
    const std::string log = pasta.Em("VirodizedOzureZ.log");
    // The files are dropped only after the window has met the busy outbox, so both programs are
    // running on it when the documents arrive.
    ASSERT_TRUE(Esperar([&] { return LerSeHouver(log).find(ocupada) != std::string::npos; }))
        << LerSeHouver(log) << LerSeHouver(pasta.Em("erros-janela.txt"));

    const std::string documento = LerArquivoTeste(DadoDeTeste("reducaoz-indentado.xml"));
    Soltar(envio, 0, 50, documento);
    // Waiting for at least 50 lets a surplus answer end the wait as well; the equality that
    // follows then reports it.
    ASSERT_TRUE(Esperar([&] { return Respostas(retorno) >= 50; })) << Respostas(retorno);
    // Nothing more comes: the window's log says it kept waiting.
    EXPECT_EQ(Respostas(retorno), 50U);
    // All fifty files have the same content, so only the receipts tell the answers apart. The set
    // drops repeats: 50 entries mean that no receipt was given twice.
    std::set<std::string> recibos;
    for (int i = 0; i < 50; ++i) {
        const std::string resposta =
            LerArquivoTeste((retorno / ("Z" + std::to_string(100 + i) + "-ret.xml")).string());
        recibos.insert(ConteudoDe(resposta, "Recibo"));
    }
    EXPECT_EQ(recibos.size(), 50U);
    std::size_t enviados = 0;
    // Both counts are needed: 50 "Enviar" requests show one send per document, and 50 records in
    // total show that no other request was made.
    for (const auto& r : servico->Registros()) {
        enviados += r.operacao == "Enviar" ? 1 : 0;
    }
    EXPECT_EQ(enviados, 50U);
    EXPECT_EQ(servico->Registros().size(), 50U);

    // Taken before the signal, so the delay includes the monitor's death as well as the window's
    // reaction.
    const auto antes = std::chrono::steady_clock::now();
    // SIGKILL cannot be caught, so the monitor has no chance to release the outbox itself. The
    // expected status follows the shell's convention, 128 plus the signal: 137 for signal 9.
    primeiro.Sinalizar(SIGKILL);
    EXPECT_EQ(primeiro.Esperar(), 128 + SIGKILL);
    const std::string assumiu =
        "Monitoramento da Pasta " + envio.string() + " Assumido: o outro monitor liberou a pasta.";
    ASSERT_TRUE(Esperar([&] { return LerSeHouver(log).find(assumiu) != std::string::npos; }))
        << LerSeHouver(log);
    const auto demora =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - antes);
    std::cout << "a janela assumiu a pasta " << demora.count() << " ms depois do SIGKILL\n";
    // The delay is reported and not judged; it includes up to one 50 ms polling step of Esperar.
    RecordProperty("assumiu_ms", static_cast<int>(demora.count()));

    // The window monitors now: five more, each once.
    Soltar(envio, 50, 5, documento);
    ASSERT_TRUE(Esperar([&] { return Respostas(retorno) >= 55; })) << LerSeHouver(log);
    EXPECT_EQ(servico->Registros().size(), 55U);
    // The wait was said once, not at every try.
    const std::string texto = LerSeHouver(log);
    std::size_t vezes = 0;
    // Each search restarts one character after the last hit, so every occurrence is counted.
    for (auto p = texto.find(ocupada); p != std::string::npos; p = texto.find(ocupada, p + 1)) {
        ++vezes;
    }
    EXPECT_EQ(vezes, 1U) << texto;

    // Creating this file makes the preloaded library choose "Sair" and confirm it; the window must
    // then end with status 0.
    GravarTexto(gatilho, "");
    EXPECT_EQ(janela.Esperar(), 0) << LerSeHouver(pasta.Em("erros-janela.txt"));
}

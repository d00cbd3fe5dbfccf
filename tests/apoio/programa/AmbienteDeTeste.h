#pragma once

#include "ChaveSenha.h"
#include "Dialogos.h"
#include "PastaTemporaria.h"
#include "Plataforma.h"
#include "Relogio.h"

#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// The fixed clock's time as the log lines show it.
inline const std::string Agora = "2016-05-02 14:03:05";

// A real temporary folder that holds the "executable" and so its settings file; the clock fixed
// at 2016-05-02 14:03:05; the password key back to the installation's value. Everything undone
// at the end.
class AmbienteDoPrograma : public ::testing::Test {
protected:
    void SetUp() override {
        temporaria = std::make_unique<PastaTemporaria>();
        pasta = temporaria->Caminho();
        // The settings file's path below is built from the same folder and base name, so the two
        // have to change together.
        Plataforma::DefinirCaminhoDoExecutavel((pasta / "VirodizedOzureZ").string());
        Relogio::definir([] { return DataHora{2016, 5, 2, 14, 3, 5, 0}; });
        DefinirChaveDeEmbaralhamentoDeSenha(std::nullopt);
    }
    void TearDown() override {
        DefinirChaveDeEmbaralhamentoDeSenha(std::nullopt);
        Relogio::definir({});
        Plataforma::DefinirCaminhoDoExecutavel("");
        // The folder goes last, once the executable's path no longer points into it.
        temporaria.reset();
    }

    [[nodiscard]] std::string ArquivoIniDoPrograma() const {
        return (pasta / "VirodizedOzureZ.ini").string();
    }
    [[nodiscard]] std::string TextoDoIni() const { return Plataforma::LerArquivo(ArquivoIniDoPrograma()); }
    void EscreverIni(const std::string& conteudo) const {
        Plataforma::GravarArquivoAtomico(ArquivoIniDoPrograma(), conteudo, true);
    }

    // A copy of the folder's path, valid as text for the whole test; the folder itself belongs to
    // temporaria.
    std::filesystem::path pasta;

private:
    std::unique_ptr<PastaTemporaria> temporaria;
};

// The user's answers, given by the test in advance; every box shown is recorded, and a box the
// test did not expect fails it.
class DialogosRoteirizados : public Dialogos {
public:
    // Answers are taken from the front, so push them in the order the boxes will open. In the two
    // queues below, nullopt stands for a cancelled box.
    std::deque<bool> respostasDeConfirmacao;
    std::deque<std::optional<std::string>> textosDigitados;
    // Shared by the open and save dialogs, so a test that uses both must interleave their answers.
    std::deque<std::optional<std::string>> arquivosEscolhidos;

    std::vector<std::string> perguntas;
    std::vector<std::string> mensagens; // "titulo|texto"
    std::vector<std::string> avisos;
    std::vector<std::string> erros;
    std::vector<ConfiguracaoDialogoArquivo> dialogosDeArquivo;

    bool confirmar(const std::string& pergunta) override {
        perguntas.push_back(pergunta);
        return proxima(respostasDeConfirmacao, false, pergunta);
    }
    void mensagem(const std::string& titulo, const std::string& texto, Tipo) override {
        mensagens.push_back(titulo + "|" + texto);
    }
    void avisar(const std::string& texto) override { avisos.push_back(texto); }
    void erro(const std::string& mensagem) override { erros.push_back(mensagem); }
    std::optional<std::string> pedirTexto(const std::string& titulo, const std::string& rotulo,
                                          const std::string&) override {
        return proxima(textosDigitados, std::optional<std::string>(), titulo + "|" + rotulo);
    }
    std::optional<std::string> abrirArquivo(const ConfiguracaoDialogoArquivo& c) override {
        dialogosDeArquivo.push_back(c);
        return proxima(arquivosEscolhidos, std::optional<std::string>(), c.titulo);
    }
    std::optional<std::string> salvarArquivo(const ConfiguracaoDialogoArquivo& c) override {
        dialogosDeArquivo.push_back(c);
        return proxima(arquivosEscolhidos, std::optional<std::string>(), c.titulo);
    }

private:
    // An empty queue records a non-fatal failure and returns seVazia, so the command under test
    // carries on as if the user had said no or cancelled, instead of blocking.
    template <class T> static T proxima(std::deque<T>& fila, T seVazia, const std::string& dialogo) {
        if (fila.empty()) {
            ADD_FAILURE() << "dialog not expected by the test: " << dialogo;
            return seVazia;
        }
        // Copied out before pop_front destroys the element.
        T resposta = fila.front();
        fila.pop_front();
        return resposta;
    }
};

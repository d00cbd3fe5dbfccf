#pragma once

#include <optional>
#include <string>

// Settings of a file dialog, kept by the window (OpenDialog1, SaveDialog1) and handed to the
// dialog interface at each use.
struct ConfiguracaoDialogoArquivo {
    std::string titulo;         // empty: the toolkit's own title
    std::string extensaoPadrao; // added to a name typed without one, e.g. ".pfx"
    // Pairs of description and patterns separated by "|"; patterns of one pair by ";",
    // e.g. "Arquivos XML|*.xml|Todos os arquivos|*.*".
    std::string filtro;
    std::string nomeDoArquivo; // proposed file name
    std::string pastaInicial;
    bool manterPastaAtual = false; // the process's current folder is not changed by the dialog
    bool redimensionavel = false;
    bool visaoDetalhada = false;
};

// What the window asks of the user. The program gets the Qt boxes (DialogosQt); tests get a
// scripted one, so no display is needed and every answer is chosen by the test.
class Dialogos {
public:
    enum class Tipo { Informacao, Aviso, Erro, Confirmacao };

    Dialogos() = default;
    virtual ~Dialogos() = default;
    Dialogos(const Dialogos&) = delete;
    Dialogos& operator=(const Dialogos&) = delete;
    Dialogos(Dialogos&&) = delete;
    Dialogos& operator=(Dialogos&&) = delete;

    // Confirmation box with OK and Cancel; true only for OK (Cancel or dismissing gives false).
    virtual bool confirmar(const std::string& pergunta) = 0;
    // Message box with a caption, a kind and an OK button.
    virtual void mensagem(const std::string& titulo, const std::string& texto, Tipo tipo) = 0;
    // Plain message box under the application's title.
    virtual void avisar(const std::string& texto) = 0;
    // The standard error box: an error that a window event did not handle.
    virtual void erro(const std::string& mensagem) = 0;
    // Input box; std::nullopt when cancelled.
    virtual std::optional<std::string> pedirTexto(const std::string& titulo, const std::string& rotulo,
                                                  const std::string& inicial) = 0;
    // File dialogs; the chosen full path, std::nullopt when cancelled.
    virtual std::optional<std::string> abrirArquivo(const ConfiguracaoDialogoArquivo& configuracao) = 0;
    virtual std::optional<std::string> salvarArquivo(const ConfiguracaoDialogoArquivo& configuracao) = 0;
};

// The "description|patterns|..." filter in the form of Qt's file dialogs:
// "description (patterns);;..." with the patterns separated by spaces.
std::string FiltroNoFormatoQt(const std::string& filtro);

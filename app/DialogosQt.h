#pragma once

#include "Dialogos.h"

class QWidget;

// The real boxes and file dialogs of Qt. Boxes have no parent window: the main window is hidden
// in the tray most of the time, and a box must show all the same.
class DialogosQt : public Dialogos {
public:
    bool confirmar(const std::string& pergunta) override;
    void mensagem(const std::string& titulo, const std::string& texto, Tipo tipo) override;
    void avisar(const std::string& texto) override;
    void erro(const std::string& mensagem) override;
    std::optional<std::string> pedirTexto(const std::string& titulo, const std::string& rotulo,
                                          const std::string& inicial) override;
    std::optional<std::string> abrirArquivo(const ConfiguracaoDialogoArquivo& configuracao) override;
    std::optional<std::string> salvarArquivo(const ConfiguracaoDialogoArquivo& configuracao) override;
};

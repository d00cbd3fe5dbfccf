#include "PlataformaTerminal.h"

#include <iostream>

#ifdef _WIN32
#include <conio.h>
#include <io.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace Plataforma {

namespace {
#ifndef _WIN32
// The terminal's settings as found, put back however the read ends.
class EcoDesligado {
public:
    EcoDesligado() : ligado(::tcgetattr(STDIN_FILENO, &original) == 0) {
        if (ligado) {
            termios semEco = original;
            semEco.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            // The newline the user types still shows, so the next output starts on its own line.
            semEco.c_lflag |= ECHONL;
            ligado = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &semEco) == 0;
        }
    }
    ~EcoDesligado() {
        if (ligado) {
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &original);
        }
    }
    EcoDesligado(const EcoDesligado&) = delete;
    EcoDesligado& operator=(const EcoDesligado&) = delete;
    EcoDesligado(EcoDesligado&&) = delete;
    EcoDesligado& operator=(EcoDesligado&&) = delete;

private:
    termios original{};
    bool ligado;
};
#endif
} // namespace

std::optional<std::string> LerSenhaDoTerminal(const std::string& pergunta) {
#ifdef _WIN32
    if (_isatty(_fileno(stdin)) == 0) {
        return std::nullopt;
    }
    std::cerr << pergunta << std::flush;
    std::string senha;
    for (int c = _getch(); c != '\r' && c != '\n' && c != EOF; c = _getch()) {
        senha.push_back(static_cast<char>(c));
    }
    std::cerr << "\n";
    return senha;
#else
    if (::isatty(STDIN_FILENO) == 0) {
        return std::nullopt;
    }
    std::string senha;
    {
        const EcoDesligado eco;
        // The prompt comes once the echo is off, so nothing typed after it can show.
        std::cerr << pergunta << std::flush;
        std::getline(std::cin, senha);
    }
    if (!senha.empty() && senha.back() == '\r') {
        senha.pop_back();
    }
    return senha;
#endif
}

} // namespace Plataforma

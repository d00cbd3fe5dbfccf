// recepcao-local: the local Bloco X reception service. Prints "porta=N" and the service URL on
// standard output as soon as it listens, then serves until SIGTERM or SIGINT.
#include "LinhaDeComando.h"
#include "RecepcaoLocal.h"
#include "VerificadorBiblioteca.h"

#include <csignal>
#include <iostream>
#include <pthread.h>

int main(int argc, char** argv) {
    LinhaDeComando linha;
    try {
        linha = LerLinhaDeComando(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& e) {
        std::cerr << "recepcao-local: " << e.what() << '\n' << TextoDeAjuda;
        return 2;
    }
    if (linha.ajuda) {
        std::cout << TextoDeAjuda;
        return 0;
    }

    // Blocked before any thread starts, so only sigwait below ever sees them.
    sigset_t sinais;
    sigemptyset(&sinais);
    sigaddset(&sinais, SIGTERM);
    sigaddset(&sinais, SIGINT);
    pthread_sigmask(SIG_BLOCK, &sinais, nullptr);

    // Declared before the service: the library shuts down after the last request thread ended.
    struct XmlSecAteOFim {
        XmlSecAteOFim() = default;
        ~XmlSecAteOFim() { EncerrarXmlSecDoServico(); }
        XmlSecAteOFim(const XmlSecAteOFim&) = delete;
        XmlSecAteOFim& operator=(const XmlSecAteOFim&) = delete;
        XmlSecAteOFim(XmlSecAteOFim&&) = delete;
        XmlSecAteOFim& operator=(XmlSecAteOFim&&) = delete;
    } const xmlsec;
    try {
        RecepcaoLocal servico(linha.opcoes);
        for (const auto& f : linha.falhas) {
            servico.Falhas().Programar(f);
        }
        servico.Falhas().DefinirPermanente(linha.permanente);
        const int porta = servico.Iniciar();
        std::cout << "porta=" << porta << '\n' << "url=" << servico.Url() << std::endl;
        int sinal = 0;
        sigwait(&sinais, &sinal);
        servico.Parar();
        std::cerr << "recepcao-local: encerrado (" << servico.Registros().size() << " requisições, "
                  << servico.Handshakes() << " handshakes)\n";
    } catch (const std::exception& e) {
        std::cerr << "recepcao-local: " << e.what() << '\n';
        return 1;
    }
    return 0;
}

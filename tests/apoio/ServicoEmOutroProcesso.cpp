/*
 * Runs the service's executable as a child process and talks to it through its output.
 * Construction waits for the line that carries the address, CpuMs reads the child's entry in
 * /proc, and stopping it parses the count from the error file.
 */
#include "ServicoEmOutroProcesso.h"

#include "ArquivosDeTeste.h"

#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> LinhaDoServico(const std::string& executavel, const std::string& pasta,
                                        const std::vector<std::string>& extras) {
    std::vector<std::string> argumentos{
        executavel, "--certificado", Pki("servidor.pem"), "--chave", Pki("servidor-key.pem"),
        "--ca",     Pki("ca.pem"),   "--pasta",           pasta};
    argumentos.insert(argumentos.end(), extras.begin(), extras.end());
    return argumentos;
}

} // namespace

// The folder is declared before the process, so it already exists when the command line and the
// error file's path are built from it.
ServicoEmOutroProcesso::ServicoEmOutroProcesso(const std::string& executavel,
                                               const std::vector<std::string>& extras)
    : processo(LinhaDoServico(executavel, pasta.Em("recebidos"), extras), pasta.Em("erros.txt")) {
    std::string linha;
    // Lines before the address are skipped. If the output ends first, the error file's text
    // becomes the exception's message.
    while (processo.LerLinha(linha)) {
        if (linha.starts_with("url=")) {
            url = linha.substr(4);
            pid = processo.Pid();
            return;
        }
    }
    throw std::runtime_error("recepcao-local did not start: " + LerArquivoTeste(pasta.Em("erros.txt")));
}

double ServicoEmOutroProcesso::CpuMs() const {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string texto((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // After the command's name in parentheses: state (field 3) ... utime, stime, cutime,
    // cstime (fields 14 to 17).
    std::istringstream campos(texto.substr(texto.rfind(')') + 2));
    std::vector<std::string> valores{std::istream_iterator<std::string>(campos),
                                     std::istream_iterator<std::string>()};
    // Index 0 is field 3, so fields 14 to 17 are indices 11 to 14 and 15 values are the least that
    // will do.
    if (valores.size() < 15) {
        throw std::runtime_error("/proc/" + std::to_string(pid) + "/stat unreadable");
    }
    double ticks = 0;
    for (std::size_t i = 11; i <= 14; ++i) {
        ticks += std::stod(valores[i]);
    }
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int ServicoEmOutroProcesso::Encerrar() {
    if (!encerrado) {
        // The destructor calls this again after an explicit stop; the flag keeps the second call
        // from signalling a process already waited for.
        encerrado = true;
        processo.Sinalizar(SIGTERM);
        processo.Esperar();
    }
    const std::string erros = LerArquivoTeste(pasta.Em("erros.txt"));
    const auto fim = erros.rfind(" handshakes)");
    const auto inicio = erros.rfind(", ", fim);
    if (fim == std::string::npos || inicio == std::string::npos) {
        return -1;
    }
    // For an ending such as ", 12 handshakes)", inicio + 2 skips the comma and the blank, leaving
    // "12".
    return std::stoi(erros.substr(inicio + 2, fim - inicio - 2));
}

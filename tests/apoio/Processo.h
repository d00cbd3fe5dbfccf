#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// A child program for the tests, started without a shell; its standard output is read through
// a pipe, its standard error goes to a file.
class Processo {
public:
    Processo(const std::vector<std::string>& argumentos, const std::string& arquivoErros);
    ~Processo();
    Processo(const Processo&) = delete;
    Processo& operator=(const Processo&) = delete;

    // Next line of standard output; false at its end.
    bool LerLinha(std::string& linha);
    void Sinalizar(int sinal);
    // Waits for the end; the exit status, or 128 + signal when killed.
    int Esperar();
    [[nodiscard]] pid_t Pid() const { return pid; }

private:
    pid_t pid = -1;
    int saida = -1;
    std::string pendente;
    bool terminou = false;
    int status = 0;
};

// Runs a program to its end; returns its exit status and fills the output (standard output and
// standard error together).
int ExecutarPrograma(const std::vector<std::string>& argumentos, std::string& saida);

#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// Child programs for the tests, always started without a shell: each argument reaches the program
// as it is, whatever quotes or spaces it holds. To change the child's environment, start it
// through env(1), e.g. {"env", "-u", "BLOCOX_SENHA", "NOME=valor", programa, ...}.

// A child program running beside the test; its standard output is read through a pipe, its
// standard error goes to a file, its standard input reads a file (empty by default).
class Processo {
public:
    Processo(const std::vector<std::string>& argumentos, const std::string& arquivoErros,
             const std::string& arquivoEntrada = "/dev/null");
    ~Processo();
    Processo(const Processo&) = delete;
    Processo& operator=(const Processo&) = delete;

    // Next line of standard output; false at its end.
    bool LerLinha(std::string& linha);
    // The rest of standard output, to its end, byte for byte.
    std::string LerTudo();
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

// How a program run to its end went.
struct SaidaDePrograma {
    int status = -1; // the exit status, or 128 + signal when killed
    std::string padrao;
    std::string erro;
};

// Runs a program to its end with the text as its standard input; its standard output (a pipe, as
// when a command's output is piped on) and its standard error apart.
SaidaDePrograma RodarPrograma(const std::vector<std::string>& argumentos, const std::string& entrada = "");

// Runs a program to its end, standard input empty; returns its exit status and fills the output
// (standard output and standard error together, in the order written).
int ExecutarPrograma(const std::vector<std::string>& argumentos, std::string& saida);

struct Resultado {
    int status = -1;
    std::string saida; // standard output and error together
};
Resultado Executar(const std::vector<std::string>& argumentos);

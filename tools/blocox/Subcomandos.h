#pragma once

#include <stdexcept>
#include <string>
#include <vector>

// The subcommands of blocox. Each receives the arguments after its own name and returns the
// exit status; a system error is raised as EDUZeDFeException (exit 1), a misuse as ErroDeUso
// (exit 2).

class ErroDeUso : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Subcomando {
    const char* nome;
    const char* uso; // the argument part of the usage line
    int (*executar)(const std::vector<std::string>& argumentos);
};

int Assinar(const std::vector<std::string>& argumentos);
int Verificar(const std::vector<std::string>& argumentos);
int Certificado(const std::vector<std::string>& argumentos);
int Certificados(const std::vector<std::string>& argumentos);
int Enviar(const std::vector<std::string>& argumentos);
int Consultar(const std::vector<std::string>& argumentos);
int Validar(const std::vector<std::string>& argumentos);
int Monitorar(const std::vector<std::string>& argumentos);
int Estado(const std::vector<std::string>& argumentos);
int Historico(const std::vector<std::string>& argumentos);
int Modulos(const std::vector<std::string>& argumentos);
int Configurar(const std::vector<std::string>& argumentos);

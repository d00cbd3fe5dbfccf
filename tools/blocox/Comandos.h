#pragma once

#include <ostream>
#include <string>
#include <vector>

// The transmission subcommands; each takes the arguments after its name and returns the exit
// status: 0 done, 1 failure (message on erros), 2 usage error.
int ComandoEnviar(const std::vector<std::string>& argumentos, std::ostream& saida, std::ostream& erros);
int ComandoConsultar(const std::vector<std::string>& argumentos, std::ostream& saida, std::ostream& erros);
int ComandoValidar(const std::vector<std::string>& argumentos, std::ostream& saida, std::ostream& erros);

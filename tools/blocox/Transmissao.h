#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

class TDFeWebService;
class TVIDiZadodO;

// What the three transmission subcommands share: their arguments, the settings file applied to
// the Bloco X component the way the window applies it, and how a request's outcome is reported.

struct OpcoesTransmissao {
    std::string argumento;           // the signed file, or the receipt
    std::string arquivoConfiguracoes; // --config, or VirodizedOzureZ.ini beside the command
};

// One positional argument and an optional "--config FILE"; nothing is returned for anything else.
std::optional<OpcoesTransmissao> LerOpcoesTransmissao(const std::vector<std::string>& argumentos);

// Applies the settings file to the component, which then also reads its endpoint from that file.
void PrepararComponente(TVIDiZadodO& componente, const std::string& arquivoConfiguracoes);

// The signed document as the window would send it (line breaks as CR LF), or nothing when the
// file is empty or unsigned, with the window's messages written to erros.
std::optional<std::string> LerDocumentoAssinado(const std::string& arquivo, std::ostream& erros);

// Runs the request: Retorno to saida and 0, or the request's message to erros and 1.
int ExecutarRequisicao(TDFeWebService& requisicao, std::ostream& saida, std::ostream& erros);

// Usage errors end with 2.
int ErroDeUso(std::ostream& erros, const std::string& sintaxe);

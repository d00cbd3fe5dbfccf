#pragma once

#include <optional>
#include <string>
#include <vector>

class TDFeWebService;
class TVIDiZadodO;
struct Argumentos;

// What the three transmission subcommands share: the settings file, applied to the Bloco X
// component the way the window applies it, and how a request's outcome is reported.

// "--config FILE", or VirodizedOzureZ.ini where the window program keeps it: in the command's
// own folder, or in the user's configuration folder for an installed program.
std::string ArquivoDeConfiguracoes(const Argumentos& argumentos);

// Applies the settings file to the component, which then also reads its endpoint from that file;
// its warnings go to standard error.
void PrepararComponente(TVIDiZadodO& componente, const std::string& arquivoConfiguracoes);

// The signed document as the window sends it (line breaks as CR LF), or nothing when it is
// empty or unsigned; the window's messages go to standard error.
std::optional<std::string> LerDocumentoAssinado(const std::string& arquivo);

// Runs the request: Retorno to standard output and 0. A failure raises the request's message.
int ExecutarRequisicao(TDFeWebService& requisicao);

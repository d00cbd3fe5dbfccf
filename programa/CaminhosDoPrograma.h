#pragma once

#include <string>

// Where this program keeps its files: its settings file, and the user's folders an installed copy
// uses. The platform layer gives the generic answers (the executable's path, the XDG folders);
// the program's own names are added here.
namespace Plataforma {

// The program's name in the user's folders and its settings file's name there.
inline constexpr const char* NomeDoPrograma = "VirodizedOzureZ";
inline constexpr const char* NomeDoArquivoDeConfiguracoes = "VirodizedOzureZ.ini";

// The settings file of the running program: LocalDoArquivoDeConfiguracoes of the executable's
// folder and its name with the extension ".ini".
std::string ArquivoDeConfiguracoesDoPrograma();

// Where a program whose executable lives in pastaDoPrograma keeps its settings file: the file
// nomeAoLado in that folder when the running user may write there (a copy run from a folder, the
// demo) and it is not the folder the programs are installed into; otherwise, for an installed
// program, VirodizedOzureZ.ini in the user's configuration folder, which is created (owner only)
// when missing. A folder that does not exist keeps the file beside it, so that writing it fails
// with the platform's reason. On Windows the file always stays beside the executable.
std::string LocalDoArquivoDeConfiguracoes(const std::string& pastaDoPrograma, const std::string& nomeAoLado);

// Whether a program whose executable lives in pastaDoPrograma is an installed copy: its folder is
// the one the programs are installed into, or one the running user may not write. Such a copy
// keeps its settings and its default folders in the user's own folders. Never on Windows.
bool ProgramaInstalado(const std::string& pastaDoPrograma);
// ProgramaInstalado for the running executable's folder.
bool ProgramaEmExecucaoInstalado();

// $XDG_DATA_HOME/VirodizedOzureZ (an absolute XDG_DATA_HOME only), else
// $HOME/.local/share/VirodizedOzureZ. Nothing is created here.
std::string PastaDeDadosDoUsuario();

// $XDG_CONFIG_HOME/VirodizedOzureZ (an absolute XDG_CONFIG_HOME only), else
// $HOME/.config/VirodizedOzureZ.
std::string PastaDeConfiguracoesDoUsuario();

// $XDG_STATE_HOME/VirodizedOzureZ (an absolute XDG_STATE_HOME only), else
// $HOME/.local/state/VirodizedOzureZ: where the window keeps its log file.
std::string PastaDeEstadoDoUsuario();

// The folder the package installs the programs into (fixed at build time); tests may replace it,
// an empty text restores the built one.
std::string PastaDeInstalacao();
void DefinirPastaDeInstalacao(const std::string& pasta);

} // namespace Plataforma

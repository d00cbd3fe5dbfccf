#pragma once

#include <string>

// What the system asks of the platform: the path delimiter, the running executable's own
// path, and files written so that a reader never sees half of them.
namespace Plataforma {

#ifdef _WIN32
inline constexpr char DelimitadorDePasta = '\\';
#else
inline constexpr char DelimitadorDePasta = '/';
#endif

// Full path of the running executable (a test may replace it).
std::string CaminhoDoExecutavel();
// Replaces the executable's path for this process; an empty text restores the real one.
void DefinirCaminhoDoExecutavel(const std::string& caminho);

// The settings file beside the executable: its folder, its name with the extension ".ini".
std::string ArquivoDeConfiguracoesDoPrograma();

// Writes the bytes to a temporary file in the same folder and renames it into place.
// With somenteDono the file is readable and writable by its owner only.
// Failures raise EDUZeDFeException with the platform's reason.
void GravarArquivoAtomico(const std::string& caminho, const std::string& conteudo, bool somenteDono = false);

// Reads a whole file as bytes; a file that cannot be opened raises EDUZeDFeException.
std::string LerArquivo(const std::string& caminho);

} // namespace Plataforma

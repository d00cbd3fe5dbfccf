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

// Writes the bytes to a temporary file in the same folder and renames it into place. The
// temporary name is short and hidden (PrefixoTemporario and a few random characters), so it
// stays within the file system's name limit however long the real name is, and a folder
// listing that skips hidden files never takes it for a finished file. With somenteDono the file is readable
// and writable by its owner only. Failures raise EDUZeDFeException with the platform's reason.
void GravarArquivoAtomico(const std::string& caminho, const std::string& conteudo, bool somenteDono = false);

// Reads a whole file as bytes; a file that cannot be opened raises EDUZeDFeException.
std::string LerArquivo(const std::string& caminho);

// Reads a whole file as bytes only if the path itself names a regular file: a symbolic link
// (even to a regular file), a device, a FIFO or a folder raises EDUZeDFeException without
// anything behind it being read or waited for.
std::string LerArquivoRegular(const std::string& caminho);

// Start of the name of every temporary file GravarArquivoAtomico makes.
inline constexpr const char* PrefixoTemporario = ".~gravando-";

} // namespace Plataforma

#pragma once

#include "DUZeDFeException.h"

#include <cstdint>
#include <string>
#include <utility>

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

// The running executable's path with its extension replaced by extensao (".ini": the settings
// file a program keeps beside itself).
std::string ArquivoAoLadoDoExecutavel(const std::string& extensao);

// Whether a program whose executable lives in pasta is an installed copy: pasta is
// pastaDeInstalacao, or a folder the running user may not write to (a missing folder counts as
// the program's own). Never on Windows, where a program keeps its files beside it.
bool PastaDeProgramaInstalado(const std::string& pasta, const std::string& pastaDeInstalacao);

// The folder of an XDG base directory: the variable when it holds an absolute path, else
// padraoNaPastaPessoal under the user's home folder; on Windows, the roaming application data
// folder. Nothing is created here.
std::string PastaXdg(const char* variavel, const std::string& padraoNaPastaPessoal);

// Creates the folder, readable by its owner only, when it is missing. A folder that cannot be made
// is left for the first write into it to fail with the platform's reason.
void CriarPastaDoDono(const std::string& pasta);

// A file could not be written for a reason of the place rather than of the file: no space left,
// no permission, a read-only file system, a quota. The same write may succeed later.
class EFalhaDoLocal : public EDUZeDFeException {
public:
    using EDUZeDFeException::EDUZeDFeException;
};

// Writes the bytes to a temporary file in the same folder and renames it into place. The
// temporary name is short and hidden (PrefixoTemporario and a few random characters), so it
// stays within the file system's name limit however long the real name is, and a folder
// listing that skips hidden files never takes it for a finished file. With somenteDono the file is readable
// and writable by its owner only. Failures raise EDUZeDFeException with the platform's reason,
// EFalhaDoLocal when the reason is the place's.
void GravarArquivoAtomico(const std::string& caminho, const std::string& conteudo, bool somenteDono = false);

// Reads a whole file as bytes; a file that cannot be opened raises EDUZeDFeException. The text
// has room for folga more bytes, for a caller that adds to it in place.
std::string LerArquivo(const std::string& caminho, std::size_t folga = 0);

// Which file a name stood for when it was opened: a new file under the same name, or the same
// file written again, differs in one of these.
struct IdentidadeDeArquivo {
    std::uint64_t dispositivo = 0;
    std::uint64_t inode = 0;
    std::uint64_t tamanho = 0;
    std::int64_t modificacao = 0; // nanoseconds
    bool operator==(const IdentidadeDeArquivo&) const = default;
};

// Reads a whole file as bytes only if the path itself names a regular file: a symbolic link
// (even to a regular file), a device, a FIFO or a folder raises EDUZeDFeException without
// anything behind it being read or waited for. identidade, when given, receives what the open
// descriptor was before a byte was read: a file changed while it is read is not that file any
// more.
std::string LerArquivoRegular(const std::string& caminho, std::size_t folga = 0,
                              IdentidadeDeArquivo* identidade = nullptr);

// Removes the file only while the name still stands for the file described, as a descriptor of
// its own sees it (links not followed). False, with nothing removed, when another file or none
// has the name now. A removal refused by the system raises EDUZeDFeException (EFalhaDoLocal
// for a reason of the place).
bool ApagarSeForOMesmo(const std::string& caminho, const IdentidadeDeArquivo& identidade);

// The path is a folder in which the running user may create, rename and remove files.
bool PastaGravavel(const std::string& pasta);

// Keeps this process's memory (passwords, PINs, keys) out of core dumps: on Linux the process is
// made not dumpable (no core file, and other processes of the same user cannot attach to it or
// read its memory); elsewhere, where there is a core size limit, it is set to zero. The
// environment variable BLOCOX_PERMITIR_DUMP set to "1" leaves dumps on, for debugging. True when
// dumps were turned off.
bool ImpedirDespejoDeMemoria();

// Removes a variable from this process's environment (children started later do not get it).
void RemoverVariavelDeAmbiente(const char* nome);

// Start of the name of every temporary file GravarArquivoAtomico makes.
inline constexpr const char* PrefixoTemporario = ".~gravando-";

#ifndef _WIN32
// An open file descriptor, closed when the owner goes unless it was handed on.
class Descritor {
public:
    explicit Descritor(int fd) : fd(fd) {}
    ~Descritor();
    Descritor(const Descritor&) = delete;
    Descritor& operator=(const Descritor&) = delete;
    Descritor(Descritor&&) = delete;
    Descritor& operator=(Descritor&&) = delete;

    [[nodiscard]] int Valor() const { return fd; }
    // Hands the descriptor on: the owner no longer closes it.
    int Soltar() { return std::exchange(fd, -1); }

private:
    int fd;
};
#endif

} // namespace Plataforma

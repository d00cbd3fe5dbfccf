#include "PlataformaRecursos.h"

#include "Plataforma.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Plataforma {

#ifdef _WIN32

BibliotecaDinamica::BibliotecaDinamica(const std::string& caminho)
    : biblioteca(LoadLibraryW(std::filesystem::path(std::u8string(caminho.begin(), caminho.end())).c_str())) {
}

BibliotecaDinamica::~BibliotecaDinamica() {
    if (biblioteca != nullptr) {
        FreeLibrary(static_cast<HMODULE>(biblioteca));
    }
}

void* BibliotecaDinamica::Simbolo(const char* nome) const {
    return biblioteca == nullptr
               ? nullptr
               : reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(biblioteca), nome));
}

// The C library's temporary file is removed when it is closed or the program ends normally.
std::FILE* ArquivoTemporarioAnonimo() {
    return std::tmpfile();
}

#else

BibliotecaDinamica::BibliotecaDinamica(const std::string& caminho)
    : biblioteca(dlopen(caminho.c_str(), RTLD_NOW | RTLD_LOCAL)) {}

BibliotecaDinamica::~BibliotecaDinamica() {
    if (biblioteca != nullptr) {
        dlclose(biblioteca);
    }
}

void* BibliotecaDinamica::Simbolo(const char* nome) const {
    return biblioteca == nullptr ? nullptr : dlsym(biblioteca, nome);
}

namespace {
// Where the file system cannot make a file without a name, a named file is made with the same
// rights and its name removed at once: either way nothing is left behind.
int DescritorAnonimo(const std::string& pasta) {
#ifdef O_TMPFILE
    if (const int fd = ::open(pasta.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
        fd >= 0) {
        return fd;
    }
#endif
    std::string modelo = pasta + "/painel-XXXXXX";
    const int fd = ::mkstemp(modelo.data());
    if (fd >= 0) {
        ::unlink(modelo.c_str());
    }
    return fd;
}
} // namespace

std::FILE* ArquivoTemporarioAnonimo() {
    std::error_code erroDaPasta;
    std::filesystem::path pasta = std::filesystem::temp_directory_path(erroDaPasta);
    if (erroDaPasta) {
        pasta = "/tmp";
    }
    int erro = 0;
    {
        Descritor fd(DescritorAnonimo(pasta.string()));
        if (fd.Valor() < 0) {
            return nullptr;
        }
        if (std::FILE* arquivo = ::fdopen(fd.Valor(), "w+b"); arquivo != nullptr) {
            fd.Soltar();
            return arquivo;
        }
        erro = errno;
    }
    // Closing the descriptor must not hide why it could not become a file.
    errno = erro;
    return nullptr;
}

#endif

} // namespace Plataforma

#pragma once

#include <cstdio>
#include <string>

// What the process takes from the system besides files with names: shared libraries loaded at
// run time, and temporary files that nobody else can open.
namespace Plataforma {

// A shared library loaded into the process. Loading one already loaded only counts one more
// reference to it, and the owner gives that reference back when it goes.
class BibliotecaDinamica {
public:
    // Loads the library at caminho with its symbols resolved now and kept to itself; when it
    // cannot be loaded, Carregada() is false.
    explicit BibliotecaDinamica(const std::string& caminho);
    ~BibliotecaDinamica();
    BibliotecaDinamica(const BibliotecaDinamica&) = delete;
    BibliotecaDinamica& operator=(const BibliotecaDinamica&) = delete;
    BibliotecaDinamica(BibliotecaDinamica&&) = delete;
    BibliotecaDinamica& operator=(BibliotecaDinamica&&) = delete;

    [[nodiscard]] bool Carregada() const { return biblioteca != nullptr; }
    // The address the library exports under nome; nullptr when it exports none or is not loaded.
    [[nodiscard]] void* Simbolo(const char* nome) const;

private:
    void* biblioteca;
};

// A new file without a name in the temporary folder (TMPDIR is honoured), readable and writable
// by this user only and open for both in binary mode, which the system removes with its last
// handle whatever ends the program. Null, with errno saying why, when it cannot be made; the
// caller closes it.
std::FILE* ArquivoTemporarioAnonimo();

} // namespace Plataforma

#pragma once

#include "BibliotecasDoProcesso.h"

// What the window program and blocox do first and last, owned by their main: the process's memory
// kept out of core dumps before any password is read, then the libraries with a process-wide start
// and stop, which are stopped when the owner goes (after the window or the command, before the
// crypto library's own clean-up at exit).
class ProcessoDoPrograma {
public:
    ProcessoDoPrograma();
    ~ProcessoDoPrograma() = default;
    ProcessoDoPrograma(const ProcessoDoPrograma&) = delete;
    ProcessoDoPrograma& operator=(const ProcessoDoPrograma&) = delete;
    ProcessoDoPrograma(ProcessoDoPrograma&&) = delete;
    ProcessoDoPrograma& operator=(ProcessoDoPrograma&&) = delete;

private:
    // Declared first: the dumps are off before the libraries start.
    [[maybe_unused]] bool semDespejo;
    BibliotecasDoProcesso bibliotecas;
};

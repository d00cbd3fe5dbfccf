/*
 * Turns memory dumps off while constructing, before the libraries member starts.
 */
#include "ProcessoDoPrograma.h"

#include "Plataforma.h"

ProcessoDoPrograma::ProcessoDoPrograma() : semDespejo(Plataforma::ImpedirDespejoDeMemoria()) {}

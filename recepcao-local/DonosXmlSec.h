#pragma once

#include "Donos.h"

#include <xmlsec/keysmngr.h>
#include <xmlsec/xmldsig.h>

// Owners for the xmlsec handles of the in-process signature check.
using XmlSecGerenciadorDeChaves = std::unique_ptr<xmlSecKeysMngr, FreeWith<xmlSecKeysMngrDestroy>>;
using XmlSecContextoDeAssinatura = std::unique_ptr<xmlSecDSigCtx, FreeWith<xmlSecDSigCtxDestroy>>;

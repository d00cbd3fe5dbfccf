#pragma once

#include "IdentidadeTls.h"

#include <memory>
#include <string>

// A client identity read from a PKCS#12 file of the test PKI (password "senha-teste").
std::shared_ptr<const IdentidadeTls> IdentidadeDoPfx(const std::string& nomePfx);

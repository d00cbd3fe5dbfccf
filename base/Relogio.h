#pragma once

#include "DataHora.h"

#include <functional>

// The local clock, behind a seam so tests can fix the time.
namespace Relogio {
// The current local date and time.
DataHora agora();
// Replaces the clock; an empty function restores the real one.
void definir(std::function<DataHora()> relogio);
} // namespace Relogio

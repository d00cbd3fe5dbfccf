#pragma once

#include <cstddef>
#include <cstdint>

namespace Plataforma {

// Caps what the system holds of a TCP socket's outgoing bytes (its send buffer). Handed to the
// socket is not yet on the wire: with a large buffer a slow link drains it for many seconds after
// the program's last byte left, and the program cannot tell that from a peer that stopped.
// False when the system refused.
bool LimitarFilaDeEnvio(std::int64_t socket, std::size_t bytes);

} // namespace Plataforma

/*
 * Sets a socket's send buffer size with setsockopt, through Winsock or POSIX sockets, keeping no
 * state.
 */
#include "PlataformaRede.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace Plataforma {

bool LimitarFilaDeEnvio(std::int64_t socket, std::size_t bytes) {
    // SO_SNDBUF is read as an int, so bytes has to fit in one.
    const int tamanho = static_cast<int>(bytes);
#ifdef _WIN32
    return ::setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_SNDBUF,
                        reinterpret_cast<const char*>(&tamanho), sizeof tamanho) == 0;
#else
    return ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_SNDBUF, &tamanho, sizeof tamanho) == 0;
#endif
}

} // namespace Plataforma

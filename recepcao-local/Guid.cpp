/*
 * Draws sixteen random bytes from OpenSSL, marks them as a version 4 GUID and prints them,
 * throwing when no random bytes can be had.
 */
#include "Guid.h"

#include <array>
#include <cstdio>
#include <openssl/rand.h>
#include <stdexcept>

std::string NovoGuid() {
    std::array<unsigned char, 16> b{};
    if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) {
        throw std::runtime_error("RAND_bytes falhou ao gerar o recibo");
    }
    // The high half becomes the version: 0xAB turns into 0x4B.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    // The top two bits become 10, the variant: 0xFF turns into 0xBF.
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    std::array<char, 37> texto{};
    std::snprintf(texto.data(), texto.size(),
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2],
                  b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return texto.data();
}

#pragma once

#include <istream>
#include <string>

// The MD2 digest (RFC 1319) of a whole stream, read from its start: 16 bytes. OpenSSL 3 no longer
// offers MD2, so both back-ends take it from nettle.
std::string ResumoMd2(std::istream& dados);

#pragma once

#include "ModuloPKCS11.h"

#include <string>

// Whether the key of a token can make the RSA-PSS signatures a TLS 1.3 handshake asks of a client.
// OpenSSL lays the PSS padding itself and hands libp11's key a raw RSA operation, so the token must
// offer raw RSA (CKM_RSA_X_509) for signing. False when the module, the token or the answer is
// missing: such a key is kept to TLS 1.2 with PKCS#1 v1.5 signatures, which every RSA token makes.
bool TokenAssinaPss(const std::string& modulo, const IdentidadeDoToken& token);

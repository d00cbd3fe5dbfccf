#pragma once

// Loads OpenSSL's default and legacy providers once per process. Many real A1 files protect
// their PKCS#12 with RC2 or 3DES, which OpenSSL 3 refuses without the legacy provider.
void GarantirProvedoresOpenSSL();

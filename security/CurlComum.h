#pragma once

#include <curl/curl.h>
#include <string>

// What both HTTP clients over libcurl share.

// curl's global start, once per process; never undone, as other parts of the process may still
// hold handles at exit.
void IniciarCurl();

// Adds the certificates of a PEM file to the trust store of a TLS context that curl already
// filled with the system's roots, so both are trusted (CURLOPT_CAINFO would replace the system's
// bundle instead). CURLE_SSL_CACERT_BADFILE when the file cannot be read or holds no certificate.
CURLcode AcrescentarCAsAoContexto(void* sslCtx, const std::string& caminho);

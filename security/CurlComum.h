#pragma once

#include <curl/curl.h>
#include <string>

// What both HTTP clients over libcurl share.

// curl's global start, once until it is stopped; every client calls it before its first handle.
void IniciarCurl();
// curl's global stop, by the process's owner of its libraries once no handle is left (only
// when started).
void EncerrarCurl();

// curl's write callback that appends what arrives to the std::string given as its data.
size_t AcumularCorpo(char* dados, size_t tamanho, size_t quantidade, void* texto);

// Adds the certificates of a PEM file to the trust store of a TLS context that curl already
// filled with the system's roots, so both are trusted (CURLOPT_CAINFO would replace the system's
// bundle instead). CURLE_SSL_CACERT_BADFILE when the file cannot be read or holds no certificate.
CURLcode AcrescentarCAsAoContexto(void* sslCtx, const std::string& caminho);

// What the connections of a curl handle were made with: the client identity's own text and the
// CA file (its path, size and time of change). Connections made under one key must not carry a
// request under another: curl itself would reuse a connection authenticated with another client
// certificate, or trusted under another CA file.
std::string ChaveDasConexoes(const std::string& identidadeCliente, const std::string& arquivoCA);

// SHA-256 of the bytes, in upper-case hexadecimal ("" when it cannot be computed).
std::string Sha256Hex(const std::string& bytes);

/*
 * Starts OpenSSL ahead of curl; the destructor never stops OpenSSL, which is left to its own exit
 * clean-up.
 */
#include "BibliotecasDoProcesso.h"

#include "CurlComum.h"
#include "ModuloPKCS11.h"
#include "XmlSecBiblioteca.h"

#include <openssl/crypto.h>

BibliotecasDoProcesso::BibliotecasDoProcesso() {
    OPENSSL_init_crypto(0, nullptr);
    IniciarCurl();
}

BibliotecasDoProcesso::~BibliotecasDoProcesso() {
    ModuloPKCS11::EncerrarTodos();
    EncerrarXmlSec();
    EncerrarCurl();
}

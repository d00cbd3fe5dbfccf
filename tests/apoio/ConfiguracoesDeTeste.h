#pragma once

#include "ArquivosDeTeste.h"
#include "ChaveSenhaPadrao.h"

#include <string>

// A settings file as the window writes it for Santa Catarina, for the programs the tests run: the
// certificate, its password scrambled with the key and in hexadecimal (with no check value, as a
// file written before the check value existed), the test CA, the service's address and the
// monitor's folders.
struct ConfiguracoesDeTeste {
    // The store mode ("CAPICOM") with the e-CNPJ certificate on the test token and its PIN; else
    // the PFX mode ("OPENSSL") with the file and password below.
    bool token = false;
    std::string pfx = Pki("ecnpj.pfx");
    std::string senha = SenhaPki;
    std::string ambiente = "P";
    bool comCa = true;
    std::string url;                    // none written when empty
    std::string envio, retorno, backup; // none written when empty
    std::string chave = ChaveSenhaPadrao;
};
void GravarConfiguracoesDeTeste(const std::string& arquivo, const ConfiguracoesDeTeste& c);

// The settings of a monitor run as the window writes them, the password through the program's own
// writer (with its check value, under the key in force), for Santa Catarina in homologation
// ("H"): the test e-CNPJ in its PFX, or on the test token with no "Tipo" (the store through
// p11-kit's proxy, as a fresh installation); the service's address and the exchange folders.
struct MonitorDeTeste {
    bool token = false;
    std::string url, envio, retorno, backup;
};
void GravarConfiguracoesDoMonitor(const std::string& arquivo, const MonitorDeTeste& m);

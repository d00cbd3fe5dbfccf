#pragma once

#include "DUZeDFeSSL.h"

#include <string>

class TVIDiZadodO;

// What the program keeps in its settings file for the certificate, the proxy and the state, as
// the window holds it (passwords in plain, unscrambled on reading). The window and the
// command-line companion both fill it from the file and apply it to the Bloco X component.
struct ConfiguracoesDoPrograma {
    std::string Certificado; // PFX path, or serial number of a store certificate
    bool TipoCapicom = true; // "CONFIG"/"Tipo" is exactly "CAPICOM": a store certificate
    std::string Senha;       // certificate password
    std::string ArquivoCA;   // further trusted CAs for the server's certificate
    std::string ModuloPKCS11 = ModuloPKCS11Padrao; // the PKCS#11 module of the certificate store
    std::string ProxyHost;
    long long ProxyPorta = 0;
    std::string ProxyUser;
    std::string ProxySenha;
    std::string UF = "SC";
};

// The component as the program sets it up once, before any settings are applied: the store
// back-end, the alert format, the state the component starts with, no waiting before a query and
// "|" for line breaks in messages.
void PrepararComponenteDoPrograma(TVIDiZadodO& componente);

// Reads the certificate, proxy and state settings (a missing file or key gives the defaults);
// the passwords are stored as the upper-case hexadecimal of their scrambled bytes.
ConfiguracoesDoPrograma LerConfiguracoesDoPrograma(const std::string& arquivo,
                                                   const std::string& chaveEmbaralhamento);

// Copies the settings into the component's configuration, whose setters forward them into the
// facade: the store's serial number or the PFX path, the password, the proxy and the state.
void AplicarConfiguracoes(const ConfiguracoesDoPrograma& configuracoes, TVIDiZadodO& componente);

/*
 * Carries the settings INI file into the component in two steps: LerConfiguracoesDoPrograma reads
 * it into a plain structure, unscrambling both passwords, and AplicarConfiguracoes copies that
 * structure into the component. The caller passes the scrambling key, which ChaveSenhaDoPrograma
 * can supply; it has to be the key the passwords were written with.
 */
#include "AplicarConfiguracoesIni.h"

#include "ArquivoIni.h"
#include "ChaveSenhaDeCompilacao.h"
#include "DUZeDFeException.h"
#include "DUZeDFeUtil.h"
#include "VIDiZadodO.h"

#include <cstdlib>

std::string ChaveSenhaDoPrograma() {
    // The same rule as the window's, so both read what the other wrote.
    const char* ambiente = std::getenv("BLOCOX_CHAVE_SENHA");
    if (ambiente == nullptr) {
        return ChaveSenhaDeCompilacao;
    }
    // Set but empty is an error, unlike unset, which falls back to the compiled-in key.
    if (*ambiente == '\0') {
        throw EDUZeDFeException("A chave de embaralhamento das senhas está vazia (variável de ambiente "
                                "BLOCOX_CHAVE_SENHA); informe uma chave não vazia.");
    }
    return ambiente;
}

namespace {
// The file holds the scrambled bytes as hexadecimal text, so the hex is decoded before the key is
// applied.
std::string LerSenha(const ArquivoIni& ini, const std::string& secao, const std::string& chave,
                     const std::string& chaveEmbaralhamento) {
    return EmbaralharComChave(HexParaBinario(ini.LerTexto(secao, chave, "")), chaveEmbaralhamento);
}
} // namespace

ConfiguracoesDoPrograma LerConfiguracoesDoPrograma(const std::string& arquivo,
                                                   const std::string& chaveEmbaralhamento) {
    const ArquivoIni ini(arquivo);
    ConfiguracoesDoPrograma c;
    c.Certificado = ini.LerTexto("CONFIG", "Certificado", "");
    // Only "CAPICOM" written exactly selects the store; any other text means a PFX file.
    c.TipoCapicom = ini.LerTexto("CONFIG", "Tipo", "CAPICOM") == "CAPICOM";
    c.Senha = LerSenha(ini, "Certificado", "Senha", chaveEmbaralhamento);
    c.ArquivoCA = ini.LerTexto("Certificado", "ArquivoCA", "");
    c.ProxyHost = ini.LerTexto("Proxy", "Host", "");
    c.ProxyPorta = ini.LerInteiro("Proxy", "Porta", 0);
    c.ProxyUser = ini.LerTexto("Proxy", "User", "");
    c.ProxySenha = LerSenha(ini, "Proxy", "Senha", chaveEmbaralhamento);
    c.UF = ini.LerTexto("CONFIG", "WSUF", "SC");
    return c;
}

void AplicarConfiguracoes(const ConfiguracoesDoPrograma& c, TVIDiZadodO& componente) {
    auto& configuracoes = componente.Configuracoes();
    // Certificado has two meanings: the certificate's serial number for the store, the file's path
    // for a PFX. Only the property that matches the chosen library is set here.
    if (c.TipoCapicom) {
        configuracoes.Geral().SetSSLLib(TSSLLib::libCapicom);
        configuracoes.Certificados().SetNumeroSerie(c.Certificado);
    } else {
        configuracoes.Geral().SetSSLLib(TSSLLib::libOpenSSL);
        configuracoes.Certificados().SetArquivoPFX(c.Certificado);
    }
    configuracoes.Certificados().SetSenha(c.Senha);
    configuracoes.Certificados().SetArquivoCA(c.ArquivoCA);
    configuracoes.WebServices().SetProxyHost(c.ProxyHost);
    // The setter takes text, so a file without a port passes "0".
    configuracoes.WebServices().SetProxyPort(std::to_string(c.ProxyPorta));
    configuracoes.WebServices().SetProxyUser(c.ProxyUser);
    configuracoes.WebServices().SetProxyPass(c.ProxySenha);
    configuracoes.WebServices().SetUF(c.UF);
}

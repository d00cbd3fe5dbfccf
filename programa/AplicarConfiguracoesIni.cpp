#include "AplicarConfiguracoesIni.h"

#include "ArquivoIni.h"
#include "ChaveSenha.h"
#include "DUZeDFeException.h"
#include "DUZeDFeUtil.h"
#include "VIDiZadodO.h"

#include <cstdlib>

void PrepararComponenteDoPrograma(TVIDiZadodO& componente) {
    auto& configuracoes = componente.Configuracoes();
    configuracoes.Geral().SetSSLLib(TSSLLib::libCapicom);
    configuracoes.Geral().SetFormatoAlerta("TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
    configuracoes.WebServices().SetUF("SP");
    configuracoes.WebServices().SetAguardarConsultaRet(0);
    configuracoes.WebServices().SetQuebradeLinha("|");
}

ConfiguracoesDoPrograma LerConfiguracoesDoPrograma(const std::string& arquivo,
                                                   const std::string& chaveEmbaralhamento) {
    const ArquivoIni ini(arquivo);
    ConfiguracoesDoPrograma c;
    c.Certificado = ini.LerTexto("CONFIG", "Certificado", "");
    // Only "CAPICOM" written exactly selects the store; any other text means a PFX file.
    c.TipoCapicom = ini.LerTexto("CONFIG", "Tipo", "CAPICOM") == "CAPICOM";
    c.Senha = LerSenha(ini, "Certificado", "Senha", chaveEmbaralhamento);
    c.ArquivoCA = ini.LerTexto("Certificado", "ArquivoCA", "");
    c.ModuloPKCS11 = ini.LerTexto("Certificado", "ModuloPKCS11", ModuloPKCS11Padrao);
    c.ProxyHost = ini.LerTexto("Proxy", "Host", "");
    c.ProxyPorta = ini.LerInteiro("Proxy", "Porta", 0);
    c.ProxyUser = ini.LerTexto("Proxy", "User", "");
    c.ProxySenha = LerSenha(ini, "Proxy", "Senha", chaveEmbaralhamento);
    c.UF = ini.LerTexto("CONFIG", "WSUF", "SC");
    return c;
}

void AplicarConfiguracoes(const ConfiguracoesDoPrograma& c, TVIDiZadodO& componente) {
    auto& configuracoes = componente.Configuracoes();
    if (c.TipoCapicom) {
        configuracoes.Geral().SetSSLLib(TSSLLib::libCapicom);
        configuracoes.Certificados().SetNumeroSerie(c.Certificado);
    } else {
        configuracoes.Geral().SetSSLLib(TSSLLib::libOpenSSL);
        configuracoes.Certificados().SetArquivoPFX(c.Certificado);
    }
    configuracoes.Certificados().SetSenha(c.Senha);
    configuracoes.Certificados().SetArquivoCA(c.ArquivoCA);
    configuracoes.Certificados().SetModuloPKCS11(c.ModuloPKCS11);
    configuracoes.WebServices().SetProxyHost(c.ProxyHost);
    configuracoes.WebServices().SetProxyPort(std::to_string(c.ProxyPorta));
    configuracoes.WebServices().SetProxyUser(c.ProxyUser);
    configuracoes.WebServices().SetProxyPass(c.ProxySenha);
    configuracoes.WebServices().SetUF(c.UF);
}

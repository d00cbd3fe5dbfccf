/*
 * Gives the component its starting values, then overwrites part of them with what the settings
 * file holds. PrepararComponenteDoPrograma must run first, because AplicarConfiguracoes sets the
 * SSL library and the state again. AplicarConfiguracoesDoArquivo joins reading and applying, and
 * returns the values so the caller need not read the file twice.
 */
#include "AplicarConfiguracoesIni.h"

#include "CaminhosDoPrograma.h"
#include "ChaveSenha.h"
#include "VIDiZadodO.h"

void PrepararComponenteDoPrograma(TVIDiZadodO& componente) {
    auto& configuracoes = componente.Configuracoes();
    configuracoes.Geral().SetSSLLib(TSSLLib::libCapicom);
    configuracoes.Geral().SetFormatoAlerta("TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
    configuracoes.WebServices().SetUF("SP");
    configuracoes.WebServices().SetAguardarConsultaRet(0);
    configuracoes.WebServices().SetQuebradeLinha("|");
    // The function itself is handed over, not its result, so no path is worked out on this line.
    componente.DefinirArquivoDeConfiguracoesPadrao(&Plataforma::ArquivoDeConfiguracoesDoPrograma);
}

void AplicarConfiguracoes(const ConfiguracoesDoPrograma& c, TVIDiZadodO& componente) {
    auto& configuracoes = componente.Configuracoes();
    // One text field serves both kinds of certificate, so this flag decides whether it is passed
    // on as a serial number or as a PFX path.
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
    configuracoes.WebServices().SetTimeOut(c.TimeOut);
}

ConfiguracoesDoPrograma AplicarConfiguracoesDoArquivo(const std::string& arquivo, TVIDiZadodO& componente) {
    // Set before the file is read: if a password scrambled under another key makes the reading
    // throw, the component already points at this file but has received none of its settings.
    componente.DefinirArquivoDeConfiguracoes(arquivo);
    ConfiguracoesDoPrograma configuracoes =
        LerConfiguracoesDoPrograma(arquivo, ChaveDeEmbaralhamentoDeSenha());
    AplicarConfiguracoes(configuracoes, componente);
    return configuracoes;
}

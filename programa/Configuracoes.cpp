#include "Configuracoes.h"

#include "ChaveSenha.h"
#include "DUZeDFeUtil.h"
#include "Plataforma.h"

#include <algorithm>

PastasDoMonitor PastasPadraoDoPrograma() {
    if (!Plataforma::ProgramaEmExecucaoInstalado()) {
        return {PastaEnvioPadrao, PastaRetornoPadrao, PastaBackupPadrao};
    }
    const std::string dados = Plataforma::PastaDeDadosDoUsuario() + Plataforma::DelimitadorDePasta;
    return {dados + "envio", dados + "retorno", dados + "Enviados"};
}

namespace {
std::string LerSenhaDoCampo(const ArquivoIni& ini, const std::string& secao,
                            const std::string& chaveDeEmbaralhamento,
                            std::vector<std::string>* senhasComOutraChave) {
    if (senhasComOutraChave == nullptr) {
        return LerSenha(ini, secao, "Senha", chaveDeEmbaralhamento);
    }
    std::optional<std::string> senha = LerSenhaConferida(ini, secao, "Senha", chaveDeEmbaralhamento);
    if (!senha) {
        senhasComOutraChave->push_back(TextoDeChaveDeSenhaDiferente(secao, "Senha"));
        return {};
    }
    return std::move(*senha);
}

// The form shows an empty field for a password written under another key; saving the form with
// that field still empty is no new password, so the stored one (readable again under its own key)
// is kept rather than wiped.
void GravarSenhaDoCampo(ArquivoIni& ini, const std::string& secao, const std::string& senha,
                        const std::string& chaveDeEmbaralhamento) {
    if (senha.empty() && !ini.LerTexto(secao, "Senha", "").empty() &&
        !LerSenhaConferida(ini, secao, "Senha", chaveDeEmbaralhamento)) {
        return;
    }
    GravarSenha(ini, secao, "Senha", senha, chaveDeEmbaralhamento);
}
} // namespace

CamposDeConfiguracao LerCamposDeConfiguracao(const ArquivoIni& ini, const std::string& chaveDeEmbaralhamento,
                                             std::vector<std::string>* senhasComOutraChave) {
    CamposDeConfiguracao c;
    c.certificado = ini.LerTexto("CONFIG", "Certificado", "");
    c.ultimoArquivo = ini.LerTexto("CONFIG", "UltimoArquivo", "");
    // Exact comparisons: a value in another case selects neither mode, as it always did.
    const std::string tipo = ini.LerTexto("CONFIG", "Tipo", "CAPICOM");
    c.tipoCapicom = tipo == "CAPICOM";
    c.tipoOpenSSL = tipo == "OPENSSL";
    c.senhaCertificado = LerSenhaDoCampo(ini, "Certificado", chaveDeEmbaralhamento, senhasComOutraChave);
    c.proxyHost = ini.LerTexto("Proxy", "Host", "");
    c.proxyPorta =
        static_cast<int>(std::clamp<long long>(ini.LerInteiro("Proxy", "Porta", 0), 0, PortaProxyMaxima));
    c.proxyUser = ini.LerTexto("Proxy", "User", "");
    c.proxySenha = LerSenhaDoCampo(ini, "Proxy", chaveDeEmbaralhamento, senhasComOutraChave);
    const PastasDoMonitor padrao = PastasPadraoDoPrograma();
    c.pastaEnvio = ini.LerTexto("Monitor", "PastaEnvio", padrao.envio);
    c.pastaRetorno = ini.LerTexto("Monitor", "PastaRetorno", padrao.retorno);
    c.pastaBackup = ini.LerTexto("Monitor", "PastaBackup", padrao.backup);
    c.iniciarAuto = true;
    c.ambiente = ini.LerTexto("CONFIG", "WSAmbiente", "P") == "P" ? AmbienteProducao : AmbienteHomologacao;
    c.uf = ini.LerTexto("CONFIG", "WSUF", "SC");
    return c;
}

void GravarCamposDeConfiguracao(ArquivoIni& ini, const CamposDeConfiguracao& c,
                                const std::string& chaveDeEmbaralhamento) {
    ini.GravarTexto("CONFIG", "Certificado", c.certificado);
    ini.GravarTexto("CONFIG", "UltimoArquivo", c.ultimoArquivo);
    ini.GravarTexto("CONFIG", "Tipo", c.tipoCapicom ? "CAPICOM" : "OPENSSL");
    ini.GravarTexto("CONFIG", "WSAmbiente", c.ambiente == AmbienteHomologacao ? "H" : "P");
    ini.GravarTexto("CONFIG", "WSUF", c.uf);
    GravarSenhaDoCampo(ini, "Certificado", c.senhaCertificado, chaveDeEmbaralhamento);
    ini.GravarTexto("Proxy", "Host", c.proxyHost);
    ini.GravarTexto("Proxy", "Porta", std::to_string(c.proxyPorta));
    ini.GravarTexto("Proxy", "User", c.proxyUser);
    GravarSenhaDoCampo(ini, "Proxy", c.proxySenha, chaveDeEmbaralhamento);
    ini.GravarTexto("Monitor", "PastaEnvio", c.pastaEnvio);
    ini.GravarTexto("Monitor", "PastaRetorno", c.pastaRetorno);
    ini.GravarTexto("Monitor", "PastaBackup", c.pastaBackup);
}

/*
 * Writes INI settings files key by key through ArquivoIni, for two kinds of run. One writer
 * scrambles the password itself and leaves out empty folders and an empty address; the other hands
 * the password to GravarSenha and writes its folders and address as given. In both, a token run
 * names the certificate by serial number and uses the token's PIN, while a PFX run names a file
 * and uses its password.
 */
#include "ConfiguracoesDeTeste.h"

#include "ArquivoIni.h"
#include "ChaveSenha.h"
#include "DUZeDFeUtil.h"
#include "TokensDeTeste.h"

void GravarConfiguracoesDeTeste(const std::string& arquivo, const ConfiguracoesDeTeste& c) {
    ArquivoIni ini(arquivo);
    ini.GravarTexto("CONFIG", "Tipo", c.token ? "CAPICOM" : "OPENSSL");
    ini.GravarTexto("CONFIG", "Certificado", c.token ? apoio::SerieDoPem(Pki("ecnpj.pem")) : c.pfx);
    ini.GravarTexto("CONFIG", "WSAmbiente", c.ambiente);
    ini.GravarTexto("CONFIG", "WSUF", "SC");
    ini.GravarTexto(
        "Certificado", "Senha",
        BinarioParaHex(EmbaralharComChave(c.token ? apoio::TokensDeTeste::PinA : c.senha, c.chave)));
    if (c.comCa) {
        ini.GravarTexto("Certificado", "ArquivoCA", Pki("ca.pem"));
    }
    // Pointers avoid copying the strings; they refer to c, which outlives the loop.
    const std::pair<const char*, const std::string*> pastas[] = {
        {"PastaEnvio", &c.envio}, {"PastaRetorno", &c.retorno}, {"PastaBackup", &c.backup}};
    for (const auto& [chave, valor] : pastas) {
        if (!valor->empty()) {
            ini.GravarTexto("Monitor", chave, *valor);
        }
    }
    if (!c.url.empty()) {
        // The key joins the state and the environment written above, so the default "P" gives
        // "SC-P".
        ini.GravarTexto("URL", "SC-" + c.ambiente, c.url);
    }
}

void GravarConfiguracoesDoMonitor(const std::string& arquivo, const MonitorDeTeste& m) {
    ArquivoIni ini(arquivo);
    if (m.token) {
        ini.GravarTexto("CONFIG", "Certificado", apoio::SerieDoPem(Pki("ecnpj.pem")));
    } else {
        ini.GravarTexto("CONFIG", "Certificado", Pki("ecnpj.pfx"));
        ini.GravarTexto("CONFIG", "Tipo", "OPENSSL");
    }
    ini.GravarTexto("CONFIG", "WSAmbiente", "H");
    ini.GravarTexto("CONFIG", "WSUF", "SC");
    GravarSenha(ini, "Certificado", "Senha", m.token ? apoio::TokensDeTeste::PinA : SenhaPki,
                ChaveDeEmbaralhamentoDeSenha());
    ini.GravarTexto("Certificado", "ArquivoCA", Pki("ca.pem"));
    ini.GravarTexto("Monitor", "PastaEnvio", m.envio);
    ini.GravarTexto("Monitor", "PastaRetorno", m.retorno);
    ini.GravarTexto("Monitor", "PastaBackup", m.backup);
    // This key has to agree with the WSUF "SC" and WSAmbiente "H" written above.
    ini.GravarTexto("URL", "SC-H", m.url);
}

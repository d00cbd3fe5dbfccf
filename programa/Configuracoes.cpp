/*
 * Translates between the settings file and plain structures, applying defaults and limits on the
 * way in. LerConfiguracoesDoPrograma builds on LerCamposDeConfiguracao and adds the time-out, the
 * CA file and the PKCS#11 module, which the form fields lack. Passwords pass through a pair of
 * helpers that cope with a text scrambled under another key. The address table has its own
 * functions: one fills in missing keys, another only reads. The last part turns a section and key
 * typed by a user into the spelling used in the file.
 */
#include "Configuracoes.h"

#include "CaminhosDoPrograma.h"
#include "ChaveSenha.h"
#include "ChavesDoArquivoDeConfiguracoes.h"
#include "DUZeDFeUtil.h"
#include "Plataforma.h"
#include "TabelaURL.h"

#include <algorithm>
#include <array>
#include <cctype>

// The sections and keys of the settings file, named once in the component that reads them too.
// Besides the component's own reading, nothing else in the program names them: the window, blocox
// and the monitor cycle go through the functions of this file.
using namespace NomesDoArquivoDeConfiguracoes;

PastasDoMonitor PastasPadraoDoPrograma() {
    if (!Plataforma::ProgramaEmExecucaoInstalado()) {
        return {PastaEnvioPadrao, PastaRetornoPadrao, PastaBackupPadrao};
    }
    // Only the texts are put together here; none of the three folders is created.
    const std::string dados = Plataforma::PastaDeDadosDoUsuario() + Plataforma::DelimitadorDePasta;
    return {dados + "envio", dados + "retorno", dados + "Enviados"};
}

namespace {
// Without a list, a password under another key ends the whole reading with an exception. With one,
// the field comes back empty and the reason is appended, so one reading can report both the
// certificate's and the proxy's password.
std::string LerSenhaDoCampo(const ArquivoIni& ini, const std::string& secao,
                            const std::string& chaveDeEmbaralhamento,
                            std::vector<std::string>* senhasComOutraChave) {
    if (senhasComOutraChave == nullptr) {
        return LerSenha(ini, secao, ChaveSenhaDaSecao, chaveDeEmbaralhamento);
    }
    std::optional<std::string> senha =
        LerSenhaConferida(ini, secao, ChaveSenhaDaSecao, chaveDeEmbaralhamento);
    if (!senha) {
        senhasComOutraChave->push_back(TextoDeChaveDeSenhaDiferente(secao, ChaveSenhaDaSecao));
        return {};
    }
    return std::move(*senha);
}

// The form shows an empty field for a password written under another key; saving the form with
// that field still empty is no new password, so the stored one (readable again under its own key)
// is kept rather than wiped.
void GravarSenhaDoCampo(ArquivoIni& ini, const std::string& secao, const std::string& senha,
                        const std::string& chaveDeEmbaralhamento) {
    // All three conditions are needed. If the stored password can be read under the current key,
    // an empty field means the user erased it, and the empty value is written. A non-empty field
    // always replaces what is stored.
    if (senha.empty() && !ini.LerTexto(secao, ChaveSenhaDaSecao, "").empty() &&
        !LerSenhaConferida(ini, secao, ChaveSenhaDaSecao, chaveDeEmbaralhamento)) {
        return;
    }
    GravarSenha(ini, secao, ChaveSenhaDaSecao, senha, chaveDeEmbaralhamento);
}
} // namespace

CamposDeConfiguracao LerCamposDeConfiguracao(const ArquivoIni& ini, const std::string& chaveDeEmbaralhamento,
                                             std::vector<std::string>* senhasComOutraChave) {
    CamposDeConfiguracao c;
    c.certificado = ini.LerTexto(SecaoConfig, ChaveCertificado, "");
    c.ultimoArquivo = ini.LerTexto(SecaoConfig, ChaveUltimoArquivo, "");
    // Exact comparisons: a value in another case selects neither mode, as it always did.
    const std::string tipo = ini.LerTexto(SecaoConfig, ChaveTipo, TipoCapicom);
    c.tipoCapicom = tipo == TipoCapicom;
    c.tipoOpenSSL = tipo == TipoOpenSSL;
    c.senhaCertificado = LerSenhaDoCampo(ini, SecaoCertificado, chaveDeEmbaralhamento, senhasComOutraChave);
    c.proxyHost = ini.LerTexto(SecaoProxy, ChaveHost, "");
    // The limits are applied to the wide integer before the cast, so a huge number cannot wrap
    // around: -5 becomes 0 and 1000000 becomes 999999.
    c.proxyPorta = static_cast<int>(
        std::clamp<long long>(ini.LerInteiro(SecaoProxy, ChavePorta, 0), 0, PortaProxyMaxima));
    c.proxyUser = ini.LerTexto(SecaoProxy, ChaveUser, "");
    c.proxySenha = LerSenhaDoCampo(ini, SecaoProxy, chaveDeEmbaralhamento, senhasComOutraChave);
    // These defaults depend on whether the copy is installed, so they replace the fixed ones the
    // structure starts with.
    const PastasDoMonitor padrao = PastasPadraoDoPrograma();
    c.pastaEnvio = ini.LerTexto(SecaoMonitor, ChavePastaEnvio, padrao.envio);
    c.pastaRetorno = ini.LerTexto(SecaoMonitor, ChavePastaRetorno, padrao.retorno);
    c.pastaBackup = ini.LerTexto(SecaoMonitor, ChavePastaBackup, padrao.backup);
    c.iniciarAuto = true;
    // A missing key means production, but any text other than the exact production value selects
    // homologation.
    c.ambiente = ini.LerTexto(SecaoConfig, ChaveAmbiente, ValorProducao) == ValorProducao
                     ? AmbienteProducao
                     : AmbienteHomologacao;
    c.uf = ini.LerTexto(SecaoConfig, ChaveUF, UFPadrao);
    return c;
}

void GravarCamposDeConfiguracao(ArquivoIni& ini, const CamposDeConfiguracao& c,
                                const std::string& chaveDeEmbaralhamento) {
    ini.GravarTexto(SecaoConfig, ChaveCertificado, c.certificado);
    ini.GravarTexto(SecaoConfig, ChaveUltimoArquivo, c.ultimoArquivo);
    // Fields with neither flag set are written as OpenSSL, so reading an unknown type and saving
    // it again replaces that text in the file.
    ini.GravarTexto(SecaoConfig, ChaveTipo, c.tipoCapicom ? TipoCapicom : TipoOpenSSL);
    // Any index other than homologation is stored as production.
    ini.GravarTexto(SecaoConfig, ChaveAmbiente,
                    c.ambiente == AmbienteHomologacao ? ValorHomologacao : ValorProducao);
    ini.GravarTexto(SecaoConfig, ChaveUF, c.uf);
    GravarSenhaDoCampo(ini, SecaoCertificado, c.senhaCertificado, chaveDeEmbaralhamento);
    ini.GravarTexto(SecaoProxy, ChaveHost, c.proxyHost);
    ini.GravarTexto(SecaoProxy, ChavePorta, std::to_string(c.proxyPorta));
    ini.GravarTexto(SecaoProxy, ChaveUser, c.proxyUser);
    GravarSenhaDoCampo(ini, SecaoProxy, c.proxySenha, chaveDeEmbaralhamento);
    ini.GravarTexto(SecaoMonitor, ChavePastaEnvio, c.pastaEnvio);
    ini.GravarTexto(SecaoMonitor, ChavePastaRetorno, c.pastaRetorno);
    ini.GravarTexto(SecaoMonitor, ChavePastaBackup, c.pastaBackup);
}

std::string LerModuloPKCS11(const ArquivoIni& ini) {
    return ini.LerTexto(SecaoCertificado, ChaveModuloPKCS11, ModuloPKCS11Padrao);
}

void GravarModuloPKCS11(ArquivoIni& ini, const std::string& modulo) {
    ini.GravarTexto(SecaoCertificado, ChaveModuloPKCS11, modulo);
}

std::string LerArquivoCA(const ArquivoIni& ini) {
    return ini.LerTexto(SecaoCertificado, ChaveArquivoCA, "");
}

void GravarArquivoCA(ArquivoIni& ini, const std::string& arquivo) {
    ini.GravarTexto(SecaoCertificado, ChaveArquivoCA, arquivo);
}

int LerTimeOut(const ArquivoIni& ini) {
    const long long valor = ini.LerInteiro(SecaoConfig, ChaveTimeOut, TimeOutPadrao);
    // Zero and negative values give the default, not "no limit". The upper limit is applied before
    // the cast to int: 4000000 becomes 3600000.
    return valor > 0 ? static_cast<int>(std::min<long long>(valor, TimeOutMaximo)) : TimeOutPadrao;
}

ConfiguracoesDoPrograma LerConfiguracoesDoPrograma(const std::string& arquivo,
                                                   const std::string& chaveEmbaralhamento) {
    const ArquivoIni ini(arquivo);
    // No list is passed, so a password scrambled under another key throws here and the caller gets
    // no partial settings.
    const CamposDeConfiguracao campos = LerCamposDeConfiguracao(ini, chaveEmbaralhamento);
    ConfiguracoesDoPrograma c;
    c.Certificado = campos.certificado;
    // Only the certificate type written exactly as the store's selects the store; any other text
    // means a PFX file.
    c.TipoCapicom = campos.tipoCapicom;
    c.Senha = campos.senhaCertificado;
    c.ArquivoCA = LerArquivoCA(ini);
    c.TimeOut = LerTimeOut(ini);
    c.ModuloPKCS11 = LerModuloPKCS11(ini);
    c.ProxyHost = campos.proxyHost;
    c.ProxyPorta = campos.proxyPorta;
    c.ProxyUser = campos.proxyUser;
    c.ProxySenha = campos.proxySenha;
    c.UF = campos.uf;
    return c;
}

// ---- The URL table

namespace {
constexpr const char* UrlHomologacaoSC =
    "http://webservices.sathomologa.sef.sc.gov.br/wsDfeSiv/Recepcao.asmx";

// The index becomes a yes or no for production, so any value but homologation gives the production
// key: "SC" with 1 gives "SC-P".
std::string ChaveDaTabelaURL(const std::string& uf, int indiceAmbiente) {
    return ChaveDoEnderecoDaUF(uf, indiceAmbiente != AmbienteHomologacao);
}

std::array<std::string, QuantidadeDeChavesURL> montarChaves() {
    // The size comes from the key count, two per state, so the list and QuantidadeDeChavesURL must
    // change together. A count too small does not compile; one too large leaves null pointers at
    // the end, which the loop below would use.
    static constexpr std::array<const char*, QuantidadeDeChavesURL / 2> Estados = {
        "SC", "AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT",
        "PA", "PB", "PE", "PI", "PR", "RJ", "RN", "RO", "RR", "RS", "SE", "SP", "TO"};
    std::array<std::string, QuantidadeDeChavesURL> chaves;
    std::size_t i = 0;
    for (const char* uf : Estados) {
        // Homologation comes before production for each state: SC-H is at 0, SC-P at 1, AC-H at 2.
        chaves.at(i++) = ChaveDoEnderecoDaUF(uf, false);
        chaves.at(i++) = ChaveDoEnderecoDaUF(uf, true);
    }
    return chaves;
}
} // namespace

const std::array<std::string, QuantidadeDeChavesURL>& ChavesDaTabelaURL() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const auto chaves = montarChaves();
    return chaves;
}

// Only homologation in SC has a built-in address; every other key gives an empty text, which
// callers treat as no address.
std::string PadraoDaTabelaURL(const std::string& chave) {
    return chave == ChaveDoEnderecoDaUF("SC", false) ? UrlHomologacaoSC : "";
}

std::string AtualizarTabelaURL(ArquivoIni& ini, const std::string& uf, int indiceAmbiente) {
    // Only missing keys are written: a key already present would be written back unchanged, and
    // every write rewrites and syncs the whole file.
    for (const std::string& chave : ChavesDaTabelaURL()) {
        if (!ini.ExisteChave(SecaoURL, chave)) {
            ini.GravarTexto(SecaoURL, chave, PadraoDaTabelaURL(chave));
        }
    }
    // Read after the loop, so a default just written is returned as well. A state outside the
    // table gives an empty text.
    return ini.LerTexto(SecaoURL, ChaveDaTabelaURL(uf, indiceAmbiente), "");
}

std::string ChaveDoEndereco(const std::string& uf, int indiceAmbiente) {
    return std::string(SecaoURL) + "/" + ChaveDaTabelaURL(uf, indiceAmbiente);
}

// Gives the address without changing the file, for callers that must not write: a missing SC-H
// still yields the built-in address.
std::string LerEnderecoDaTabelaURL(const ArquivoIni& ini, const std::string& uf, int indiceAmbiente) {
    const std::string chave = ChaveDaTabelaURL(uf, indiceAmbiente);
    // A key outside the table has no default, as AtualizarTabelaURL adds none for it.
    return ini.LerTexto(SecaoURL, chave, PadraoDaTabelaURL(chave));
}

// ---- The keys a user may set from the command line

namespace {
bool Iguais(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        // tolower is undefined for negative values, and char may be signed, hence the casts for
        // bytes above 127.
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The address keys: a state's two letters, "-", and "H" (homologation) or "P" (production).
bool ChaveDeEndereco(std::string_view secao, std::string_view chave) {
    const auto letra = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    // The length is tested before the characters are indexed. Any two letters pass, so "xx-p" is
    // accepted although the table has no such state.
    return Iguais(secao, SecaoURL) && chave.size() == 4 && letra(chave[0]) && letra(chave[1]) &&
           chave[2] == '-' && (Iguais(chave.substr(3), "H") || Iguais(chave.substr(3), "P"));
}

struct NomeConhecido {
    const char* secao;
    const char* chave;
};

// The spelling here is what ChaveConhecida returns. The password key appears under two sections,
// so a match needs both names. A new setting must be added here, and the array size raised, before
// it can be set from the command line.
constexpr std::array<NomeConhecido, 16> ChavesConhecidas{{{SecaoConfig, ChaveCertificado},
                                                          {SecaoConfig, ChaveUltimoArquivo},
                                                          {SecaoConfig, ChaveTipo},
                                                          {SecaoConfig, ChaveAmbiente},
                                                          {SecaoConfig, ChaveUF},
                                                          {SecaoConfig, ChaveTimeOut},
                                                          {SecaoCertificado, ChaveSenhaDaSecao},
                                                          {SecaoCertificado, ChaveArquivoCA},
                                                          {SecaoCertificado, ChaveModuloPKCS11},
                                                          {SecaoProxy, ChaveHost},
                                                          {SecaoProxy, ChavePorta},
                                                          {SecaoProxy, ChaveUser},
                                                          {SecaoProxy, ChaveSenhaDaSecao},
                                                          {SecaoMonitor, ChavePastaEnvio},
                                                          {SecaoMonitor, ChavePastaRetorno},
                                                          {SecaoMonitor, ChavePastaBackup}}};
} // namespace

std::optional<ChaveDeConfiguracao> ChaveConhecida(std::string_view secao, std::string_view chave) {
    if (ChaveDeEndereco(secao, chave)) {
        // Address keys are recognised by their form, not looked up in the list, so the upper-case
        // spelling is made here: "url" and "sc-p" give URL and SC-P.
        return ChaveDeConfiguracao{SecaoURL, Maiusculas(std::string(chave))};
    }
    const auto* const conhecida = std::ranges::find_if(ChavesConhecidas, [&](const NomeConhecido& n) {
        return Iguais(n.secao, secao) && Iguais(n.chave, chave);
    });
    if (conhecida == ChavesConhecidas.end()) {
        return std::nullopt;
    }
    return ChaveDeConfiguracao{conhecida->secao, conhecida->chave};
}

bool ChaveDeSenha(const ChaveDeConfiguracao& chave) {
    // The comparison is exact, so pass a key that came from ChaveConhecida; one typed in another
    // letter case would not be recognised as a password.
    return chave.chave == ChaveSenhaDaSecao && (chave.secao == SecaoCertificado || chave.secao == SecaoProxy);
}

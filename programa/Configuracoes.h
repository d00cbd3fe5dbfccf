#pragma once

#include "ArquivoIni.h"
#include "ChavesDoArquivoDeConfiguracoes.h"
#include "DUZeDFeSSL.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The program's settings as plain values, and the one place that reads and writes the settings
// file (the INI file beside the executable), with the names of ChavesDoArquivoDeConfiguracoes.h. The
// window copies the fields to and from its controls; blocox and the monitor cycle read them.

#ifdef _WIN32
inline constexpr const char* PastaEnvioPadrao = "C:\\Tarvosk\\PDV\\Dovezovov\\envio";
inline constexpr const char* PastaRetornoPadrao = "C:\\Tarvosk\\PDV\\Dovezovov\\retorno";
inline constexpr const char* PastaBackupPadrao = "C:\\Tarvosk\\PDV\\Dovezovov\\Enviados";
#else
inline constexpr const char* PastaEnvioPadrao = "/opt/Tarvosk/PDV/Dovezovov/envio";
inline constexpr const char* PastaRetornoPadrao = "/opt/Tarvosk/PDV/Dovezovov/retorno";
inline constexpr const char* PastaBackupPadrao = "/opt/Tarvosk/PDV/Dovezovov/Enviados";
#endif

// The three monitored folders a settings file without them gets: the historic ones above for a
// copy run from a folder of its own, envio, retorno and Enviados in the user's data folder for an
// installed one (which may not write to the historic ones).
struct PastasDoMonitor {
    std::string envio;
    std::string retorno;
    std::string backup;
};
PastasDoMonitor PastasPadraoDoPrograma();

inline constexpr int PortaProxyMaxima = 999999;

// Index of the environment in the "Ambiente" radio group.
enum IndiceAmbiente : int { AmbienteHomologacao = 0, AmbienteProducao = 1 };

struct CamposDeConfiguracao {
    std::string certificado;   // edtCertificado: PFX path or serial number in the store
    std::string ultimoArquivo; // edtArqBlocoX
    bool tipoCapicom = true;   // rbtTipoCapicom
    bool tipoOpenSSL = false;  // rbtTipoOpenSSL
    std::string senhaCertificado;
    std::string proxyHost;
    int proxyPorta = 0;
    std::string proxyUser;
    std::string proxySenha;
    std::string pastaEnvio = PastaEnvioPadrao;
    std::string pastaRetorno = PastaRetornoPadrao;
    std::string pastaBackup = PastaBackupPadrao;
    bool iniciarAuto = true; // cbIniciarAuto: always ticked on reading
    int ambiente = AmbienteProducao;
    std::string uf = NomesDoArquivoDeConfiguracoes::UFPadrao;

    bool operator==(const CamposDeConfiguracao&) const = default;
};

// Every field from the open settings file, with the defaults for what is missing. The URL table
// is not read here (TabelaURL.h).
// A password scrambled under another key raises EDUZeDFeException; with senhasComOutraChave, it is
// read as empty instead and the reason added there, so that a caller can still show the rest.
CamposDeConfiguracao LerCamposDeConfiguracao(const ArquivoIni& ini, const std::string& chaveDeEmbaralhamento,
                                             std::vector<std::string>* senhasComOutraChave = nullptr);
// Every field into the open settings file, one write per key, in the file's historic order. The
// URL table is left alone.
void GravarCamposDeConfiguracao(ArquivoIni& ini, const CamposDeConfiguracao& campos,
                                const std::string& chaveDeEmbaralhamento);

// The certificate store's PKCS#11 module and the further trusted CAs: the window has no form field
// for them, each is written on its own when the user changes it.
std::string LerModuloPKCS11(const ArquivoIni& ini);
void GravarModuloPKCS11(ArquivoIni& ini, const std::string& modulo);
std::string LerArquivoCA(const ArquivoIni& ini);
void GravarArquivoCA(ArquivoIni& ini, const std::string& arquivo);

// The time-out of each network phase of a request, in milliseconds (CONFIG/TimeOut): the
// connection, and any stall while sending or awaiting the answer; the whole exchange is limited
// from it and from the request's size. A file without it, or with anything but a positive whole
// number, gives the default; more than an hour is an hour.
inline constexpr int TimeOutPadrao = 5000;
inline constexpr int TimeOutMaximo = 60 * 60 * 1000;
int LerTimeOut(const ArquivoIni& ini);

// What the program keeps in its settings file for the certificate, the proxy and the state, as
// the window holds it (passwords in plain, unscrambled on reading). The window and the
// command-line companion both fill it from the file and apply it to the Bloco X component.
struct ConfiguracoesDoPrograma {
    std::string Certificado;     // PFX path, or serial number of a store certificate
    bool TipoCapicom = true;     // the certificate type is exactly "CAPICOM": a store certificate
    std::string Senha;           // certificate password
    std::string ArquivoCA;       // further trusted CAs for the server's certificate
    int TimeOut = TimeOutPadrao; // milliseconds for each network phase of a request
    std::string ModuloPKCS11 = ModuloPKCS11Padrao; // the PKCS#11 module of the certificate store
    std::string ProxyHost;
    long long ProxyPorta = 0;
    std::string ProxyUser;
    std::string ProxySenha;
    std::string UF = NomesDoArquivoDeConfiguracoes::UFPadrao;
};

// Reads the certificate, proxy and state settings (a missing file or key gives the defaults) with
// the same rules as LerCamposDeConfiguracao, the proxy port kept within 0..PortaProxyMaxima; the
// passwords are stored as the upper-case hexadecimal of their scrambled bytes.
ConfiguracoesDoPrograma LerConfiguracoesDoPrograma(const std::string& arquivo,
                                                   const std::string& chaveEmbaralhamento);

// The settings key of the reception address for the state and environment, as "URL/SC-P".
std::string ChaveDoEndereco(const std::string& uf, int indiceAmbiente);

// A key a user may set from the command line, in the program's own spelling.
struct ChaveDeConfiguracao {
    std::string secao;
    std::string chave;
};
// The known key named secao/chave in any letter case (an address of the URL table included), in
// the spelling the program writes it; nothing for a key the program does not read.
std::optional<ChaveDeConfiguracao> ChaveConhecida(std::string_view secao, std::string_view chave);
// The key holds a scrambled password (compared in the program's own spelling).
bool ChaveDeSenha(const ChaveDeConfiguracao& chave);

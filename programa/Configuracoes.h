#pragma once

#include "ArquivoIni.h"

#include <string>
#include <vector>

// The window's settings fields as plain values, and how they are read from and written to the
// settings file (the INI file beside the executable). The window only copies them to and from
// its controls.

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
    std::string uf = "SC";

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

#pragma once

#include <string>

// The section and key names of the settings file (the INI file beside the executable), and the
// few values whose spelling the file fixes. They sit here, in the Bloco X component, because it is
// the lowest layer that reads the file: each request takes the state, the environment and the
// reception address afresh from it. The program layer above (Configuracoes.cpp) reads and writes
// every other key with these same names, so no other source file spells them.
namespace NomesDoArquivoDeConfiguracoes {
inline constexpr const char* SecaoConfig = "CONFIG";
inline constexpr const char* SecaoCertificado = "Certificado";
inline constexpr const char* SecaoProxy = "Proxy";
inline constexpr const char* SecaoMonitor = "Monitor";
inline constexpr const char* SecaoURL = "URL";

inline constexpr const char* ChaveCertificado = "Certificado"; // CONFIG
inline constexpr const char* ChaveUltimoArquivo = "UltimoArquivo";
inline constexpr const char* ChaveTipo = "Tipo";
inline constexpr const char* ChaveAmbiente = "WSAmbiente";
inline constexpr const char* ChaveUF = "WSUF";
inline constexpr const char* ChaveTimeOut = "TimeOut";    // CONFIG, milliseconds
inline constexpr const char* ChaveSenhaDaSecao = "Senha"; // Certificado and Proxy
inline constexpr const char* ChaveArquivoCA = "ArquivoCA";
inline constexpr const char* ChaveModuloPKCS11 = "ModuloPKCS11";
inline constexpr const char* ChaveHost = "Host";
inline constexpr const char* ChavePorta = "Porta";
inline constexpr const char* ChaveUser = "User";
inline constexpr const char* ChavePastaEnvio = "PastaEnvio";
inline constexpr const char* ChavePastaRetorno = "PastaRetorno";
inline constexpr const char* ChavePastaBackup = "PastaBackup";

// CONFIG/Tipo: the certificate store, or a PFX file.
inline constexpr const char* TipoCapicom = "CAPICOM";
inline constexpr const char* TipoOpenSSL = "OPENSSL";

// CONFIG/WSAmbiente: production, the default, or homologation (any other text reads as the latter).
inline constexpr const char* ValorProducao = "P";
inline constexpr const char* ValorHomologacao = "H";
// CONFIG/WSUF when the file has none.
inline constexpr const char* UFPadrao = "SC";

// The key of a reception address in the URL section: the state's two letters and the environment.
inline std::string ChaveDoEnderecoDaUF(const std::string& uf, bool producao) {
    return uf + (producao ? "-P" : "-H");
}
} // namespace NomesDoArquivoDeConfiguracoes

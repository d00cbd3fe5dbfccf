/*
 * Implements the settings tree: four groups check or normalise what they are given, keep it, and
 * pass the connection, certificate and back-end values on to the security facade of the owning
 * component. Numeric codes for state, environment and emission type are updated in the same setter
 * as the value they follow, so each pair stays in step. Time-zone and file-path settings are kept
 * here without being forwarded. Building the tree forwards nothing; TDUZeDFe::Inicializar copies
 * the starting values into the facade afterwards.
 */
#include "DUZeDFeConfiguracoes.h"

#include "DUZeDFe.h"
#include "DUZeDFeException.h"
#include "DUZeDFeUtil.h"
#include "Relogio.h"

#include <array>
#include <ctime>
#include <stdexcept>
#include <utility>

namespace {

struct UnidadeFederativa {
    const char* sigla;
    int32_t codigoIbge;
};

// The 27 federative units with their IBGE codes.
constexpr std::array<UnidadeFederativa, 27> Unidades{{
    {"AC", 12}, {"AL", 27}, {"AP", 16}, {"AM", 13}, {"BA", 29}, {"CE", 23}, {"DF", 53},
    {"ES", 32}, {"GO", 52}, {"MA", 21}, {"MT", 51}, {"MS", 50}, {"MG", 31}, {"PA", 15},
    {"PB", 25}, {"PR", 41}, {"PE", 26}, {"PI", 22}, {"RJ", 33}, {"RN", 24}, {"RS", 43},
    {"RO", 11}, {"RR", 14}, {"SC", 42}, {"SP", 35}, {"SE", 28}, {"TO", 17},
}};

bool EhDigito(char c) {
    return c >= '0' && c <= '9';
}

// Both characters must already be known to be digits, and inicio + 1 must be inside the text:
// "-03:00" from position 1 gives 0 * 10 + 3 = 3.
int DoisDigitos(const std::string& texto, std::size_t inicio) {
    return (texto[inicio] - '0') * 10 + (texto[inicio + 1] - '0');
}

// The password key is the time of day down to the millisecond: a per-process value that
// changes whenever the password does.
std::string NovaChaveSenha() {
    return FormatarDataHoraBr("hhnnsszzz", Relogio::agora());
}

// Brings differently typed serial numbers to one form: "12 ab 3f" becomes "12AB3F".
std::string NormalizarNumeroSerie(const std::string& valor) {
    return Aparar(Maiusculas(SubstituirTodos(valor, " ", "")));
}

} // namespace

// Reads the local clock fields as if they were UTC and subtracts the real instant; what remains is
// the offset. Three hours behind UTC leaves -10800 seconds, which gives 180 minutes and "-03:00".
std::string DeslocamentoUtcDoSistema() {
    const std::time_t agora = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &agora);
    const long long segundos = static_cast<long long>(_mkgmtime(&local)) - static_cast<long long>(agora);
#else
    localtime_r(&agora, &local);
    const long long segundos = static_cast<long long>(timegm(&local)) - static_cast<long long>(agora);
#endif
    // The sign is removed before dividing, so hours and minutes are both non-negative: -12600
    // seconds gives 210 minutes, hence 3 and 30 under a single "-".
    const long long minutos = (segundos < 0 ? -segundos : segundos) / 60;
    return std::string(segundos < 0 ? "-" : "+") + NumeroComZeros(minutos / 60, 2) + ":" +
           NumeroComZeros(minutos % 60, 2);
}

// ---- TGrupoConf

TGrupoConf::TGrupoConf(TConfiguracoes& configuracoes, std::string nome)
    : FConfiguracoes(configuracoes), FNome(std::move(nome)) {}

// Looked up through the owner at each call. The owner creates its settings before its facade, so a
// group's constructor must not call this or any setter that forwards.
TDFeSSL& TGrupoConf::SSL() const {
    return FConfiguracoes.Owner().SSL();
}

// ---- TGeralConf

TGeralConf::TGeralConf(TConfiguracoes& configuracoes) : TGrupoConf(configuracoes, "GeralConf") {}

void TGeralConf::SetSSLLib(TSSLLib valor) {
    // Both store values name the same back-end; only one of them is kept.
    FSSLLib = valor == TSSLLib::libCapicomSoap ? TSSLLib::libCapicom : valor;
    // Forwards the stored value, not the argument, so the facade sees libCapicom for either store
    // name. Unlike the proxy setters, this one forwards even when nothing changed.
    SSL().SetSSLLib(FSSLLib);
}

void TGeralConf::SetFormaEmissao(TpcnTipoEmissao valor) {
    FFormaEmissao = valor;
    // The code is the enumerator's position plus one: teNormal gives 1 and teOffLine gives 9.
    // Reordering TpcnTipoEmissao would change the codes.
    FFormaEmissaoCodigo = static_cast<int32_t>(valor) + 1;
}

std::string TGeralConf::FormatoAlerta() const {
    static constexpr std::array<const char*, 5> Marcadores{"%TAGNIVEL%", "%TAG%", "%ID%", "%MSG%",
                                                           "%DESCRICAO%"};
    // One placeholder is enough to accept the format. The check is made on reading, so the stored
    // text stays as it was set.
    for (const char* marcador : Marcadores) {
        if (FFormatoAlerta.find(marcador) != std::string::npos) {
            return FFormatoAlerta;
        }
    }
    return FormatoAlertaPadrao;
}

// ---- TTimeZoneConf

void TTimeZoneConf::SetModoDeteccao(TTimeZoneModoDeteccao valor) {
    if (valor == FModoDeteccao) {
        return;
    }
    FModoDeteccao = valor;
    // The offset text is held only in manual mode. Leaving that mode drops it, and entering it
    // starts from the system's offset, so manual mode is never left without one.
    if (valor != TTimeZoneModoDeteccao::tzManual) {
        FTimeZoneStr.clear();
    } else if (FTimeZoneStr.empty()) {
        FTimeZoneStr = DeslocamentoUtcDoSistema();
    }
}

void TTimeZoneConf::SetTimeZoneStr(const std::string& valor) {
    if (valor == FTimeZoneStr) {
        return;
    }
    // Outside manual mode the value is discarded without an error, so SetModoDeteccao(tzManual)
    // has to come before the offset.
    if (FModoDeteccao != TTimeZoneModoDeteccao::tzManual) {
        FTimeZoneStr.clear();
        return;
    }
    // A blank value in manual mode asks for the system's present offset. It is stored as fixed
    // text and does not follow later daylight-saving changes.
    if (Aparar(valor).empty()) {
        FTimeZoneStr = DeslocamentoUtcDoSistema();
        return;
    }
    if (valor.size() != 6) {
        throw std::runtime_error("Tamanho de TimeZone deve ser 6. Ex: -03:00");
    }
    if (valor[0] != '+' && valor[0] != '-') {
        throw std::runtime_error("Primeiro caractere deve ser \"+,-\". Ex: -03:00");
    }
    if (valor[3] != ':') {
        throw std::runtime_error("Quarto caractere deve ser \":\". Ex: -03:00");
    }
    const bool horaNumerica = EhDigito(valor[1]) && EhDigito(valor[2]);
    // The digits are tested before conversion, and the sign is applied to the hour alone. "-12:00"
    // gives -12 and is refused, while "+14:59" passes because the limits look only at the hour.
    const int hora = horaNumerica ? (valor[0] == '-' ? -1 : 1) * DoisDigitos(valor, 1) : 0;
    if (!horaNumerica || hora < -11 || hora > 14) {
        throw std::runtime_error("Hora deve estar entre -11 a +14. Ex: -03:00");
    }
    const bool minutoNumerico = EhDigito(valor[4]) && EhDigito(valor[5]);
    if (!minutoNumerico || DoisDigitos(valor, 4) > 59) {
        throw std::runtime_error("Minuto deve estar entre 0 a 59. Ex: -03:00");
    }
    // Reached only after every check has passed, so a refused value leaves the previous offset in
    // place.
    FTimeZoneStr = valor;
}

// ---- TWebServicesConf

TWebServicesConf::TWebServicesConf(TConfiguracoes& configuracoes)
    : TGrupoConf(configuracoes, "WebServicesConf"), FTimeZoneConf(std::make_unique<TTimeZoneConf>()) {}

// The comparison is case-sensitive, and text and code change together: "RJ" sets 33, while "rj"
// leaves the previous pair untouched.
void TWebServicesConf::SetUF(const std::string& valor) {
    for (const auto& unidade : Unidades) {
        if (valor == unidade.sigla) {
            FUF = valor;
            FUFCodigo = unidade.codigoIbge;
            return;
        }
    }
}

void TWebServicesConf::SetAmbiente(TpcnTipoAmbiente valor) {
    FAmbiente = valor;
    // Every value other than taProducao maps to 2.
    FAmbienteCodigo = valor == TpcnTipoAmbiente::taProducao ? 1 : 2;
}

// The forwarding setters act only on a change, so applying the same settings again never
// disturbs the facade (nor the certificate it has loaded).
void TWebServicesConf::SetProxyHost(const std::string& valor) {
    if (valor != FProxyHost) {
        FProxyHost = valor;
        SSL().SetProxyHost(valor);
    }
}

void TWebServicesConf::SetProxyPort(const std::string& valor) {
    if (valor != FProxyPort) {
        FProxyPort = valor;
        SSL().SetProxyPort(valor);
    }
}

void TWebServicesConf::SetProxyUser(const std::string& valor) {
    if (valor != FProxyUser) {
        FProxyUser = valor;
        SSL().SetProxyUser(valor);
    }
}

void TWebServicesConf::SetProxyPass(const std::string& valor) {
    if (valor != FProxyPass) {
        FProxyPass = valor;
        SSL().SetProxyPass(valor);
    }
}

void TWebServicesConf::SetTentativas(int32_t valor) {
    // Zero or a negative count goes back to 5, the initial value, instead of meaning no attempts.
    FTentativas = valor <= 0 ? 5 : valor;
}

void TWebServicesConf::SetIntervaloTentativas(uint32_t valor) {
    // 1000 is the floor: 200 becomes 1000, while 1500 is kept.
    FIntervaloTentativas = valor <= 1000 ? 1000 : valor;
}

void TWebServicesConf::SetTimeOut(int32_t valor) {
    if (valor != FTimeOut) {
        FTimeOut = valor;
        SSL().SetTimeOut(valor);
    }
}

// ---- TCertificadosConf

TCertificadosConf::TCertificadosConf(TConfiguracoes& configuracoes)
    : TGrupoConf(configuracoes, "CertificadosConf") {}

void TCertificadosConf::SetArquivoPFX(const std::string& valor) {
    if (valor != FArquivoPFX) {
        FArquivoPFX = valor;
        SSL().SetArquivoPFX(valor);
    }
}

void TCertificadosConf::SetDadosPFX(const std::string& valor) {
    if (valor != FDadosPFX) {
        FDadosPFX = valor;
        SSL().SetDadosPFX(valor);
    }
}

void TCertificadosConf::SetNumeroSerie(const std::string& valor) {
    if (valor != FNumeroSerie) {
        FNumeroSerie = NormalizarNumeroSerie(valor);
        // The facade receives the normalised number, the same text that NumeroSerie() returns.
        SSL().SetNumeroSerie(FNumeroSerie);
    }
}

std::string TCertificadosConf::Senha() const {
    return EmbaralharComChave(FSenhaEmbaralhada, FChaveSenha);
}

void TCertificadosConf::SetSenha(const std::string& valor) {
    // Scrambling the candidate with the current key lets it be compared without recovering the old
    // password. While no key exists the test is skipped, so the first call always stores and
    // forwards, even for an empty password.
    if (!FChaveSenha.empty() && EmbaralharComChave(valor, FChaveSenha) == FSenhaEmbaralhada) {
        return;
    }
    // The key is replaced before scrambling because Senha() needs the stored text and key to
    // belong together.
    FChaveSenha = NovaChaveSenha();
    FSenhaEmbaralhada = EmbaralharComChave(valor, FChaveSenha);
    SSL().SetSenha(valor);
}

void TCertificadosConf::SetArquivoCA(const std::string& valor) {
    if (valor != FArquivoCA) {
        FArquivoCA = valor;
        SSL().SetArquivoCA(valor);
    }
}

void TCertificadosConf::SetModuloPKCS11(const std::string& valor) {
    // Empty stands for the default module. It is resolved before the comparison, so clearing the
    // setting while the default is already held forwards nothing.
    const std::string modulo = valor.empty() ? std::string(ModuloPKCS11Padrao) : valor;
    if (modulo != FModuloPKCS11) {
        FModuloPKCS11 = modulo;
        SSL().SetModuloPKCS11(modulo);
    }
}

// ---- TArquivosConf

TArquivosConf::TArquivosConf(TConfiguracoes& configuracoes) : TGrupoConf(configuracoes, "ArquivosConf") {}

// Not const, because the result is written back: after the first read the default is a stored
// value like any other. The folder name is appended directly, which relies on PastaDoPrograma
// ending in a separator.
std::string TArquivosConf::PathSalvar() {
    if (FPathSalvar.empty()) {
        FPathSalvar = PastaDoPrograma() + "Docs";
    }
    FPathSalvar = ComBarraFinal(FPathSalvar);
    return FPathSalvar;
}

std::string TArquivosConf::PathSchemas() {
    if (FPathSchemas.empty()) {
        FPathSchemas = PastaDoPrograma() + "Schemas";
    }
    FPathSchemas = ComBarraFinal(FPathSchemas);
    return FPathSchemas;
}

// This is a file path, so it gets no final separator, unlike the two folders above.
std::string TArquivosConf::IniServicos() {
    if (FIniServicos.empty()) {
        FIniServicos = PastaDoPrograma() + "DUZeServicos" + ".ini";
    }
    return FIniServicos;
}

// ---- TConfiguracoes

TDUZeDFe& TConfiguracoes::ExigirOwner(TDUZeDFe* AOwner) {
    // Runs in the member initialiser, so a null owner raises before any group is created and
    // FOwner always refers to an object.
    if (AOwner == nullptr) {
        throw EDUZeDFeException("Owner de TConfiguracoes deve ser do tipo TDUZeDFe");
    }
    return *AOwner;
}

TConfiguracoes::TConfiguracoes(TDUZeDFe* AOwner) : FOwner(ExigirOwner(AOwner)) {
    CriarGrupos();
}

// Leaves the four group pointers null; the group accessors must not be used until CriarGrupos has
// run.
TConfiguracoes::TConfiguracoes(TDUZeDFe* AOwner, ConstrucaoAdiada /*adiada*/) : FOwner(ExigirOwner(AOwner)) {}

TConfiguracoes::~TConfiguracoes() = default;

// Called from a constructor on purpose: from this class's own it must reach this class's factories.
// NOLINTBEGIN(clang-analyzer-optin.cplusplus.VirtualCall)
void TConfiguracoes::CriarGrupos() {
    // Each factory gets a root that is still being filled: a group may keep the reference but must
    // not reach for groups created after it. Calling this again would destroy the existing groups
    // and leave references to them dangling.
    FGeral = CriarGeral();
    FWebServices = CriarWebServices();
    FCertificados = CriarCertificados();
    FArquivos = CriarArquivos();
}
// NOLINTEND(clang-analyzer-optin.cplusplus.VirtualCall)

std::unique_ptr<TGeralConf> TConfiguracoes::CriarGeral() {
    // An override must return an object, since Geral() dereferences the pointer unchecked; the
    // same holds for the other three factories.
    return std::make_unique<TGeralConf>(*this);
}
std::unique_ptr<TWebServicesConf> TConfiguracoes::CriarWebServices() {
    return std::make_unique<TWebServicesConf>(*this);
}
std::unique_ptr<TCertificadosConf> TConfiguracoes::CriarCertificados() {
    return std::make_unique<TCertificadosConf>(*this);
}
std::unique_ptr<TArquivosConf> TConfiguracoes::CriarArquivos() {
    return std::make_unique<TArquivosConf>(*this);
}

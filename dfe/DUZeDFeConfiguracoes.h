#pragma once

#include "DUZeDFeSSL.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The configuration tree of the document component: a root with four groups. Several group
// properties are forwarded at once into the owner's security facade, so the facade always holds
// the current certificate, password, proxy, time-out and back-end choice.

class TDUZeDFe;
class TConfiguracoes;

enum class TpcnTipoAmbiente { taProducao, taHomologacao };

enum class TpcnTipoEmissao {
    teNormal,
    teContingencia,
    teSCAN,
    teDPEC,
    teFSDA,
    teSVCAN,
    teSVCRS,
    teSVCSP,
    teOffLine
};

enum class TTimeZoneModoDeteccao { tzSistema, tzPCN, tzManual };

// The system's current offset from UTC, "+hh:nn" or "-hh:nn", daylight saving included.
std::string DeslocamentoUtcDoSistema();

// A group knows its root and, through it, the component whose facade its setters write to.
class TGrupoConf {
public:
    TGrupoConf(TConfiguracoes& configuracoes, std::string nome);
    virtual ~TGrupoConf() = default;
    TGrupoConf(const TGrupoConf&) = delete;
    TGrupoConf& operator=(const TGrupoConf&) = delete;
    TGrupoConf(TGrupoConf&&) = delete;
    TGrupoConf& operator=(TGrupoConf&&) = delete;

    [[nodiscard]] const std::string& Nome() const { return FNome; }
    [[nodiscard]] TConfiguracoes& Configuracoes() const { return FConfiguracoes; }

protected:
    [[nodiscard]] TDFeSSL& SSL() const;

private:
    TConfiguracoes& FConfiguracoes;
    std::string FNome;
};

class TGeralConf : public TGrupoConf {
public:
    static constexpr const char* FormatoAlertaPadrao = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";

    explicit TGeralConf(TConfiguracoes& configuracoes);

    [[nodiscard]] TSSLLib SSLLib() const { return FSSLLib; }
    void SetSSLLib(TSSLLib valor);
    [[nodiscard]] TpcnTipoEmissao FormaEmissao() const { return FFormaEmissao; }
    void SetFormaEmissao(TpcnTipoEmissao valor);
    [[nodiscard]] int32_t FormaEmissaoCodigo() const { return FFormaEmissaoCodigo; }
    [[nodiscard]] bool Salvar() const { return FSalvar; }
    void SetSalvar(bool valor) { FSalvar = valor; }
    [[nodiscard]] bool ExibirErroSchema() const { return FExibirErroSchema; }
    void SetExibirErroSchema(bool valor) { FExibirErroSchema = valor; }
    // A stored format that is empty or holds none of the placeholders reads as the default.
    [[nodiscard]] std::string FormatoAlerta() const;
    void SetFormatoAlerta(const std::string& valor) { FFormatoAlerta = valor; }
    [[nodiscard]] bool RetirarAcentos() const { return FRetirarAcentos; }
    void SetRetirarAcentos(bool valor) { FRetirarAcentos = valor; }
    [[nodiscard]] bool RetirarEspacos() const { return FRetirarEspacos; }
    void SetRetirarEspacos(bool valor) { FRetirarEspacos = valor; }
    [[nodiscard]] bool ValidarDigest() const { return FValidarDigest; }
    void SetValidarDigest(bool valor) { FValidarDigest = valor; }

private:
    TSSLLib FSSLLib = TSSLLib::libCapicom;
    TpcnTipoEmissao FFormaEmissao = TpcnTipoEmissao::teNormal;
    int32_t FFormaEmissaoCodigo = 1;
    bool FSalvar = true;
    bool FExibirErroSchema = true;
    std::string FFormatoAlerta = FormatoAlertaPadrao;
    bool FRetirarAcentos = true;
    bool FRetirarEspacos = true;
    bool FValidarDigest = true;
};

class TTimeZoneConf {
public:
    TTimeZoneConf() = default;

    [[nodiscard]] TTimeZoneModoDeteccao ModoDeteccao() const { return FModoDeteccao; }
    void SetModoDeteccao(TTimeZoneModoDeteccao valor);
    [[nodiscard]] const std::string& TimeZoneStr() const { return FTimeZoneStr; }
    // In manual mode an invalid offset raises std::runtime_error with the reason.
    void SetTimeZoneStr(const std::string& valor);

private:
    TTimeZoneModoDeteccao FModoDeteccao = TTimeZoneModoDeteccao::tzSistema;
    std::string FTimeZoneStr;
};

class TWebServicesConf : public TGrupoConf {
public:
    explicit TWebServicesConf(TConfiguracoes& configuracoes);

    [[nodiscard]] bool Visualizar() const { return FVisualizar; }
    void SetVisualizar(bool valor) { FVisualizar = valor; }
    [[nodiscard]] const std::string& UF() const { return FUF; }
    // Only one of the 27 state codes, written exactly, is taken; anything else is ignored.
    void SetUF(const std::string& valor);
    [[nodiscard]] int32_t UFCodigo() const { return FUFCodigo; }
    [[nodiscard]] TpcnTipoAmbiente Ambiente() const { return FAmbiente; }
    void SetAmbiente(TpcnTipoAmbiente valor);
    [[nodiscard]] int32_t AmbienteCodigo() const { return FAmbienteCodigo; }

    [[nodiscard]] const std::string& ProxyHost() const { return FProxyHost; }
    void SetProxyHost(const std::string& valor);
    [[nodiscard]] const std::string& ProxyPort() const { return FProxyPort; }
    void SetProxyPort(const std::string& valor);
    [[nodiscard]] const std::string& ProxyUser() const { return FProxyUser; }
    void SetProxyUser(const std::string& valor);
    [[nodiscard]] const std::string& ProxyPass() const { return FProxyPass; }
    void SetProxyPass(const std::string& valor);

    [[nodiscard]] uint32_t AguardarConsultaRet() const { return FAguardarConsultaRet; }
    void SetAguardarConsultaRet(uint32_t valor) { FAguardarConsultaRet = valor; }
    [[nodiscard]] int32_t Tentativas() const { return FTentativas; }
    void SetTentativas(int32_t valor);
    [[nodiscard]] uint32_t IntervaloTentativas() const { return FIntervaloTentativas; }
    void SetIntervaloTentativas(uint32_t valor);
    [[nodiscard]] bool AjustaAguardaConsultaRet() const { return FAjustaAguardaConsultaRet; }
    void SetAjustaAguardaConsultaRet(bool valor) { FAjustaAguardaConsultaRet = valor; }
    [[nodiscard]] bool Salvar() const { return FSalvar; }
    void SetSalvar(bool valor) { FSalvar = valor; }
    [[nodiscard]] const std::vector<std::string>& Params() const { return FParams; }
    void SetParams(const std::vector<std::string>& linhas) { FParams = linhas; }
    [[nodiscard]] int32_t TimeOut() const { return FTimeOut; }
    void SetTimeOut(int32_t valor);
    [[nodiscard]] const std::string& QuebradeLinha() const { return FQuebradeLinha; }
    void SetQuebradeLinha(const std::string& valor) { FQuebradeLinha = valor; }
    [[nodiscard]] TTimeZoneConf& TimeZoneConf() { return *FTimeZoneConf; }

private:
    bool FVisualizar = false;
    std::string FUF = "SP";
    int32_t FUFCodigo = 35;
    TpcnTipoAmbiente FAmbiente = TpcnTipoAmbiente::taHomologacao;
    int32_t FAmbienteCodigo = 2;
    std::string FProxyHost;
    std::string FProxyPort;
    std::string FProxyUser;
    std::string FProxyPass;
    uint32_t FAguardarConsultaRet = 0;
    int32_t FTentativas = 5;
    uint32_t FIntervaloTentativas = 1000;
    bool FAjustaAguardaConsultaRet = false;
    bool FSalvar = false;
    std::vector<std::string> FParams;
    int32_t FTimeOut = 5000;
    std::string FQuebradeLinha = "|";
    std::unique_ptr<TTimeZoneConf> FTimeZoneConf;
};

class TCertificadosConf : public TGrupoConf {
public:
    explicit TCertificadosConf(TConfiguracoes& configuracoes);

    [[nodiscard]] const std::string& ArquivoPFX() const { return FArquivoPFX; }
    void SetArquivoPFX(const std::string& valor);
    [[nodiscard]] const std::string& DadosPFX() const { return FDadosPFX; }
    void SetDadosPFX(const std::string& valor);
    [[nodiscard]] const std::string& NumeroSerie() const { return FNumeroSerie; }
    // Stored without spaces, in upper case and trimmed.
    void SetNumeroSerie(const std::string& valor);
    // Only the scrambled form is kept; reading unscrambles it.
    [[nodiscard]] std::string Senha() const;
    void SetSenha(const std::string& valor);
    [[nodiscard]] bool VerificarValidade() const { return FVerificarValidade; }
    void SetVerificarValidade(bool valor) { FVerificarValidade = valor; }
    // PEM file of further CAs trusted for the server's certificate (settings "Certificado"/"ArquivoCA").
    [[nodiscard]] const std::string& ArquivoCA() const { return FArquivoCA; }
    void SetArquivoCA(const std::string& valor);
    // The PKCS#11 module of the certificate store (settings "Certificado"/"ModuloPKCS11").
    [[nodiscard]] const std::string& ModuloPKCS11() const { return FModuloPKCS11; }
    void SetModuloPKCS11(const std::string& valor);

    // What is actually held, so tests can see that the plain password is not.
    [[nodiscard]] const std::string& SenhaEmbaralhada() const { return FSenhaEmbaralhada; }
    [[nodiscard]] const std::string& ChaveSenha() const { return FChaveSenha; }

private:
    std::string FArquivoPFX;
    std::string FDadosPFX;
    std::string FNumeroSerie;
    std::string FSenhaEmbaralhada;
    std::string FChaveSenha;
    bool FVerificarValidade = true;
    std::string FArquivoCA;
    std::string FModuloPKCS11 = ModuloPKCS11Padrao;
};

class TArquivosConf : public TGrupoConf {
public:
    explicit TArquivosConf(TConfiguracoes& configuracoes);

    // Reading fills in the default folder beside the executable and normalises what is stored.
    std::string PathSalvar();
    void SetPathSalvar(const std::string& valor) { FPathSalvar = valor; }
    std::string PathSchemas();
    void SetPathSchemas(const std::string& valor) { FPathSchemas = valor; }
    std::string IniServicos();
    void SetIniServicos(const std::string& valor) { FIniServicos = valor; }
    [[nodiscard]] bool Salvar() const { return FSalvar; }
    void SetSalvar(bool valor) { FSalvar = valor; }
    [[nodiscard]] bool AdicionarLiteral() const { return FAdicionarLiteral; }
    void SetAdicionarLiteral(bool valor) { FAdicionarLiteral = valor; }
    [[nodiscard]] bool SepararPorCNPJ() const { return FSepararPorCNPJ; }
    void SetSepararPorCNPJ(bool valor) { FSepararPorCNPJ = valor; }
    [[nodiscard]] bool SepararPorModelo() const { return FSepararPorModelo; }
    void SetSepararPorModelo(bool valor) { FSepararPorModelo = valor; }
    [[nodiscard]] bool SepararPorMes() const { return FSepararPorMes; }
    void SetSepararPorMes(bool valor) { FSepararPorMes = valor; }

private:
    std::string FPathSalvar;
    std::string FPathSchemas;
    std::string FIniServicos;
    bool FSalvar = true;
    bool FAdicionarLiteral = false;
    bool FSepararPorCNPJ = false;
    bool FSepararPorModelo = false;
    bool FSepararPorMes = false;
};

class TConfiguracoes {
public:
    // Builds the four groups through the factories below. The owner is required.
    explicit TConfiguracoes(TDUZeDFe* AOwner);
    virtual ~TConfiguracoes();
    TConfiguracoes(const TConfiguracoes&) = delete;
    TConfiguracoes& operator=(const TConfiguracoes&) = delete;
    TConfiguracoes(TConfiguracoes&&) = delete;
    TConfiguracoes& operator=(TConfiguracoes&&) = delete;

    [[nodiscard]] const std::string& Nome() const { return FNome; }
    void SetNome(const std::string& valor) { FNome = valor; }
    [[nodiscard]] TDUZeDFe& Owner() const { return FOwner; }

    TGeralConf& Geral() { return *FGeral; }
    TWebServicesConf& WebServices() { return *FWebServices; }
    TCertificadosConf& Certificados() { return *FCertificados; }
    TArquivosConf& Arquivos() { return *FArquivos; }

protected:
    // A C++ constructor cannot reach a derived class's overrides, so a derived root that
    // substitutes a group uses this constructor and calls CriarGrupos at the start of its own.
    struct ConstrucaoAdiada {};
    TConfiguracoes(TDUZeDFe* AOwner, ConstrucaoAdiada /*adiada*/);
    void CriarGrupos();

    virtual std::unique_ptr<TGeralConf> CriarGeral();
    virtual std::unique_ptr<TWebServicesConf> CriarWebServices();
    virtual std::unique_ptr<TCertificadosConf> CriarCertificados();
    virtual std::unique_ptr<TArquivosConf> CriarArquivos();

private:
    static TDUZeDFe& ExigirOwner(TDUZeDFe* AOwner);

    TDUZeDFe& FOwner;
    std::string FNome;
    std::unique_ptr<TGeralConf> FGeral;
    std::unique_ptr<TWebServicesConf> FWebServices;
    std::unique_ptr<TCertificadosConf> FCertificados;
    std::unique_ptr<TArquivosConf> FArquivos;
};

#pragma once

#include "DUZeDFe.h"
#include "DUZeDFeConfiguracoes.h"
#include "DUZeDFeWebService.h"

#include <functional>
#include <memory>
#include <string>

class TVIDiZadodO;

// The configuration root of the Bloco X component. It adds nothing; the Bloco X component
// uses only Geral, WebServices and Certificados of it.
class TConfiguracoesBlocoX : public TConfiguracoes {
public:
    explicit TConfiguracoesBlocoX(TDUZeDFe* AOwner) : TConfiguracoes(AOwner) {}
};

// Data of the point-of-sale software.
struct TVIDiZadodO_PafECF {
    std::string Versao;
    std::string NumeroCredenciamento;
    std::string NomeComercial;
    std::string NomeEmpresarialDesenvolvedor;
    std::string CnpjDesenvolvedor;
};

// Data of the establishment.
struct TVIDiZadodO_Estabelecimento {
    std::string Cnpj;
    std::string Ie;
    std::string NomeEmpresarial;
};

// Data of the fiscal printer.
struct TVIDiZadodO_ECF {
    std::string Versao;
    std::string NumeroFabricacao;
    std::string Modelo;
    std::string Marca;
    std::string Caixa;
    std::string Tipo;
};

// The common base of the three Bloco X requests: no SOAP header, and the endpoint read from the
// settings file at every execution (not from the component's configuration).
class TWebServiceBlocoX : public TDFeWebService {
public:
    explicit TWebServiceBlocoX(TVIDiZadodO& AOwner);
    [[nodiscard]] std::string NomeDaClasse() const override { return "TWebServiceBlocoX"; }

protected:
    void DefinirURL() override;
    std::string GerarVersaoDadosSoap() override { return ""; }
    // Takes the content of the reply element, decodes its entities and trims it.
    bool ExtrairResposta(const std::string& elementoResposta);

    TVIDiZadodO& FBlocoX;
};

class TEnviarBlocoX : public TWebServiceBlocoX {
public:
    explicit TEnviarBlocoX(TVIDiZadodO& AOwner) : TWebServiceBlocoX(AOwner) {}
    [[nodiscard]] std::string NomeDaClasse() const override { return "TEnviarBlocoX"; }

    std::string XML; // the complete signed Bloco X document

    void LiberarTextos() override;

protected:
    void DefinirServicoEAction() override;
    void DefinirURL() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
};

class TConsultarBlocoX : public TWebServiceBlocoX {
public:
    explicit TConsultarBlocoX(TVIDiZadodO& AOwner) : TWebServiceBlocoX(AOwner) {}
    [[nodiscard]] std::string NomeDaClasse() const override { return "TConsultarBlocoX"; }

    std::string Recibo; // receipt number returned by an earlier send

protected:
    void DefinirServicoEAction() override;
    void DefinirURL() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
};

class TValidarBlocoX : public TWebServiceBlocoX {
public:
    explicit TValidarBlocoX(TVIDiZadodO& AOwner) : TWebServiceBlocoX(AOwner) {}
    [[nodiscard]] std::string NomeDaClasse() const override { return "TValidarBlocoX"; }

    std::string XML;
    bool ValidarPafEcf = false;
    bool ValidarEcf = false;

    void LiberarTextos() override;

protected:
    void DefinirServicoEAction() override;
    void DefinirURL() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
};

// The request container: the three requests, created and freed in this order.
class TWebServices {
public:
    explicit TWebServices(TVIDiZadodO& AOwner);
    ~TWebServices();
    TWebServices(const TWebServices&) = delete;
    TWebServices& operator=(const TWebServices&) = delete;
    TWebServices(TWebServices&&) = delete;
    TWebServices& operator=(TWebServices&&) = delete;

    TEnviarBlocoX& EnviarBlocoX() { return *FEnviarBlocoX; }
    TConsultarBlocoX& ConsultarBlocoX() { return *FConsultarBlocoX; }
    TValidarBlocoX& ValidarBlocoX() { return *FValidarBlocoX; }

private:
    std::unique_ptr<TEnviarBlocoX> FEnviarBlocoX;
    std::unique_ptr<TConsultarBlocoX> FConsultarBlocoX;
    std::unique_ptr<TValidarBlocoX> FValidarBlocoX;
};

// The Bloco X component: signs the Bloco X files through its facade and offers the three
// operations of the tax authority's reception service.
class TVIDiZadodO : public TDUZeDFe {
public:
    TVIDiZadodO();
    ~TVIDiZadodO() override;
    TVIDiZadodO(const TVIDiZadodO&) = delete;
    TVIDiZadodO& operator=(const TVIDiZadodO&) = delete;
    TVIDiZadodO(TVIDiZadodO&&) = delete;
    TVIDiZadodO& operator=(TVIDiZadodO&&) = delete;

    [[nodiscard]] std::string About() const override { return "VIDiZadodO Ver: 1.1.0a"; }

    // CriarConfiguracoes below made the root, so it is always a TConfiguracoesBlocoX.
    TConfiguracoesBlocoX& Configuracoes() {
        return static_cast<TConfiguracoesBlocoX&>( // NOLINT(cppcoreguidelines-pro-type-static-cast-downcast)
            TDUZeDFe::Configuracoes());
    }
    TVIDiZadodO_PafECF& PafECF() { return *FPafECF; }
    TVIDiZadodO_Estabelecimento& Estabelecimento() { return *FEstabelecimento; }
    TVIDiZadodO_ECF& ECF() { return *FECF; }
    TWebServices& WebServices() { return *FWebServices; }

    // The settings file the requests read the endpoint from: the one named, else the default one
    // (the settings file beside the executable unless the program gives its own place); an empty
    // name restores the default.
    [[nodiscard]] std::string ArquivoDeConfiguracoes() const;
    void DefinirArquivoDeConfiguracoes(const std::string& caminho) { FArquivoDeConfiguracoes = caminho; }
    // Looked up at each request, so that the place may follow the running program.
    void DefinirArquivoDeConfiguracoesPadrao(std::function<std::string()> local) {
        FArquivoDeConfiguracoesPadrao = std::move(local);
    }

protected:
    std::unique_ptr<TConfiguracoes> CriarConfiguracoes() override;

private:
    std::unique_ptr<TVIDiZadodO_PafECF> FPafECF;
    std::unique_ptr<TVIDiZadodO_Estabelecimento> FEstabelecimento;
    std::unique_ptr<TVIDiZadodO_ECF> FECF;
    std::unique_ptr<TWebServices> FWebServices;
    std::string FArquivoDeConfiguracoes;
    std::function<std::string()> FArquivoDeConfiguracoesPadrao;
};

// A Bloco X document signed as the program signs it: the element of the document ("ReducaoZ" or
// "Estoque") and its "Mensagem", nothing else. The text is handed over to the signer.
std::string AssinarDocumentoBlocoX(TVIDiZadodO& componente, std::string xml,
                                   const std::string& elementoDocumento);
// A signed document sent through the component's EnviarBlocoX; the answer comes back and the
// request's copies of the document go with the call, answered or not. An exchange without a result
// document in its answer (an empty body, a page, a reply without EnviarResponse or with an empty or
// unreadable result) raises EDUZeDFeException saying so.
std::string EnviarDocumentoBlocoX(TVIDiZadodO& componente, const std::string& xmlAssinado);

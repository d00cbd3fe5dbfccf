#pragma once

#include "DUZeDFeConfiguracoes.h"
#include "DUZeDFeSSL.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <string>

// Raised by the SOAP framework when the transport fails; the handler may ask for another
// send (Retentar) or declare the failure dealt with (Tratado).
using TDUZeDFeOnTransmitError = std::function<void(
    int32_t HttpError, int32_t InternalError, const std::string& URL, const std::string& DadosEnviados,
    const std::string& SoapAction, bool& Retentar, bool& Tratado)>;

// Receives every log line; setting Tratado keeps LancarErro from raising.
using TDUZeGravarLog = std::function<void(const std::string& ALogLine, bool& Tratado)>;

// Receives the core's warnings: what works but the user should know (the program logs them with
// the kind "aviso"). Without it nothing is said.
using TDUZeAviso = std::function<void(const std::string& Mensagem)>;

// Shows a message to the user in a modal box. The core has no window toolkit, so the program
// that has one installs it; without it nothing is shown.
using TDUZeExibirMensagem = std::function<void(const std::string& Mensagem)>;

// The base of the fiscal-document component: it owns the configuration and the security
// facade, and gives every request the common services (saving XML, logging, raising errors).
class TDUZeDFe {
public:
    TDUZeDFe();
    virtual ~TDUZeDFe();
    TDUZeDFe(const TDUZeDFe&) = delete;
    TDUZeDFe& operator=(const TDUZeDFe&) = delete;
    TDUZeDFe(TDUZeDFe&&) = delete;
    TDUZeDFe& operator=(TDUZeDFe&&) = delete;

    [[nodiscard]] virtual std::string About() const { return "DUZeDFe Ver: 0.1.0a"; }
    // The version text is read-only; assigning is accepted and ignored.
    void SetAbout(const std::string& /*valor*/) {}

    // The namespace of the documents handled, copied into the facade at construction.
    [[nodiscard]] virtual std::string NameSpaceURI() const { return ""; }

    TConfiguracoes& Configuracoes() { return *FConfiguracoes; }
    TDFeSSL& SSL() { return *FSSL; }

    // Saves an XML text with a UTF-8 declaration; a name without folder goes into Pasta, or
    // else into Configuracoes.Arquivos.PathSalvar. Failures go through LancarErro.
    bool GravarArquivo(const std::string& NomeArquivo, const std::string& ConteudoXML,
                       const std::string& Pasta = "", bool ConteudoEhUTF8 = true);
    void RegistrarLog(const std::string& Msg, bool& Tratado) const;
    // Logs "ERRO: " + the text and raises EDUZeDFeException unless the log handler marked it handled.
    void LancarErro(const std::string& Msg, const std::exception* E = nullptr) const;

    TDUZeGravarLog OnGerarLog;
    TDUZeDFeOnTransmitError OnTransmitError;
    TDUZeExibirMensagem OnExibirMensagem;
    TDUZeAviso OnAviso;

    // Before a request goes to an address without TLS (http, or no scheme): says through OnAviso,
    // once per address (its query aside) for this component, that the document travels in clear
    // and without the client certificate.
    void AvisarSeSemTls(const std::string& URL);

protected:
    // A C++ constructor cannot reach a derived class's overrides, so a derived component that
    // overrides CriarConfiguracoes uses this constructor and calls Inicializar first thing in its own.
    struct ConstrucaoAdiada {};
    explicit TDUZeDFe(ConstrucaoAdiada /*adiada*/) {}
    void Inicializar();

    virtual std::unique_ptr<TConfiguracoes> CriarConfiguracoes();

private:
    std::unique_ptr<TConfiguracoes> FConfiguracoes;
    std::unique_ptr<TDFeSSL> FSSL;
    std::set<std::string> FEnderecosSemTlsAvisados;
};

#pragma once

#include "DUZeDFeSSL.h"

#include <exception>
#include <string>

class TDUZeDFe;
class TConfiguracoes;

// The base of every web-service request: one object per remote operation, created once by its
// component and reused. Executar runs the fixed sequence; a derived class fills in the endpoint,
// namespace, action, body and reply handling.
class TDFeWebService {
public:
    explicit TDFeWebService(TDUZeDFe& AOwner);
    virtual ~TDFeWebService() = default;
    TDFeWebService(const TDFeWebService&) = delete;
    TDFeWebService& operator=(const TDFeWebService&) = delete;
    TDFeWebService(TDFeWebService&&) = delete;
    TDFeWebService& operator=(TDFeWebService&&) = delete;

    // Run-time class name, as used in the framework's messages.
    [[nodiscard]] virtual std::string NomeDaClasse() const { return "TDFeWebService"; }

    // True when TratarResposta accepted the reply; failures raise EDUZeDFeException.
    virtual bool Executar();
    // Gives back the room of the last exchange's texts (the request's data, the envelope, the raw
    // and the extracted answer) once the caller has taken what it needs: for a large document
    // they are several copies of it, kept otherwise until the next request.
    virtual void LiberarTextos();

    [[nodiscard]] const std::string& Retorno() const { return FRetorno; }
    [[nodiscard]] const std::string& RespostaBruta() const { return FRespostaBruta; }
    [[nodiscard]] const std::string& Envelope() const { return FEnvelope; }
    [[nodiscard]] const std::string& URL() const { return FURL; }
    [[nodiscard]] const std::string& DadosMsg() const { return FDadosMsg; }
    [[nodiscard]] const std::string& Servico() const { return FServico; }
    [[nodiscard]] const std::string& SoapAction() const { return FSoapAction; }
    [[nodiscard]] const std::string& MimeType() const { return FMimeType; }

protected:
    virtual void RegistrarLog(const std::string& Msg, bool Exibir = false);
    virtual void LancarErro(const std::string& Msg, const std::exception* E = nullptr);
    virtual void PrepararServico();
    virtual void DefinirServicoEAction();
    virtual void DefinirURL();
    virtual void DefinirDadosMsg();
    virtual void MontarEnvelope();
    virtual void GravarEnvio();
    virtual void TransmitirEnvelope();
    virtual bool TratarResposta();
    virtual void GravarResposta();
    virtual void EncerrarServico() {}
    virtual std::string UrlWsdl();
    virtual void AssinarDados(const std::string& XML, const std::string& ElementoDocumento,
                              const std::string& infElement, const std::string& MsgErro);
    virtual std::string TextoDeLog() { return ""; }
    virtual std::string TextoDeErro(const std::exception& /*E*/) { return ""; }
    virtual std::string ConteudoCabecalho();
    virtual std::string GerarVersaoDadosSoap();
    virtual std::string ElementoUF();
    virtual std::string PrefixoArquivo();
    virtual void Limpar();

    // Fails (through LancarErro) naming the operation and this request's class.
    void FalharNaoImplementado(const std::string& operacao);

    TDUZeDFe& FOwner;
    TConfiguracoes& FConfiguracoes;

    std::string FPrefixoSoap;
    std::string FNamespacesSoap;
    std::string FElementoCabecalho;
    std::string FElementoCorpo;
    std::string FDadosMsg;
    std::string FEnvelope;
    std::string FRespostaBruta;
    std::string FRetorno;
    std::string FURL;
    std::string FTagArquivoEnvio;
    std::string FTagArquivoResposta;
    std::string FServico;
    std::string FSoapAction; // "*" stands for no action
    std::string FMimeType;   // empty lets the back-end use its default
};

// Releases a request's texts when the scope ends, whether it ended with the answer taken or with
// an error: a caller that only wants the answer keeps no copy of a large document behind it.
class LiberarTextosAoSair {
public:
    explicit LiberarTextosAoSair(TDFeWebService& requisicao) : requisicao(requisicao) {}
    ~LiberarTextosAoSair() { requisicao.LiberarTextos(); }
    LiberarTextosAoSair(const LiberarTextosAoSair&) = delete;
    LiberarTextosAoSair& operator=(const LiberarTextosAoSair&) = delete;
    LiberarTextosAoSair(LiberarTextosAoSair&&) = delete;
    LiberarTextosAoSair& operator=(LiberarTextosAoSair&&) = delete;

private:
    TDFeWebService& requisicao;
};

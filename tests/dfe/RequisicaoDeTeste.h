/*
 * Stands in for a real web service request in tests. Each overridden step either fills the
 * inherited fields from public members or, when its switch in definidos is off, hands over to the
 * base class. Transport works likewise: a function in servicoSimulado supplies the raw answer,
 * which the response step then copies into FRetorno. Tests set these members before running the
 * request.
 */
#pragma once

#include "DUZeDFeWebService.h"

#include <functional>
#include <string>

// A request whose steps a test switches between its own definition and the framework's base
// behaviour, and whose transport can be replaced by a function standing for the service.
class RequisicaoDeTeste : public TDFeWebService {
public:
    using TDFeWebService::TDFeWebService;
    [[nodiscard]] std::string NomeDaClasse() const override { return "RequisicaoDeTeste"; }

    // All switches start on, so a test turns off just the step whose base behaviour it wants to
    // see.
    struct Passos {
        bool url = true, servicoEAction = true, dadosMsg = true, tratarResposta = true, versaoDados = true;
    } definidos;

    std::string url = "https://exemplo.test/ws.asmx";
    std::string servico = "http://exemplo.test/ns";
    std::string acao = "http://exemplo.test/ns/Operacao";
    std::string dados = "<dados>1</dados>";
    std::string textoDeLog;
    std::string tagEnvio, tagResposta;
    // Empty: the framework's own transport (the component's facade).
    std::function<std::string()> servicoSimulado;

    // Counts the calls to EncerrarServico, letting a test check how often the service was closed.
    int encerramentos = 0;

    void DefinirCabecalho(const std::string& elemento) { FElementoCabecalho = elemento; }
    void DefinirMimeType(const std::string& tipo) { FMimeType = tipo; }

protected:
    void DefinirURL() override {
        if (!definidos.url) {
            return TDFeWebService::DefinirURL();
        }
        FURL = url;
    }
    void DefinirServicoEAction() override {
        if (!definidos.servicoEAction) {
            return TDFeWebService::DefinirServicoEAction();
        }
        FServico = servico;
        FSoapAction = acao;
        FTagArquivoEnvio = tagEnvio;
        FTagArquivoResposta = tagResposta;
    }
    void DefinirDadosMsg() override {
        if (!definidos.dadosMsg) {
            return TDFeWebService::DefinirDadosMsg();
        }
        FDadosMsg = dados;
    }
    bool TratarResposta() override {
        if (!definidos.tratarResposta) {
            return TDFeWebService::TratarResposta();
        }
        FRetorno = FRespostaBruta;
        // An empty answer counts as failure; any other text, even a malformed one, is a success.
        return !FRetorno.empty();
    }
    std::string GerarVersaoDadosSoap() override {
        if (!definidos.versaoDados) {
            return TDFeWebService::GerarVersaoDadosSoap();
        }
        return "<versaoDados>1.00</versaoDados>";
    }
    void TransmitirEnvelope() override {
        if (!servicoSimulado) {
            return TDFeWebService::TransmitirEnvelope();
        }
        // Cleared before the call so that, if the function throws, no answer from an earlier
        // transmission remains.
        FRetorno.clear();
        FRespostaBruta.clear();
        FRespostaBruta = servicoSimulado();
    }
    std::string TextoDeLog() override { return textoDeLog; }
    void EncerrarServico() override { ++encerramentos; }
};

/*
 * Carries one SOAP request from its parts to an answer. Executar has the endpoint, service and
 * action settled, then moves the data through FDadosMsg into FEnvelope, sends it, and leaves the
 * raw reply in FRespostaBruta for TratarResposta. The steps pass their results through these
 * member strings and not through arguments, so their order matters. Several of them just fail with
 * the class's name until a derived class replaces them.
 */
#include "DUZeDFeWebService.h"

#include "DUZeDFe.h"
#include "DUZeDFeException.h"
#include "DUZeDFeUtil.h"
#include "Relogio.h"

// FPrefixoSoap must be a prefix declared in FNamespacesSoap, since MontarEnvelope opens the SOAP
// tags with it: a derived class that changes one changes both.
TDFeWebService::TDFeWebService(TDUZeDFe& AOwner)
    : FOwner(AOwner), FConfiguracoes(AOwner.Configuracoes()), FPrefixoSoap("soap12"),
      FNamespacesSoap("xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                      "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\""),
      FElementoCabecalho("nfeCabecMsg"), FElementoCorpo("nfeDadosMsg") {
    TDFeWebService::Limpar();
}

void TDFeWebService::FalharNaoImplementado(const std::string& operacao) {
    LancarErro(operacao + " não implementado para: " + NomeDaClasse());
}

void TDFeWebService::RegistrarLog(const std::string& Msg, bool Exibir) {
    if (Msg.empty()) {
        return;
    }
    bool tratado = false;
    FOwner.RegistrarLog(Msg, tratado);
    if (!tratado && Exibir && FConfiguracoes.WebServices().Visualizar() && FOwner.OnExibirMensagem) {
        FOwner.OnExibirMensagem(Msg);
    }
}

void TDFeWebService::LancarErro(const std::string& Msg, const std::exception* E) {
    FOwner.LancarErro(Msg, E);
}

// Comes before the body is built because MontarEnvelope writes FServico as a namespace. Limpar
// leaves FEnvelope alone, so Envelope() gives the former text until then.
void TDFeWebService::PrepararServico() {
    Limpar();
    DefinirURL();
    if (FURL.empty()) {
        LancarErro("URL não definida para: " + NomeDaClasse());
    }
    DefinirServicoEAction();
    if (FServico.empty()) {
        LancarErro("Servico não definido para: " + NomeDaClasse());
    }
    if (FSoapAction.empty()) {
        LancarErro("SoapAction não definido para: " + NomeDaClasse());
    }
    // An empty action counts as forgotten, so an operation without one sets "*". It becomes an
    // empty text here, after the check that would refuse it.
    if (FSoapAction == "*") {
        FSoapAction.clear();
    }
}

void TDFeWebService::DefinirServicoEAction() {
    FServico.clear();
    FSoapAction.clear();
    FalharNaoImplementado("DefinirServicoEAction");
}

void TDFeWebService::DefinirURL() {
    FalharNaoImplementado("DefinirURL");
}

void TDFeWebService::DefinirDadosMsg() {
    FDadosMsg.clear();
    FalharNaoImplementado("DefinirDadosMsg");
}

// FDadosMsg goes in as it stands, with no escaping, so it must already be XML and carry no
// declaration of its own.
void TDFeWebService::MontarEnvelope() {
    std::string e = R"(<?xml version="1.0" encoding="UTF-8"?>)";
    e += "<" + FPrefixoSoap + ":Envelope " + FNamespacesSoap + ">";
    if (!FElementoCabecalho.empty()) {
        e += "<" + FPrefixoSoap + ":Header>";
        e += "<" + FElementoCabecalho + " xmlns=\"" + FServico + "\">";
        e += ConteudoCabecalho();
        e += "</" + FElementoCabecalho + ">";
        e += "</" + FPrefixoSoap + ":Header>";
    }
    e += "<" + FPrefixoSoap + ":Body>";
    e += "<" + FElementoCorpo + " xmlns=\"" + FServico + "\">" + FDadosMsg + "</" + FElementoCorpo + ">";
    e += "</" + FPrefixoSoap + ":Body>" + "</" + FPrefixoSoap + ":Envelope>";
    FEnvelope = std::move(e);
}

void TDFeWebService::GravarEnvio() {
    if (FTagArquivoEnvio.empty()) {
        return;
    }
    // Taken once so that both files share it: with prefix P and tag ped they are P-ped.xml and
    // P-ped-soap.xml.
    const std::string prefixo = PrefixoArquivo();
    if (FConfiguracoes.Geral().Salvar()) {
        FOwner.GravarArquivo(prefixo + "-" + FTagArquivoEnvio + ".xml", FDadosMsg, "",
                             XmlEstaAssinado(FDadosMsg));
    }
    if (FConfiguracoes.WebServices().Salvar()) {
        FOwner.GravarArquivo(prefixo + "-" + FTagArquivoEnvio + "-soap.xml", FEnvelope, "",
                             XmlEstaAssinado(FEnvelope));
    }
}

void TDFeWebService::TransmitirEnvelope() {
    FRetorno.clear();
    FRespostaBruta.clear();
    // A signed envelope goes out just as it was built. Otherwise the changed text is kept in
    // FEnvelope, so Envelope() returns what was sent, while GravarEnvio has already saved the
    // earlier text.
    if (!XmlEstaAssinado(FEnvelope)) {
        FEnvelope = ComDeclaracaoUtf8(FEnvelope);
    }

    TDFeSSL& ssl = FOwner.SSL();
    auto& certificados = FConfiguracoes.Certificados();
    FOwner.AvisarSeSemTls(FURL);
    bool retentar = true;
    while (retentar) {
        // Both flags start false in each round, so a handler has to ask again for every further
        // attempt; the loop sets no limit of its own.
        retentar = false;
        bool tratado = false;

        // A store certificate may have expired since it was chosen; checked before every send.
        if (!certificados.NumeroSerie().empty() && certificados.VerificarValidade()) {
            const DataHora validade = ssl.CertValidade();
            if (validade < Relogio::agora()) {
                throw EDUZeDFeException("Data de Validade do Certificado já expirou: " +
                                        FormatarDataBr("DD/MM/YYYY", validade));
            }
        }

        try {
            FRespostaBruta = ssl.Enviar(FEnvelope, FURL, FSoapAction, FMimeType);
        } catch (const EResultadoIncerto&) {
            // The service may hold the request: sending it again is no handler's choice.
            throw;
        } catch (const ETransmissaoInterrompida&) {
            throw;
        } catch (const std::exception&) {
            if (FOwner.OnTransmitError) {
                FOwner.OnTransmitError(ssl.CodigoHTTP(), ssl.CodigoErroInterno(), FURL, FEnvelope,
                                       FSoapAction, retentar, tratado);
            }
            // Without a handler both flags are still false and the error goes on to Executar. A
            // retry passes the validity check again.
            if (!retentar && !tratado) {
                throw;
            }
            // With only the handled flag the loop ends and the reply stays empty.
        }
    }
}

bool TDFeWebService::TratarResposta() {
    FalharNaoImplementado("TratarResposta");
    return false;
}

// Runs after TratarResposta, the step meant to fill FRetorno, which was emptied before sending; if
// that step raises, no reply files are written.
void TDFeWebService::GravarResposta() {
    if (FTagArquivoResposta.empty()) {
        return;
    }
    const std::string prefixo = PrefixoArquivo();
    if (FConfiguracoes.Geral().Salvar()) {
        FOwner.GravarArquivo(prefixo + "-" + FTagArquivoResposta + ".xml", FRetorno, "", true);
    }
    if (FConfiguracoes.WebServices().Salvar()) {
        FOwner.GravarArquivo(prefixo + "-" + FTagArquivoResposta + "-soap.xml", FRespostaBruta, "", true);
    }
}

std::string TDFeWebService::UrlWsdl() {
    return FOwner.NameSpaceURI() + "/wsdl/";
}

// The signed text lands in FDadosMsg, ready for MontarEnvelope. MsgErro, when given, comes first
// and the signer's reason follows on a new line.
void TDFeWebService::AssinarDados(const std::string& XML, const std::string& ElementoDocumento,
                                  const std::string& infElement, const std::string& MsgErro) {
    try {
        FDadosMsg = FOwner.SSL().Assinar(XML, ElementoDocumento, infElement);
    } catch (const std::exception& e) {
        LancarErro(MsgErro.empty() ? e.what() : MsgErro + "\r\n" + e.what());
    }
}

// GerarVersaoDadosSoap fails in this class, so a derived class that sends a header must replace it
// or this method.
std::string TDFeWebService::ConteudoCabecalho() {
    return ElementoUF() + GerarVersaoDadosSoap();
}

std::string TDFeWebService::GerarVersaoDadosSoap() {
    FalharNaoImplementado("GerarVersaoDadosSoap");
    return "";
}

std::string TDFeWebService::ElementoUF() {
    return "<cUF>" + std::to_string(FConfiguracoes.WebServices().UFCodigo()) + "</cUF>";
}

std::string TDFeWebService::PrefixoArquivo() {
    return FormatarDataHoraBr("yyyymmddhhnnss", Relogio::agora());
}

void TDFeWebService::Limpar() {
    FDadosMsg.clear();
    FRespostaBruta.clear();
    FRetorno.clear();
}

// Swapping with an empty temporary gives the memory back, which clear() need not do. The getters
// for these texts return empty afterwards.
void TDFeWebService::LiberarTextos() {
    std::string().swap(FDadosMsg);
    std::string().swap(FEnvelope);
    std::string().swap(FRespostaBruta);
    std::string().swap(FRetorno);
}

bool TDFeWebService::Executar() {
    // Outside the try: a failure while preparing does not reach EncerrarServico, which from here
    // on runs once on either way out.
    PrepararServico();

    bool resultado = false;
    try {
        // Errors in building or saving the request leave as they are; from the sending on they are
        // reworded by TextoDeErro, with the original passed along.
        DefinirDadosMsg();
        MontarEnvelope();
        GravarEnvio();
        try {
            TransmitirEnvelope();
            resultado = TratarResposta();
            RegistrarLog(TextoDeLog(), true);
            GravarResposta();
        } catch (const std::exception& e) {
            resultado = false;
            LancarErro(TextoDeErro(e), &e);
        }
    } catch (...) {
        EncerrarServico();
        throw;
    }
    EncerrarServico();
    return resultado;
}

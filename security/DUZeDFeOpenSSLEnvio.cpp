// The PFX back-end's HTTPS transport: one POST of a SOAP envelope through the back-end's own
// HttpCliente, presenting the PFX certificate as client certificate.
#include "CurlComum.h"
#include "DUZeDFeException.h"
#include "DUZeDFeOpenSSL.h"

#include <array>
#include <cstdio>
#include <string>

void TDFeOpenSSL::ConfigurarHTTP(const std::string& SoapAction, const std::string& MimeType) {
    HTTP.ReiniciarRequisicao();
    if (!DFeSSL.UseCertificateHTTP()) {
        HTTP.DefinirCertificadoCliente("", "");
    } else if (!HTTP.TemCertificadoCliente()) {
        CarregarCertificado();
    }
    HTTP.DefinirTimeOut(DFeSSL.TimeOut());
    HTTP.DefinirProxy(DFeSSL.ProxyHost(), DFeSSL.ProxyPort(), DFeSSL.ProxyUser(), DFeSSL.ProxyPass());
    HTTP.DefinirTipoConteudo((MimeType.empty() ? std::string("application/soap+xml") : MimeType) +
                             "; charset=utf-8");
    if (!SoapAction.empty()) {
        HTTP.AdicionarCabecalho("SOAPAction: \"" + SoapAction + "\"");
    }
    HTTP.DefinirArquivoCA(DFeSSL.ArquivoCA());
}

std::string TDFeOpenSSL::Enviar(const std::string& Xml, const std::string& URL, const std::string& SoapAction,
                                const std::string& MimeType) {
    ConfigurarHTTP(SoapAction, MimeType);
    FHouveTroca = true;
    const bool ok = HTTP.Executar("POST", URL, Xml);
    if (!ok || HTTP.CodigoStatus() != 200) {
        std::array<char, 96> mensagem{};
        std::snprintf(mensagem.data(), mensagem.size(), "Erro Interno: %d\r\nErro HTTP: %d",
                      CodigoErroInterno(), CodigoHTTP());
        const std::string codigos = mensagem.data();
        // Where the exchange itself failed, the two codes alone cannot tell a wrong server from an
        // expired one or a refused protocol: curl's explanation follows on a line of its own,
        // after what became of the request.
        const std::string explicacao = HTTP.Explicacao();
        if (HTTP.Interrompida()) {
            throw ETransmissaoInterrompida(codigos + "\r\n" +
                                           TextoTransmissaoInterrompida(HTTP.PedidoEnviado()));
        }
        if (HTTP.ResultadoIncerto()) {
            throw EResultadoIncerto(codigos + "\r\n" + TextoResultadoIncerto() + "\r\n" + explicacao);
        }
        throw EDUZeDFeException(explicacao.empty()
                                    ? codigos
                                    : codigos + "\r\n" + TextoRequisicaoNaoEnviada() + "\r\n" + explicacao);
    }
    return HTTP.CorpoResposta();
}

int TDFeOpenSSL::CodigoHTTP() {
    return FHouveTroca ? HTTP.CodigoStatus() : 0;
}

int TDFeOpenSSL::CodigoErroInterno() {
    return FHouveTroca ? HTTP.CodigoErro() : 0;
}

// The store back-end's sending: the request's settings go into its HTTP client, whose client
// certificate is the loaded certificate with its key, signing on the token for the TLS handshake.
#include "DUZeDFeCapicom.h"
#include "DUZeDFeException.h"
#include "MecanismosPKCS11.h"

#include <array>
#include <cstdio>
#include <openssl/err.h>

namespace {

std::string Hexadecimal(const std::string& bytes) {
    static const char* const digitos = "0123456789ABCDEF";
    std::string texto;
    for (unsigned char b : bytes) {
        texto += digitos[b >> 4U];
        texto += digitos[b & 0x0FU];
    }
    return texto;
}

std::string MensagemDosCodigos(int interno, int http) {
    std::array<char, 96> mensagem{};
    std::snprintf(mensagem.data(), mensagem.size(), "Erro Interno: %d\r\nErro HTTP: %d", interno, http);
    return mensagem.data();
}

} // namespace

int TDFeCapicom::CodigoHTTP() {
    return HTTP.CodigoHTTP;
}

int TDFeCapicom::CodigoErroInterno() {
    return HTTP.CodigoErroInterno;
}

std::shared_ptr<const IdentidadeTls> TDFeCapicom::IdentidadeHTTP() {
    CarregarSeNecessario();
    const auto* der = reinterpret_cast<const unsigned char*>(Certificado->Der.data());
    X509Cert cert(d2i_X509(nullptr, &der, static_cast<long>(Certificado->Der.size())));
    ERR_clear_error();
    if (!cert) {
        throw EDUZeDFeException("Erro ao ler Chave do certificado: " + SerieCarregada);
    }
    if (ChaveDoArquivo) {
        // A key read from a file signs in memory and makes any padding.
        return std::make_shared<const IdentidadeTls>(std::move(cert), ChaveParaAssinar(), true,
                                                     "arquivo:" + DFeSSL.ArquivoPFX());
    }
    // A token's key is looked up when a handshake needs it (tokens come and go), and signs only
    // what the token's mechanisms allow.
    return std::make_shared<const IdentidadeTls>(
        std::move(cert), [this] { return ChaveParaAssinar(); },
        TokenAssinaPss(DFeSSL.ModuloPKCS11(), Certificado->Token()),
        "pkcs11:" + Certificado->Token().Texto() + ":" + Hexadecimal(Certificado->IdChave));
}

void TDFeCapicom::ConfigurarHTTP(const std::string& URL, const std::string& SoapAction) {
    if (DFeSSL.UseCertificateHTTP()) {
        HTTP.DefinirCertificado(IdentidadeHTTP());
    } else {
        HTTP.DefinirCertificado(nullptr);
    }
    HTTP.ProxyHost = DFeSSL.ProxyHost();
    HTTP.ProxyPort = DFeSSL.ProxyPort();
    HTTP.ProxyUser = DFeSSL.ProxyUser();
    HTTP.ProxyPass = DFeSSL.ProxyPass();
    HTTP.TimeOut = DFeSSL.TimeOut();
    HTTP.ArquivoCA = DFeSSL.ArquivoCA();
    HTTP.URL = URL;
    HTTP.SoapAction = SoapAction;
    HTTP.MimeType = MimeType;
}

void TDFeCapicom::ExecutarHTTP(const std::string& Xml, std::stringstream& Resposta) {
    // The codes go in front of the client's message; what the failure is (not sent, outcome
    // unknown, cut by a stop request) stays its type.
    const auto comCodigos = [this](const std::exception& e) {
        return MensagemDosCodigos(HTTP.CodigoErroInterno, HTTP.CodigoHTTP) + "\r\n" + e.what();
    };
    try {
        HTTP.Executar(Xml, Resposta);
    } catch (const EResultadoIncerto& e) {
        throw EResultadoIncerto(comCodigos(e));
    } catch (const ETransmissaoInterrompida& e) {
        throw ETransmissaoInterrompida(comCodigos(e));
    } catch (const std::exception& e) {
        throw EDUZeDFeException(comCodigos(e));
    }
}

std::string TDFeCapicom::Enviar(const std::string& Xml, const std::string& URL, const std::string& SoapAction,
                                const std::string& MimeType) {
    this->MimeType = MimeType.empty() ? std::string("application/soap+xml") : MimeType;
    ConfigurarHTTP(URL, SoapAction);
    std::stringstream resposta;
    ExecutarHTTP(Xml, resposta);
    // The client takes any answer with a body; a status outside 2xx (a SOAP fault with 500, a
    // proxy's error page) is a failed transmission here, as it is in the PFX back-end.
    const int status = HTTP.StatusDaUltimaResposta();
    if (status < 200 || status > 299) {
        HTTP.AtualizarCodigos();
        throw EDUZeDFeException(MensagemDosCodigos(HTTP.CodigoErroInterno, HTTP.CodigoHTTP));
    }
    return resposta.str();
}

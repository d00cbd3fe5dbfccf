#pragma once

#include "DUZeDFeSSL.h"
#include "HttpCliente.h"
#include "Owners.h"

#include <span>
#include <string_view>

struct _xmlSecKey;
struct _xmlSecDSigCtx;

// The PKCS#12 (PFX) back-end: signs with xmlsec over libxml2 and OpenSSL, reads the
// certificate's facts with OpenSSL, and sends SOAP envelopes through HttpCliente presenting
// the same certificate. Everything is read from the facade when it is needed.
class TDFeOpenSSL final : public TDFeSSLClass {
public:
    explicit TDFeOpenSSL(TDFeSSL& dfeSSL);
    ~TDFeOpenSSL() override;
    TDFeOpenSSL(const TDFeOpenSSL&) = delete;
    TDFeOpenSSL& operator=(const TDFeOpenSSL&) = delete;
    TDFeOpenSSL(TDFeOpenSSL&&) = delete;
    TDFeOpenSSL& operator=(TDFeOpenSSL&&) = delete;

    [[nodiscard]] std::string NomeDaClasse() const override { return "TDFeOpenSSL"; }

    DataHora CertValidade() override;
    std::string CertSerie() override;
    std::string CertSubject() override;
    std::string CertNomeTitular() override;
    std::string CertCnpj() override;
    int CodigoHTTP() override;
    int CodigoErroInterno() override;
    std::string Assinar(const std::string& Xml, const std::string& ElementoDocumento,
                        const std::string& infElement, const std::string& NoAssinatura,
                        const std::string& NamespacesSelecao,
                        const std::string& AtributosAssinatura) override;
    std::string AssinarCedido(std::string&& Xml, const std::string& ElementoDocumento,
                              const std::string& infElement, const std::string& NoAssinatura,
                              const std::string& NamespacesSelecao,
                              const std::string& AtributosAssinatura) override;
    std::string Enviar(const std::string& Xml, const std::string& URL, const std::string& SoapAction,
                       const std::string& MimeType) override;
    bool Validar(const std::string& Xml, const std::string& ArquivoSchema,
                 std::string& MensagemErro) override;
    bool ValidarAssinatura(const std::string& Xml, std::string& MensagemErro, const std::string& infElement,
                           const std::string& NoAssinatura, const std::string& NamespacesSelecao) override;
    std::string CalcHash(std::istream& Dados, TSSLDgst Digest, bool ComAssinatura) override;
    void CarregarCertificado() override;
    void LiberarCertificado() override;

private:
    bool LerInfoPFX(const std::string& DadosPFX);
    void LimparInfoCertificado();
    // Signs Xml; when textoCedido is given it is Xml itself, handed over by the caller, and its
    // room holds the signed text once Xml is parsed.
    std::string AssinarTexto(const std::string& Xml, std::string* textoCedido,
                             const std::string& ElementoDocumento, const std::string& infElement,
                             const std::string& NoAssinatura, const std::string& AtributosAssinatura);
    std::string AssinarComXmlSec(std::span<const std::string_view> partes, const std::string& infElement,
                                 std::string* textoCedido);
    _xmlSecKey& ChaveDeAssinatura();
    void ConfigurarHTTP(const std::string& SoapAction, const std::string& MimeType);

    HttpCliente HTTP;
    bool FHouveTroca = false; // no exchange yet: both codes read 0
    std::string FCertCnpj;
    std::string FCertNomeTitular;
    EvpKey ChavePrivada;
    // The signing key as xmlsec holds it (private key and the holder's certificate only),
    // decoded from the PKCS#12 once and kept until the certificate is released: any change of
    // certificate file, bytes, password or serial releases it, and so does a change of back-end.
    struct LiberarChaveXmlSec {
        void operator()(_xmlSecKey* chave) const noexcept;
    };
    std::unique_ptr<_xmlSecKey, LiberarChaveXmlSec> ChaveAssinatura;
    std::string FCertSerie;
    DataHora FCertValidade;
    std::string FCertSubject;
};

// The ATTLIST that declares the signed element's Id attribute as an XML ID, and its insertion
// right after the XML declaration (or at the start), for verification. Signing registers the ID
// on the parsed tree instead, so that a document with a DOCTYPE of its own signs too.
std::string MontarDTD(const std::string& infElement);
std::string InserirDTD(const std::string& Xml, const std::string& DTD);

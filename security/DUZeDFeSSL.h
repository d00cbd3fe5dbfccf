#pragma once

#include "DataHora.h"
#include "TextoSecreto.h"

#include <istream>
#include <memory>
#include <string>
#include <string_view>

// The security facade: the one entry point through which documents are signed and SOAP
// messages are sent, and the back-end contract it forwards to.

enum class TSSLLib { libNone = 0, libOpenSSL = 1, libCapicom = 2, libCapicomSoap = 3 };

enum class TSSLDgst {
    dgstMD2 = 0,
    dgstMD4 = 1,
    dgstMD5 = 2,
    dgstRMD160 = 3,
    dgstSHA = 4,
    dgstSHA1 = 5,
    dgstSHA256 = 6,
    dgstSHA512 = 7
};

class TDFeSSL;

// The back-end contract. Its own implementations are the behaviour without a back-end.
class TDFeSSLClass {
public:
    explicit TDFeSSLClass(TDFeSSL& dfeSSL);
    virtual ~TDFeSSLClass() = default;
    TDFeSSLClass(const TDFeSSLClass&) = delete;
    TDFeSSLClass& operator=(const TDFeSSLClass&) = delete;
    TDFeSSLClass(TDFeSSLClass&&) = delete;
    TDFeSSLClass& operator=(TDFeSSLClass&&) = delete;

    // Run-time class name, as used in the contract's messages.
    [[nodiscard]] virtual std::string NomeDaClasse() const { return "TDFeSSLClass"; }

    virtual DataHora CertValidade();
    virtual std::string CertSerie();
    virtual std::string CertSubject();
    virtual std::string CertNomeTitular();
    virtual std::string CertCnpj();
    virtual int CodigoHTTP();
    virtual int CodigoErroInterno();
    virtual bool CertEmHardware();
    virtual std::string MontarTemplateAssinatura(const std::string& URI, bool IncluirX509Data,
                                                 const std::string& AtributosAssinatura);
    virtual std::string Assinar(const std::string& Xml, const std::string& ElementoDocumento,
                                const std::string& infElement, const std::string& NoAssinatura,
                                const std::string& NamespacesSelecao, const std::string& AtributosAssinatura);
    // The same for a text the caller gives up: a back-end may let its room hold the signed text
    // once it is parsed, instead of keeping both. Without a back-end of its own it is signed as
    // any other.
    virtual std::string AssinarCedido(std::string&& Xml, const std::string& ElementoDocumento,
                                      const std::string& infElement, const std::string& NoAssinatura,
                                      const std::string& NamespacesSelecao,
                                      const std::string& AtributosAssinatura);
    virtual std::string Enviar(const std::string& Xml, const std::string& URL, const std::string& SoapAction,
                               const std::string& MimeType);
    virtual bool Validar(const std::string& Xml, const std::string& ArquivoSchema, std::string& MensagemErro);
    virtual bool ValidarAssinatura(const std::string& Xml, std::string& MensagemErro,
                                   const std::string& infElement, const std::string& NoAssinatura,
                                   const std::string& NamespacesSelecao);
    virtual std::string CalcHash(std::istream& Dados, TSSLDgst Digest, bool ComAssinatura);
    virtual void CarregarCertificado();
    virtual void LiberarCertificado();
    virtual std::string SelecionarCertificado();

    [[nodiscard]] bool CertificadoCarregado() const { return FCertificadoCarregado; }

protected:
    // The document cut where its signature template goes: the text before the element's last
    // closing tag, the template, and that closing tag. Whatever followed the tag is dropped:
    // the signature closes the document. The first piece points into the caller's text.
    struct DocumentoComModelo {
        std::string_view antes;
        std::string modelo;
        std::string fim;
    };
    DocumentoComModelo CortarParaAssinatura(const std::string& Xml, bool IncluirX509Data,
                                            const std::string& ElementoDocumento,
                                            const std::string& AtributosAssinatura);
    std::string InserirAssinatura(const std::string& Xml, bool IncluirX509Data,
                                  const std::string& ElementoDocumento,
                                  const std::string& AtributosAssinatura);
    static std::string AjustarXmlAssinado(std::string Xml);

    TDFeSSL& DFeSSL;
    bool FCertificadoCarregado = false;
};

std::string ExtrairURI(const std::string& Xml);
// Length of the XML declaration that opens the text ("<?xml", white space, up to its "?>"), or
// 0 when the text does not open with one: a processing instruction such as
// "<?xml-stylesheet ...?>", a DOCTYPE or a comment holding "?>" is no declaration.
std::size_t TamanhoDaDeclaracaoXml(const std::string& Xml);
bool XmlEstaAssinado(const std::string& Xml);
std::string ExtrairNomeDoSubject(const std::string& Subject);
std::string ExtrairCnpjDoSubject(const std::string& Subject);

class TDFeSSL {
public:
    TDFeSSL();
    ~TDFeSSL();
    TDFeSSL(const TDFeSSL&) = delete;
    TDFeSSL& operator=(const TDFeSSL&) = delete;
    TDFeSSL(TDFeSSL&&) = delete;
    TDFeSSL& operator=(TDFeSSL&&) = delete;

    void Limpar();

    std::string Assinar(const std::string& Xml, const std::string& ElementoDocumento,
                        const std::string& infElement, const std::string& NoAssinatura = "",
                        const std::string& NamespacesSelecao = "",
                        const std::string& AtributosAssinatura = "");
    // The same for a text the caller no longer needs (a large file read only to be signed): its
    // room may be reused for the signed text.
    std::string Assinar(std::string&& Xml, const std::string& ElementoDocumento,
                        const std::string& infElement, const std::string& NoAssinatura = "",
                        const std::string& NamespacesSelecao = "",
                        const std::string& AtributosAssinatura = "");
    std::string Enviar(const std::string& Xml, const std::string& URL, const std::string& SoapAction,
                       const std::string& MimeType = "");
    std::string SelecionarCertificado();
    void LiberarCertificado();

    DataHora CertValidade();
    std::string CertCnpj();
    int CodigoHTTP();
    int CodigoErroInterno();

    [[nodiscard]] TSSLLib SSLLib() const { return FSSLLib; }
    void SetSSLLib(TSSLLib valor);
    TDFeSSLClass& SSLClass() { return *FSSLClass; }

    [[nodiscard]] const std::string& ArquivoPFX() const { return FArquivoPFX; }
    void SetArquivoPFX(const std::string& valor);
    [[nodiscard]] const std::string& DadosPFX() const { return FDadosPFX; }
    void SetDadosPFX(const std::string& valor);
    [[nodiscard]] const std::string& NumeroSerie() const { return FNumeroSerie; }
    void SetNumeroSerie(const std::string& valor);
    // The password is held only masked; reading unmasks it.
    [[nodiscard]] std::string Senha() const;
    // The same, in an owner that wipes it: for a caller that keeps it for the length of a call.
    [[nodiscard]] TextoSecreto SenhaSecreta() const;
    void SetSenha(const std::string& valor);

    [[nodiscard]] const std::string& ProxyHost() const { return FProxyHost; }
    void SetProxyHost(const std::string& valor) { FProxyHost = valor; }
    [[nodiscard]] const std::string& ProxyPort() const { return FProxyPort; }
    void SetProxyPort(const std::string& valor) { FProxyPort = valor; }
    [[nodiscard]] const std::string& ProxyUser() const { return FProxyUser; }
    void SetProxyUser(const std::string& valor) { FProxyUser = valor; }
    [[nodiscard]] const std::string& ProxyPass() const { return FProxyPass; }
    void SetProxyPass(const std::string& valor) { FProxyPass = valor; }
    [[nodiscard]] int TimeOut() const { return FTimeOut; }
    void SetTimeOut(int valor) { FTimeOut = valor; }
    [[nodiscard]] const std::string& NameSpaceURI() const { return FNameSpaceURI; }
    void SetNameSpaceURI(const std::string& valor) { FNameSpaceURI = valor; }
    [[nodiscard]] bool UseCertificateHTTP() const { return FUseCertificateHTTP; }
    void SetUseCertificateHTTP(bool valor) { FUseCertificateHTTP = valor; }

    // A PEM file of further CAs trusted for the server's TLS certificate, beside the
    // system's bundle; empty trusts the system's bundle only.
    [[nodiscard]] const std::string& ArquivoCA() const { return FArquivoCA; }
    void SetArquivoCA(const std::string& valor) { FArquivoCA = valor; }

    // The PKCS#11 module whose tokens make up the certificate store; a change releases the
    // loaded certificate.
    [[nodiscard]] const std::string& ModuloPKCS11() const { return FModuloPKCS11; }
    void SetModuloPKCS11(const std::string& valor);

private:
    std::string FArquivoPFX;
    std::string FDadosPFX;
    std::string FNameSpaceURI;
    std::string FNumeroSerie;
    std::string FProxyHost;
    std::string FProxyPass;
    std::string FProxyPort;
    std::string FProxyUser;
    std::string FSenha; // masked under FChaveSenha
    std::string FChaveSenha;
    std::unique_ptr<TDFeSSLClass> FSSLClass;
    TSSLLib FSSLLib = TSSLLib::libNone;
    int FTimeOut = 5000;
    bool FUseCertificateHTTP = true;
    std::string FArquivoCA;
    std::string FModuloPKCS11;
};

// p11-kit's proxy module, which loads every module registered with p11-kit (smart-card and
// token drivers, SoftHSM2). Found through the library search path.
inline constexpr const char* ModuloPKCS11Padrao = "p11-kit-proxy.so";

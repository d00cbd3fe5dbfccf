#pragma once

#include "DUZeDFeSSL.h"
#include "DUZeHTTPReqResp.h"
#include "Owners.h"
#include "RepositorioCertificados.h"

#include <optional>
#include <set>
#include <string>

// The certificate-store back-end: certificates whose keys stay on PKCS#11 tokens (smart cards,
// USB tokens, SoftHSM2), found in the personal store of the module named by the facade's
// ModuloPKCS11, or a PKCS#12 file read into memory. The token does every private-key
// operation; the PIN is the certificate password, or is asked once per token when it is empty.
class TDFeCapicom : public TDFeSSLClass {
public:
    explicit TDFeCapicom(TDFeSSL& dfeSSL);
    ~TDFeCapicom() override;
    TDFeCapicom(const TDFeCapicom&) = delete;
    TDFeCapicom& operator=(const TDFeCapicom&) = delete;
    TDFeCapicom(TDFeCapicom&&) = delete;
    TDFeCapicom& operator=(TDFeCapicom&&) = delete;

    [[nodiscard]] std::string NomeDaClasse() const override { return "TDFeCapicom"; }

    DataHora CertValidade() override;
    std::string CertSerie() override;
    std::string CertSubject() override;
    std::string CertNomeTitular() override;
    std::string CertCnpj() override;
    bool CertEmHardware() override;
    int CodigoHTTP() override;
    int CodigoErroInterno() override;
    std::string Enviar(const std::string& Xml, const std::string& URL, const std::string& SoapAction,
                       const std::string& MimeType) override;
    std::string Assinar(const std::string& Xml, const std::string& ElementoDocumento,
                        const std::string& infElement, const std::string& NoAssinatura,
                        const std::string& NamespacesSelecao,
                        const std::string& AtributosAssinatura) override;
    std::string AssinarCedido(std::string&& Xml, const std::string& ElementoDocumento,
                              const std::string& infElement, const std::string& NoAssinatura,
                              const std::string& NamespacesSelecao,
                              const std::string& AtributosAssinatura) override;
    bool Validar(const std::string& Xml, const std::string& ArquivoSchema,
                 std::string& MensagemErro) override;
    bool ValidarAssinatura(const std::string& Xml, std::string& MensagemErro, const std::string& infElement,
                           const std::string& NoAssinatura, const std::string& NamespacesSelecao) override;
    std::string CalcHash(std::istream& Dados, TSSLDgst Digest, bool ComAssinatura) override;
    void CarregarCertificado() override;
    void LiberarCertificado() override;
    std::string SelecionarCertificado() override;

    // The serial numbers whose PIN went to their token in this process, each followed by ",".
    static std::string SeriesComPin();

    // Location of the personal store: the current user's.
    static constexpr int LocalRepositorio = 2;

    // The store this back-end reads: the personal store of the facade's module.
    [[nodiscard]] RepositorioPKCS11 Repositorio() const;

    // The request's settings copied into HTTP before every request, and the request itself.
    virtual void ConfigurarHTTP(const std::string& URL, const std::string& SoapAction);
    virtual void ExecutarHTTP(const std::string& Xml, std::stringstream& Resposta);

private:
    // Signs the text; with textoCedido, its room may take the signed text once it is parsed.
    std::string AssinarTexto(const std::string& Xml, std::string* textoCedido,
                             const std::string& ElementoDocumento, const std::string& NoAssinatura,
                             const std::string& NamespacesSelecao, const std::string& AtributosAssinatura);
    // The loaded certificate with its key as the TLS client identity.
    std::shared_ptr<const IdentidadeTls> IdentidadeHTTP();
    void CarregarSeNecessario();
    void CarregarDoRepositorio();
    void CarregarDoArquivo();
    void EntregarPin();
    void ConfirmarChave();
    // The loaded certificate's token as it is now, the readers read again when it is missing.
    EstadoDoToken EstadoDoTokenCarregado();
    // The private key of the loaded certificate, logging in first when the token needs it.
    EvpKey ChaveParaAssinar();
    void Entrar(const EstadoDoToken& estado, const TextoSecreto* pin, bool pinDoDialogo);
    [[noreturn]] void FalharChave(const std::string& causa) const;

    std::string SerieCarregada;
    std::string NomeTitular;
    std::string Cnpj;
    std::optional<CertificadoDoRepositorio> Certificado;
    // The certificate as the personal store holds it (the file route's certificate only when
    // the store holds it too): what CalcHash signs with.
    std::optional<CertificadoDoRepositorio> ContextoCertificado;
    // The file route's key, in memory only.
    EvpKey ChaveDoArquivo;
    // Tokens whose PIN dialog was cancelled: not asked again until the settings change.
    std::set<IdentidadeDoToken> TokensSemPin;
    TDUZeHTTPReqResp HTTP;
    std::string MimeType;
};

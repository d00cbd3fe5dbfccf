// The security facade: holds the certificate, proxy and time-out settings and forwards every
// signing, sending and certificate question to the one back-end chosen by SSLLib.
#include "DUZeDFeSSL.h"

#include "DUZeDFeCapicom.h"
#include "DUZeDFeOpenSSL.h"
#include "DUZeDFeUtil.h"
#include "Relogio.h"

namespace {

std::unique_ptr<TDFeSSLClass> CriarBackEnd(TSSLLib lib, TDFeSSL& dono) {
    switch (lib) {
    case TSSLLib::libOpenSSL:
        return std::make_unique<TDFeOpenSSL>(dono);
    case TSSLLib::libCapicom:
    case TSSLLib::libCapicomSoap:
        return std::make_unique<TDFeCapicom>(dono);
    case TSSLLib::libNone:
        break;
    }
    return std::make_unique<TDFeSSLClass>(dono);
}

std::string NormalizarNumeroSerie(const std::string& valor) {
    return Aparar(Maiusculas(RemoverTrecho(" ", valor)));
}

} // namespace

TDFeSSL::TDFeSSL() {
    Limpar();
}

TDFeSSL::~TDFeSSL() {
    if (FSSLClass) {
        FSSLClass->LiberarCertificado();
        FSSLClass.reset();
    }
}

void TDFeSSL::Limpar() {
    FArquivoPFX.clear();
    FDadosPFX.clear();
    FNameSpaceURI.clear();
    FNumeroSerie.clear();
    FProxyHost.clear();
    FProxyPass.clear();
    FProxyPort.clear();
    FProxyUser.clear();
    FSenha.clear();
    FChaveSenha.clear();
    FArquivoCA.clear();
    FModuloPKCS11 = ModuloPKCS11Padrao;
    FSSLLib = TSSLLib::libNone;
    FTimeOut = 5000;
    FUseCertificateHTTP = true;
    FSSLClass.reset();
    FSSLClass = std::make_unique<TDFeSSLClass>(*this);
}

namespace {

// The signed text keeps the original's own XML declaration. Only a real declaration at the very
// start is one: anything else that holds "?>" (a DOCTYPE whose comment does, a stylesheet
// instruction) belongs to the signed text.
std::string ComDeclaracaoDoOriginal(std::string assinado, const std::string& declaracao) {
    if (!declaracao.empty()) {
        const std::size_t fimSaida = TamanhoDaDeclaracaoXml(assinado);
        if (fimSaida == 0) {
            assinado.insert(0, declaracao);
        } else if (assinado.compare(0, fimSaida, declaracao) != 0) {
            assinado.replace(0, fimSaida, declaracao);
        }
    }
    // The bare declaration libxml2 writes is never delivered, and an input that had exactly
    // that one leaves without it too.
    const std::string declaracaoSimples = "<?xml version=\"1.0\"?>";
    if (assinado.starts_with(declaracaoSimples)) {
        assinado.erase(0, declaracaoSimples.size());
    }
    return assinado;
}

} // namespace

std::string TDFeSSL::Assinar(const std::string& Xml, const std::string& ElementoDocumento,
                             const std::string& infElement, const std::string& NoAssinatura,
                             const std::string& NamespacesSelecao, const std::string& AtributosAssinatura) {
    const std::string declaracao = Xml.substr(0, TamanhoDaDeclaracaoXml(Xml));
    return ComDeclaracaoDoOriginal(FSSLClass->Assinar(Xml, ElementoDocumento, infElement, NoAssinatura,
                                                      NamespacesSelecao, AtributosAssinatura),
                                   declaracao);
}

std::string TDFeSSL::Assinar(std::string&& Xml, const std::string& ElementoDocumento,
                             const std::string& infElement, const std::string& NoAssinatura,
                             const std::string& NamespacesSelecao, const std::string& AtributosAssinatura) {
    const std::string declaracao = Xml.substr(0, TamanhoDaDeclaracaoXml(Xml));
    return ComDeclaracaoDoOriginal(FSSLClass->AssinarCedido(std::move(Xml), ElementoDocumento, infElement,
                                                            NoAssinatura, NamespacesSelecao,
                                                            AtributosAssinatura),
                                   declaracao);
}

std::string TDFeSSL::Enviar(const std::string& Xml, const std::string& URL, const std::string& SoapAction,
                            const std::string& MimeType) {
    return FSSLClass->Enviar(Xml, URL, SoapAction, MimeType);
}

std::string TDFeSSL::SelecionarCertificado() {
    std::string serie = FSSLClass->SelecionarCertificado();
    if (!serie.empty()) {
        FSSLClass->CarregarCertificado();
    }
    return serie;
}

void TDFeSSL::LiberarCertificado() {
    FSSLClass->LiberarCertificado();
}

DataHora TDFeSSL::CertValidade() {
    return FSSLClass->CertValidade();
}
std::string TDFeSSL::CertCnpj() {
    return FSSLClass->CertCnpj();
}
int TDFeSSL::CodigoHTTP() {
    return FSSLClass->CodigoHTTP();
}
int TDFeSSL::CodigoErroInterno() {
    return FSSLClass->CodigoErroInterno();
}

void TDFeSSL::SetSSLLib(TSSLLib valor) {
    if (valor == FSSLLib) {
        return;
    }
    // The old back-end goes first: its destructor releases the certificate it holds.
    FSSLClass.reset();
    FSSLClass = CriarBackEnd(valor, *this);
    FSSLLib = valor;
}

void TDFeSSL::SetArquivoPFX(const std::string& valor) {
    if (valor == FArquivoPFX) {
        return;
    }
    FArquivoPFX = valor;
    FDadosPFX.clear();
    FSSLClass->LiberarCertificado();
}

void TDFeSSL::SetDadosPFX(const std::string& valor) {
    if (valor == FDadosPFX) {
        return;
    }
    FDadosPFX = valor;
    FSSLClass->LiberarCertificado();
}

void TDFeSSL::SetNumeroSerie(const std::string& valor) {
    // Compared as given, so a differently written serial releases the certificate even when
    // it normalises to the same text.
    if (valor == FNumeroSerie) {
        return;
    }
    FNumeroSerie = NormalizarNumeroSerie(valor);
    FSSLClass->LiberarCertificado();
}

std::string TDFeSSL::Senha() const {
    return EmbaralharComChave(FSenha, FChaveSenha);
}

TextoSecreto TDFeSSL::SenhaSecreta() const {
    std::string texto = EmbaralharComChave(FSenha, FChaveSenha);
    TextoSecreto senha(texto);
    ApagarTexto(texto);
    return senha;
}

void TDFeSSL::SetSenha(const std::string& valor) {
    if (!FChaveSenha.empty() && EmbaralharComChave(valor, FChaveSenha) == FSenha) {
        return;
    }
    // A fresh key per change keeps the masked form from repeating between runs.
    FChaveSenha = FormatarDataHoraBr("hhnnsszzz", Relogio::agora());
    FSenha = EmbaralharComChave(valor, FChaveSenha);
    FSSLClass->LiberarCertificado();
}

void TDFeSSL::SetModuloPKCS11(const std::string& valor) {
    const std::string modulo = valor.empty() ? std::string(ModuloPKCS11Padrao) : valor;
    if (modulo != FModuloPKCS11) {
        FModuloPKCS11 = modulo;
        LiberarCertificado();
    }
}

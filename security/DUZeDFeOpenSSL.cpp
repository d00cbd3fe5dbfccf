// The PFX back-end's certificate: loading it from the facade's file or bytes, reading its
// facts with OpenSSL, and releasing it.
#include "DUZeDFeOpenSSL.h"

#include "DUZeDFeException.h"
#include "DUZeDFeUtil.h"
#include "Plataforma.h"
#include "ProvedoresOpenSSL.h"
#include "Relogio.h"

#include <array>
#include <filesystem>
#include <openssl/err.h>

// Loads a PFX certificate on demand and keeps its facts until it is released. A getter that finds
// its field empty calls CarregarCertificado, which picks the file or the bytes, gives them to the
// HTTP client and has LerInfoPFX fill the fields and the private key. LiberarCertificado undoes
// all of this, and the destructor runs it too. The fields start blank because blank is what
// triggers the load.
TDFeOpenSSL::TDFeOpenSSL(TDFeSSL& dfeSSL) : TDFeSSLClass(dfeSSL) {
    LimparInfoCertificado();
}

TDFeOpenSSL::~TDFeOpenSSL() {
    LiberarCertificado();
}

DataHora TDFeOpenSSL::CertValidade() {
    if (FCertValidade.vazia()) {
        CarregarCertificado();
    }
    return FCertValidade;
}

std::string TDFeOpenSSL::CertSerie() {
    if (FCertSerie.empty()) {
        CarregarCertificado();
    }
    return FCertSerie;
}

std::string TDFeOpenSSL::CertSubject() {
    if (FCertSubject.empty()) {
        CarregarCertificado();
    }
    return FCertSubject;
}

std::string TDFeOpenSSL::CertNomeTitular() {
    if (FCertNomeTitular.empty()) {
        CarregarCertificado();
    }
    return FCertNomeTitular;
}

// Blank also means not loaded here, so a certificate without a CNPJ is loaded again on each call
// and the result is still empty.
std::string TDFeOpenSSL::CertCnpj() {
    if (FCertCnpj.empty()) {
        CarregarCertificado();
    }
    return FCertCnpj;
}

void TDFeOpenSSL::CarregarCertificado() {
    const std::string& arquivo = DFeSSL.ArquivoPFX();
    if (arquivo.empty() && DFeSSL.DadosPFX().empty()) {
        // The serial number only selects the message: this back-end cannot load by it.
        if (DFeSSL.NumeroSerie().empty()) {
            throw EDUZeDFeException("Certificado não informado.\r\nUtilize \"ArquivoPFX\" ou \"DadosPFX\"");
        }
        throw EDUZeDFeException(std::string("TDFeSSL") +
                                " não suporta carga de Certificado pelo número de série." + "\r\n" +
                                R"(Utilize "ArquivoPFX" ou "DadosPFX")");
    }

    std::error_code erro;
    // With the error code overload a path that cannot be examined counts as missing instead of
    // throwing, and the bytes given earlier are then used.
    const bool arquivoConta = !arquivo.empty() && std::filesystem::exists(arquivo, erro);
    if (!arquivoConta && DFeSSL.DadosPFX().empty()) {
        throw EDUZeDFeException("Arquivo: " + arquivo + " não encontrado, e DadosPFX não informado");
    }
    if (arquivoConta) {
        // A file that exists wins over bytes given earlier; the setter releases this
        // certificate when the bytes differ.
        DFeSSL.SetDadosPFX(Plataforma::LerArquivo(arquivo));
    }
    if (DFeSSL.DadosPFX().empty()) {
        throw EDUZeDFeException("Erro ao Carregar Certificado");
    }

    const TextoSecreto senha = DFeSSL.SenhaSecreta();
    // This must follow SetDadosPFX, whose release of the old certificate also blanks the HTTP
    // client's copy.
    HTTP.DefinirCertificadoCliente(DFeSSL.DadosPFX(), senha.Texto());
    if (!LerInfoPFX(DFeSSL.DadosPFX())) {
        throw EDUZeDFeException(
            "Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada");
    }
    FCertificadoCarregado = true;
}

void TDFeOpenSSL::LiberarCertificado() {
    // ChaveDeAssinatura returns this key as long as it is set, so leaving it here would keep
    // signing with the released certificate.
    ChaveAssinatura.reset();
    ChavePrivada.reset();
    LimparInfoCertificado();
    FCertificadoCarregado = false;
}

void TDFeOpenSSL::LimparInfoCertificado() {
    FCertCnpj.clear();
    FCertNomeTitular.clear();
    FCertSerie.clear();
    FCertSubject.clear();
    FCertValidade = {};
    HTTP.DefinirCertificadoCliente("", "");
}

namespace {

// The length is passed explicitly, so zero bytes inside the value are kept. Times, integers and
// octet strings all fit, since OpenSSL gives them the same underlying type.
std::string BytesDe(const ASN1_STRING* s) {
    if (s == nullptr) {
        return {};
    }
    return {reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
            static_cast<std::size_t>(ASN1_STRING_length(s))};
}

DataHora ValidadeDe(const X509* cert) {
    const ASN1_TIME* naoDepois = X509_get0_notAfter(cert);
    std::string digitos = SomenteDigitos(BytesDe(naoDepois));
    // UTCTime has a two-digit year; the century is taken from today's date.
    if (ASN1_STRING_type(naoDepois) == V_ASN1_UTCTIME) {
        // In 2025, the UTCTime 301231235959Z leaves the digits 301231235959 and becomes
        // 20301231235959. Other times already carry four year digits.
        digitos = NumeroComZeros(Relogio::agora().ano, 4).substr(0, 2) + digitos;
    }
    return LerDataHoraCompacta(digitos);
}

std::string SubjectDe(const X509* cert) {
    std::array<char, 4096> buffer{};
    X509_NAME_oneline(X509_get_subject_name(cert), buffer.data(), static_cast<int>(buffer.size()));
    std::string subject(buffer.data());
    // OpenSSL writes /C=BR/CN=X. Dropping the first slash before the replacement gives C=BR, CN=X
    // without a leading comma.
    if (!subject.empty() && subject.front() == '/') {
        subject.erase(0, 1);
    }
    return SubstituirTodos(subject, "/", ", ");
}

// ICP-Brasil puts the holder company's CNPJ in an otherName 2.16.76.1.3.3 of the subject
// alternative name: the OID's last bytes, then a [0] of length 16 holding the 14 digits.
std::string CnpjDasExtensoes(const X509* cert) {
    static const std::string Marca("\x01\x03\x03\xA0\x10", 5);
    const int total = X509_get_ext_count(cert);
    // Every extension's raw value is searched, whatever its type, and the first match wins; with
    // none the result is empty.
    for (int i = 0; i < total; ++i) {
        const std::string valor = BytesDe(X509_EXTENSION_get_data(X509_get_ext(cert, i)));
        const std::size_t p = valor.find(Marca);
        if (p != std::string::npos) {
            // The 16 bytes are an inner tag, a length byte and the 14 digits. The first two are
            // not digit characters, so the filter drops them.
            return SomenteDigitos(valor.substr(p + Marca.size(), 16)).substr(0, 14);
        }
    }
    return {};
}

} // namespace

// On failure the private key is left empty and the certificate fields keep what they held.
bool TDFeOpenSSL::LerInfoPFX(const std::string& DadosPFX) {
    ChavePrivada.reset();
    // Older PFX files use ciphers that OpenSSL 3 keeps in its legacy provider, so the providers
    // must be ready before the parse.
    GarantirProvedoresOpenSSL();

    const Bio bio(BIO_new_mem_buf(DadosPFX.data(), static_cast<int>(DadosPFX.size())));
    if (!bio) {
        return false;
    }
    const Pkcs12 p12(d2i_PKCS12_bio(bio.get(), nullptr));
    if (!p12) {
        ERR_clear_error();
        return false;
    }
    EVP_PKEY* chave = nullptr;
    X509* certBruto = nullptr;
    STACK_OF(X509)* cadeiaBruta = nullptr;
    const TextoSecreto senha = DFeSSL.SenhaSecreta();
    const int r = PKCS12_parse(p12.get(), senha.CStr(), &chave, &certBruto, &cadeiaBruta);
    // The raw results get their owners before the outcome is tested, so each path out frees them.
    // The chain is not used further.
    ChavePrivada.reset(chave);
    const X509Cert cert(certBruto);
    const X509Pilha cadeia(cadeiaBruta);
    if (r <= 0 || !cert) {
        ERR_clear_error();
        ChavePrivada.reset();
        return false;
    }

    FCertValidade = ValidadeDe(cert.get());
    FCertSubject = SubjectDe(cert.get());
    // Holder name and CNPJ are taken from the subject text, which must be set first; the
    // extensions are searched only when it has no CNPJ.
    FCertNomeTitular = ExtrairNomeDoSubject(FCertSubject);
    FCertCnpj = ExtrairCnpjDoSubject(FCertSubject);
    if (FCertCnpj.empty()) {
        FCertCnpj = CnpjDasExtensoes(cert.get());
    }
    // The serial is kept in hexadecimal, not decimal: 419 is stored as the bytes 01 and A3.
    FCertSerie = BinarioParaHex(BytesDe(X509_get0_serialNumber(cert.get())));
    return true;
}

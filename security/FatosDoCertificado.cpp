/*
 * Parses a DER certificate with OpenSSL and copies its facts into plain values that outlive the
 * parsed object. Unreadable DER or a failed digest raises EDUZeDFeException, while a name, date or
 * extension that cannot be read leaves an empty or false value. Serial numbers are compared as
 * normalised text, apart from the parsing.
 */
#include "FatosDoCertificado.h"

#include "DUZeDFeException.h"
#include "DUZeDFeUtil.h"
#include "Owners.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509v3.h>

namespace {

using NomesGerais = std::unique_ptr<GENERAL_NAMES, FreeWith<GENERAL_NAMES_free>>;
using Restricoes = std::unique_ptr<BASIC_CONSTRAINTS, FreeWith<BASIC_CONSTRAINTS_free>>;

X509Cert LerDer(const std::string& der) {
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    // d2i_X509 takes its length as a long, so a larger size becomes a null certificate and fails
    // like malformed DER.
    X509Cert cert(der.size() > static_cast<std::size_t>(LONG_MAX)
                      ? nullptr
                      : d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    if (!cert) {
        // OpenSSL's error queue belongs to the thread; an entry left here could be taken for a
        // later call's failure.
        ERR_clear_error();
        throw EDUZeDFeException("Certificado inválido");
    }
    return cert;
}

std::string BytesDe(const ASN1_STRING* s) {
    if (s == nullptr) {
        return {};
    }
    return {reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
            static_cast<std::size_t>(ASN1_STRING_length(s))};
}

std::string NomeDe(const X509_NAME* nome) {
    const Bio bio(BIO_new(BIO_s_mem()));
    if (!bio) {
        return {};
    }
    // The last name component comes first: C=BR, O=X, CN=Y reads "CN=Y, O=X, C=BR". Text is
    // converted to UTF-8 and control characters are escaped.
    constexpr unsigned long formato =
        XN_FLAG_SEP_CPLUS_SPC | XN_FLAG_DN_REV | ASN1_STRFLGS_ESC_CTRL | ASN1_STRFLGS_UTF8_CONVERT;
    if (X509_NAME_print_ex(bio.get(), nome, 0, formato) < 0) {
        ERR_clear_error();
        return {};
    }
    char* dados = nullptr;
    // The pointer refers to the BIO's own memory, without a terminator, so the text is copied by
    // length before the BIO is freed.
    const long tamanho = BIO_get_mem_data(bio.get(), &dados);
    return tamanho > 0 ? std::string(dados, static_cast<std::size_t>(tamanho)) : std::string();
}

std::string ImpressaoDe(const std::string& der) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> resumo{};
    unsigned int tamanho = 0;
    if (EVP_Digest(der.data(), der.size(), resumo.data(), &tamanho, EVP_sha256(), nullptr) != 1) {
        ERR_clear_error();
        throw EDUZeDFeException("Falha ao calcular resumo");
    }
    return BinarioParaHex(std::string(reinterpret_cast<const char*>(resumo.data()), tamanho));
}

DataHora ValidadeDe(const X509* cert) {
    tm quando{};
    if (ASN1_TIME_to_tm(X509_get0_notAfter(cert), &quando) != 1) {
        return {};
    }
    // tm counts years from 1900 and months from 0, so 125 and 0 mean January 2025. The time is
    // UTC.
    return {quando.tm_year + 1900,
            quando.tm_mon + 1,
            quando.tm_mday,
            quando.tm_hour,
            quando.tm_min,
            quando.tm_sec,
            0};
}

bool EhAutoridade(const X509* cert) {
    const Restricoes restricoes(
        static_cast<BASIC_CONSTRAINTS*>(X509_get_ext_d2i(cert, NID_basic_constraints, nullptr, nullptr)));
    // A certificate without the basic constraints extension counts as no authority.
    return restricoes && restricoes->ca != 0;
}

// OpenSSL's GENERAL_NAME and ASN1_TYPE are C unions chosen by their type field, checked first.
// NOLINTBEGIN(cppcoreguidelines-pro-type-union-access)
std::string CnpjDe(const X509* cert) {
    const NomesGerais nomes(
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr)));
    if (!nomes) {
        return {};
    }
    const std::unique_ptr<ASN1_OBJECT, FreeWith<ASN1_OBJECT_free>> oid(OBJ_txt2obj("2.16.76.1.3.3", 1));
    const ASN1_OBJECT* oidCnpj = oid.get();
    for (int i = 0; i < sk_GENERAL_NAME_num(nomes.get()); ++i) {
        const GENERAL_NAME* nome = sk_GENERAL_NAME_value(nomes.get(), i);
        // The type is tested first because otherName is valid only for GEN_OTHERNAME. The first
        // entry with this OID decides the result; later ones are not read.
        if (nome->type != GEN_OTHERNAME || OBJ_cmp(nome->d.otherName->type_id, oidCnpj) != 0) {
            continue;
        }
        // The value is a string type (ICP-Brasil writes an OCTET STRING or a PrintableString):
        // its content, not its DER header, holds the digits.
        const ASN1_TYPE* valor = nome->d.otherName->value;
        // These types hold no ASN1_STRING in the union, so reading asn1_string would misinterpret
        // the value.
        if (valor == nullptr || valor->type == V_ASN1_BOOLEAN || valor->type == V_ASN1_NULL ||
            valor->type == V_ASN1_OBJECT) {
            return {};
        }
        return SomenteDigitos(BytesDe(valor->value.asn1_string));
    }
    return {};
}
// NOLINTEND(cppcoreguidelines-pro-type-union-access)

std::string SerieNormalizada(const std::string& serie) {
    std::string s;
    for (const char c : serie) {
        if (c != ' ' && c != ':') {
            s += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    // "00:0a 1F" has become "000A1F" and now gives "A1F"; all zeros give "0", and text with
    // nothing but separators stays empty.
    const std::size_t primeiro = s.find_first_not_of('0');
    return primeiro == std::string::npos ? (s.empty() ? s : std::string("0")) : s.substr(primeiro);
}

} // namespace

FatosDoCertificado LerFatosDoCertificado(const std::string& der) {
    const X509Cert cert = LerDer(der);
    FatosDoCertificado f;
    // OpenSSL holds the integer's magnitude without DER's sign padding, so 00 8F is read as 8F.
    f.Serie = BinarioParaHex(BytesDe(X509_get0_serialNumber(cert.get())));
    f.Subject = NomeDe(X509_get_subject_name(cert.get()));
    f.Emissor = NomeDe(X509_get_issuer_name(cert.get()));
    f.Impressao = ImpressaoDe(der);
    f.Validade = ValidadeDe(cert.get());
    f.Cnpj = CnpjDe(cert.get());
    f.Autoridade = EhAutoridade(cert.get());
    ERR_clear_error();
    return f;
}

std::string CnpjDoOtherName(const std::string& der) {
    return CnpjDe(LerDer(der).get());
}

bool MesmaSerie(const std::string& a, const std::string& b) {
    const std::string na = SerieNormalizada(a);
    // An empty serial matches nothing, not even another empty one; "0A:1B" and "a1b" match, as
    // both become "A1B".
    return !na.empty() && na == SerieNormalizada(b);
}

// The back-end contract's own behaviour (what a facade without a back-end answers) and the
// pieces both back-ends share: the signature template and the text work around it.
#include "DUZeDFeException.h"
#include "DUZeDFeSSL.h"
#include "DUZeDFeUtil.h"

#include <algorithm>

// Answers for a facade without a back-end and supplies the text work that back-ends share. Here
// certificate questions give empty values, while signing, sending, validating and hashing throw an
// exception that names the running class. To prepare a document, its Id is read, an unfilled
// signature template is built around it and placed before the closing tag; after signing, another
// step tidies the result. The free functions rely on Posicao, whose positions count from 1 with 0
// for not found, unlike the 0-based std::string calls beside them. The facade is held by reference
// and must outlive this object.
TDFeSSLClass::TDFeSSLClass(TDFeSSL& dfeSSL) : DFeSSL(dfeSSL) {}

DataHora TDFeSSLClass::CertValidade() {
    return {};
}
std::string TDFeSSLClass::CertSerie() {
    return {};
}
std::string TDFeSSLClass::CertSubject() {
    return {};
}
std::string TDFeSSLClass::CertNomeTitular() {
    return {};
}
std::string TDFeSSLClass::CertCnpj() {
    return {};
}
int TDFeSSLClass::CodigoHTTP() {
    return 0;
}
int TDFeSSLClass::CodigoErroInterno() {
    return 0;
}
bool TDFeSSLClass::CertEmHardware() {
    return false;
}

// Builds the skeleton that the signing engine completes: DigestValue, SignatureValue and
// X509Certificate are left empty for it. The pieces are joined without white space, since whatever
// stands inside SignedInfo is part of what gets signed.
std::string TDFeSSLClass::MontarTemplateAssinatura(const std::string& URI, bool IncluirX509Data,
                                                   const std::string& AtributosAssinatura) {
    std::string t;
    t.reserve(1024);
    t += "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"";
    // Appended right after the closing quote of xmlns, so a non-empty value has to bring its own
    // leading space.
    t += AtributosAssinatura;
    t += ">";
    t += "<SignedInfo>";
    t += "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />";
    t += "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\" />";
    t += "<Reference URI=\"";
    // An Id of "N1" becomes "#N1". An empty URI attribute is the XML signature way of referring to
    // the whole document.
    t += URI.empty() ? std::string() : "#" + URI;
    t += "\">";
    t += "<Transforms>";
    // Leaves the Signature element itself out of the digest; otherwise, wherever it lies inside
    // the referenced content, filling in its values would change what was digested.
    t += "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\" />";
    t += "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />";
    t += "</Transforms>";
    t += "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\" />";
    t += "<DigestValue></DigestValue>";
    t += "</Reference>";
    t += "</SignedInfo>";
    t += "<SignatureValue></SignatureValue>";
    t += "<KeyInfo>";
    if (IncluirX509Data) {
        t += "<X509Data><X509Certificate></X509Certificate></X509Data>";
    }
    t += "</KeyInfo>";
    t += "</Signature>";
    return t;
}

std::string TDFeSSLClass::Assinar(const std::string& /*Xml*/, const std::string& /*ElementoDocumento*/,
                                  const std::string& /*infElement*/, const std::string& /*NoAssinatura*/,
                                  const std::string& /*NamespacesSelecao*/,
                                  const std::string& /*AtributosAssinatura*/) {
    // NomeDaClasse is virtual, so a derived class that does not override this method is reported
    // under its own name.
    throw EDUZeDFeException(NomeDaClasse() + ".Assinar, não implementado");
}

std::string TDFeSSLClass::AssinarCedido(std::string&& Xml, const std::string& ElementoDocumento,
                                        const std::string& infElement, const std::string& NoAssinatura,
                                        const std::string& NamespacesSelecao,
                                        const std::string& AtributosAssinatura) {
    // The named parameter is an lvalue, so it binds to the const overload and the caller's text is
    // not moved from. The call is virtual and reaches the back-end's own Assinar.
    return Assinar(Xml, ElementoDocumento, infElement, NoAssinatura, NamespacesSelecao, AtributosAssinatura);
}

std::string TDFeSSLClass::Enviar(const std::string& /*Xml*/, const std::string& /*URL*/,
                                 const std::string& /*SoapAction*/, const std::string& /*MimeType*/) {
    throw EDUZeDFeException(NomeDaClasse() + ".Enviar não implementado");
}

bool TDFeSSLClass::Validar(const std::string& /*Xml*/, const std::string& /*ArquivoSchema*/,
                           std::string& MensagemErro) {
    // Cleared before the throw, so a caller that catches the exception does not find the message
    // of an earlier check.
    MensagemErro.clear();
    throw EDUZeDFeException("\"Validar\" não suportado em: " + NomeDaClasse());
}

bool TDFeSSLClass::ValidarAssinatura(const std::string& /*Xml*/, std::string& MensagemErro,
                                     const std::string& /*infElement*/, const std::string& /*NoAssinatura*/,
                                     const std::string& /*NamespacesSelecao*/) {
    MensagemErro.clear();
    throw EDUZeDFeException("\"ValidarAssinatura\" não suportado em: " + NomeDaClasse());
}

std::string TDFeSSLClass::CalcHash(std::istream& /*Dados*/, TSSLDgst /*Digest*/, bool /*ComAssinatura*/) {
    throw EDUZeDFeException("\"CalcHash\" não suportado em: " + NomeDaClasse());
}

// Empty rather than throwing, because the facade calls LiberarCertificado on setting changes and
// on destruction, whichever back-end is active.
void TDFeSSLClass::CarregarCertificado() {}
void TDFeSSLClass::LiberarCertificado() {}

std::string TDFeSSLClass::SelecionarCertificado() {
    throw EDUZeDFeException("\"SelecionarCertificado\" não suportado em: " + NomeDaClasse());
}

TDFeSSLClass::DocumentoComModelo TDFeSSLClass::CortarParaAssinatura(const std::string& Xml,
                                                                    bool IncluirX509Data,
                                                                    const std::string& ElementoDocumento,
                                                                    const std::string& AtributosAssinatura) {
    // Empty when the document has no Id, which makes the template refer to the whole document; an
    // Id without its quotes throws here.
    const std::string uri = ExtrairURI(Xml);
    std::string fim = "</" + ElementoDocumento + ">";
    // The match is literal, so ElementoDocumento must be written as in the document, prefix
    // included. The search runs from the end, which picks the outer element when the same name is
    // nested.
    const std::size_t p = Xml.rfind(fim);
    if (p == std::string::npos) {
        throw EDUZeDFeException("Não encontrei final do elemento: " + fim);
    }
    // The view stays valid only while Xml is alive and unchanged, so no caller may pass a
    // temporary and keep the result.
    return {std::string_view(Xml).substr(0, p),
            MontarTemplateAssinatura(uri, IncluirX509Data, AtributosAssinatura), std::move(fim)};
}

std::string TDFeSSLClass::InserirAssinatura(const std::string& Xml, bool IncluirX509Data,
                                            const std::string& ElementoDocumento,
                                            const std::string& AtributosAssinatura) {
    // The text is copied once, into room for all of it.
    const DocumentoComModelo partes =
        CortarParaAssinatura(Xml, IncluirX509Data, ElementoDocumento, AtributosAssinatura);
    std::string x;
    x.reserve(partes.antes.size() + partes.modelo.size() + partes.fim.size());
    x += partes.antes;
    x += partes.modelo;
    x += partes.fim;
    return x;
}

std::string TDFeSSLClass::AjustarXmlAssinado(std::string Xml) {
    // Everything happens in place: the signed text may be tens of megabytes.
    std::erase_if(Xml, [](char c) { return c == '\n' || c == '\r'; });

    const std::string abreValor = "<SignatureValue>";
    // The search runs from the end so that, with several signatures in the text, the last one is
    // treated. A text without a signature goes back with only its line breaks removed.
    const std::size_t pValor = Xml.rfind(abreValor);
    if (pValor == std::string::npos) {
        return Xml;
    }
    // Base64 of the value and of the certificates may come wrapped; nothing after the value
    // is covered by the signature, so its spaces can go.
    const std::size_t p = pValor + abreValor.size();
    // Nothing before p moves, so p remains a valid starting point for the searches below.
    Xml.erase(std::remove(Xml.begin() + static_cast<std::ptrdiff_t>(p), Xml.end(), ' '), Xml.end());

    // Keep only the last certificate the engine wrote: the holder's own.
    const std::string abreCert = "<X509Certificate>";
    const std::size_t a = Xml.find(abreCert, p);
    const std::size_t b = Xml.rfind(abreCert);
    // Erases from the first opening tag after the value up to the last one. With tags at 500, 2500
    // and 4500, 4000 characters go and the last certificate slides to 500. With a single
    // certificate both positions are equal and nothing is removed.
    if (a != std::string::npos && b > a) {
        Xml.erase(a, b - a);
    }
    return Xml;
}

// Returns the value of the first "Id=" found from the sixth character on, or empty when there is
// none. It is a plain text search, so a longer attribute name ending in "Id" matches too.
std::string ExtrairURI(const std::string& Xml) {
    const std::size_t p = Posicao("Id=", Xml, 6);
    if (p == 0) {
        return {};
    }
    const std::size_t aspasInicial = Posicao("\"", Xml, p + 2);
    if (aspasInicial == 0) {
        throw EDUZeDFeException("Não encontrei inicio do URI: aspas inicial");
    }
    const std::size_t aspasFinal = Posicao("\"", Xml, aspasInicial + 1);
    if (aspasFinal == 0) {
        throw EDUZeDFeException("Não encontrei inicio do URI: aspas final");
    }
    // A 1-based position used as a 0-based index lands one character further, here just past the
    // quote. With "Id=" at 9 and quotes at 12 and 15, substr(12, 2) gives the two characters
    // between them.
    return Xml.substr(aspasInicial, aspasFinal - aspasInicial - 1);
}

std::size_t TamanhoDaDeclaracaoXml(const std::string& Xml) {
    const std::string abertura = "<?xml";
    if (!Xml.starts_with(abertura) || Xml.size() == abertura.size()) {
        return 0;
    }
    // White space must follow, which is what tells the declaration from an instruction whose name
    // merely begins with "xml".
    const char seguinte = Xml[abertura.size()];
    if (seguinte != ' ' && seguinte != '\t' && seguinte != '\r' && seguinte != '\n') {
        return 0;
    }
    const std::size_t fim = Xml.find("?>", abertura.size());
    // The 2 takes in the closing mark itself: found at index 19, it gives a length of 21. An
    // unclosed declaration counts as none.
    return fim == std::string::npos ? 0 : fim + 2;
}

// Looks for the start of the tag without its closing bracket, so attributes do not matter. A
// prefixed tag such as ds:Signature does not contain the searched text.
bool XmlEstaAssinado(const std::string& Xml) {
    return ContemEmQualquerCaixa(Xml, "<signature");
}

std::string ExtrairCnpjDoSubject(const std::string& Subject) {
    const std::size_t cn = Posicao("CN=", Subject);
    if (cn == 0) {
        return {};
    }
    const std::size_t doisPontos = Posicao(":", Subject, cn);
    if (doisPontos == 0) {
        return {};
    }
    // The 1-based colon position serves as the index of the character after it. At most 14
    // characters are taken, the length of a CNPJ; a shorter number followed by other text keeps
    // only its digits.
    return SomenteDigitos(Subject.substr(doisPontos, 14));
}

std::string ExtrairNomeDoSubject(const std::string& Subject) {
    const std::size_t cn = Posicao("CN=", Subject);
    if (cn == 0) {
        return {};
    }
    const std::size_t inicio = cn + 2; // 0-based index of the character after "CN="
    // A colon ends the name first, since the number may follow it; a comma is tried only when
    // there is no colon, and with neither the rest of the text is the name.
    std::size_t fim = Posicao(":", Subject, cn);
    if (fim == 0) {
        fim = Posicao(",", Subject, cn);
    }
    if (fim == 0) {
        return Subject.substr(inicio);
    }
    // For "CN=EMPRESA:123", inicio is 3 and the colon is at position 11, so 11 - 1 - 3 = 7
    // characters are taken: "EMPRESA".
    return Subject.substr(inicio, fim - 1 - inicio);
}

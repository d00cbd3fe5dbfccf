#pragma once

#include "Processo.h"

#include <string>
#include <vector>

// The xmlsec1 and openssl command lines as independent judges of what the program does.

// Signs a document holding an empty enveloped-signature template with the given PKCS#12 of the
// test PKI. Returns the signed text.
std::string AssinarComXmlsec1(const std::string& modelo, const std::string& pfx);
// A Reducao Z, signed with the test e-CNPJ certificate.
std::string ReducaoZAssinada();

// xmlsec1 --verify of the text with the test CA as the only trusted certificate.
Resultado VerificarComXmlsec1(const std::string& xmlAssinado);

// A field of a certificate as `openssl x509 -noout <opcoes>` prints it, without its prefix (such as
// "serial=") and trimmed. Throws when openssl fails or prints something else.
std::string CampoSegundoOpenssl(const std::string& pem, const std::vector<std::string>& opcoes,
                                const std::string& prefixo);
// The certificate's serial as `openssl x509 -serial` prints it (upper-case hex).
std::string SerieSegundoOpenssl(const std::string& pem);
// The same for a certificate of the test PKI, by its file name there.
std::string SerieDaPki(const std::string& nome);

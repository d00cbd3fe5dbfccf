#pragma once

#include "VerificadorAssinatura.h"

#include <string>

// The same check as `xmlsec1 --verify --trusted-pem CA --enabled-key-data x509`, done inside the
// service's process with the xmlsec library (OpenSSL back-end) instead of a process per document:
// the first Signature of the document, its key only from its X509Certificate, which must chain to
// the CA and be within its validity at the time of the check; every reference's digest and the
// signature value must check out. The document is read as xmlsec1 reads it: IDs only from xml:id
// and an internal DTD, nothing loaded from outside the document (no external DTD or entity), no
// entity replaced. nomeDoArquivo is the document's name as a file (the base of relative
// references, as the file's path is for xmlsec1). Safe to call from several threads at once: each
// call has its own parse and signature context and a keys manager no other thread uses meanwhile
// (kept for later calls, so the CA file is read once per manager), and the library's registries
// are set up once, before the first call (IniciarXmlSecDoServico).
//
// `saida` holds "OK" or "FAIL" on the first line, as xmlsec1 prints it, then the references that
// checked out ("SignedInfo References (ok/all): N/M") when the check got that far, then one line
// per error the library reported.
Verificacao VerificarAssinaturaNaBiblioteca(const std::string& documento, const std::string& arquivoCA,
                                            const std::string& nomeDoArquivo);

// Starts libxml2, xmlsec and its OpenSSL back-end for the whole process, once; later calls do
// nothing. When another part of the process started xmlsec already, it is used as it is (and left
// to that part to shut down). Throws std::runtime_error naming the step that failed; the next call
// tries again.
void IniciarXmlSecDoServico();
// Shuts down what IniciarXmlSecDoServico started (nothing when it started nothing). Once, at the
// end of the process, when no verification runs any more.
void EncerrarXmlSecDoServico();

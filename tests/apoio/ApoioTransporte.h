#pragma once

#include "RecepcaoLocal.h"

#include <filesystem>
#include <memory>
#include <string>

// A loopback port nobody listens on: bound, then released.
int PortaFechada();

// A file of the test PKI.
std::string Pki(const std::string& nome);
// A fixture file under tests/data.
std::string DadoDeTeste(const std::string& nome);

std::string LerArquivoTeste(const std::string& caminho);

// A fresh folder under the system's temporary folder, removed with the object.
class PastaTemporaria {
public:
    PastaTemporaria();
    ~PastaTemporaria();
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;
    [[nodiscard]] const std::filesystem::path& Caminho() const { return caminho; }
    [[nodiscard]] std::string Em(const std::string& nome) const { return (caminho / nome).string(); }

private:
    std::filesystem::path caminho;
};

// The reception service running in this process with the test PKI's server certificate (or the
// one signed by the unrelated CA), trusting the test CA for clients and signatures.
class ServicoDeTeste {
public:
    explicit ServicoDeTeste(bool certificadoDesconhecido = false);
    RecepcaoLocal& operator*() { return *servico; }
    RecepcaoLocal* operator->() { return servico.get(); }
    [[nodiscard]] std::string Url(const std::string& consulta = "") const {
        return servico->Url() + consulta;
    }
    [[nodiscard]] const PastaTemporaria& Pasta() const { return pasta; }

private:
    PastaTemporaria pasta;
    std::unique_ptr<RecepcaoLocal> servico;
};

// The SOAP 1.2 envelope the program sends for an operation, with the body content given.
std::string EnvelopeSoap(const std::string& operacao, const std::string& conteudo);
// Escapes a document for pXml the way the program does (&, <, >, ", ').
std::string EscaparParaPXml(const std::string& documento);
// The escaped envelopes of the three operations.
std::string EnvelopeEnviar(const std::string& documento);
std::string EnvelopeConsultar(const std::string& recibo);
std::string EnvelopeValidar(const std::string& documento);

// Signs a document holding an empty enveloped-signature template with the xmlsec1 tool and the
// given PKCS#12 of the test PKI (password "senha-teste"). Returns the signed text.
std::string AssinarComXmlsec1(const std::string& modelo, const std::string& pfx);
// A Reducao Z, signed with the test e-CNPJ certificate.
std::string ReducaoZAssinada();

// The decoded content of <tag> in a reply, "" when absent.
std::string ConteudoDe(const std::string& texto, const std::string& tag);
// Decodes the five predefined entities.
std::string DecodificarEntidades(const std::string& texto);

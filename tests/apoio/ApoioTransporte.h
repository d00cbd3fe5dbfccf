#pragma once

#include "ArquivosDeTeste.h"
#include "Juizes.h"
#include "PastaTemporaria.h"
#include "RecepcaoLocal.h"

#include <memory>
#include <string>

// A loopback port nobody listens on: bound, then released.
int PortaFechada();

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

// The decoded content of <tag> in a reply, "" when absent.
std::string ConteudoDe(const std::string& texto, const std::string& tag);
// Decodes the five predefined entities.
std::string DecodificarEntidades(const std::string& texto);

#pragma once

#include <stdexcept>
#include <string>

inline constexpr const char* TipoConteudoSoap12 = "application/soap+xml; charset=utf-8";
inline constexpr const char* EspacoSoap12 = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr const char* EspacoServico = "http://tempuri.org/";

// One call of the reception service, as its envelope carried it.
struct PedidoSoap {
    std::string operacao; // Enviar, Consultar or Validar
    std::string pXml;     // the document, already unescaped (Enviar, Validar)
    std::string pRecibo;  // Consultar
    bool validarPafEcf = false;
    bool validarEcf = false;
};

// A request the service refuses before looking at its content; the HTTP status and the reason
// go into a SOAP fault.
class PedidoRecusado : public std::runtime_error {
public:
    PedidoRecusado(int status, const std::string& motivo) : std::runtime_error(motivo), status(status) {}
    int status;
};

// Checks the request strictly (content type, SOAPAction, the "op" query when present, envelope
// and body namespaces, parameter names and order, pXml carried as escaped text) and reads it.
// opConsulta is empty when the URL has no "op" parameter.
PedidoSoap LerPedidoSoap(const std::string& tipoConteudo, const std::string& soapAction,
                         const std::string& opConsulta, const std::string& corpo);

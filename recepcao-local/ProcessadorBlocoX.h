#pragma once

#include "Arquivamento.h"
#include "PedidoSoap.h"
#include "RespostaSoap.h"
#include "VerificadorAssinatura.h"

#include <map>
#include <mutex>
#include <string>

// Situation codes of the result document (the service's own choice; README.md lists them).
namespace Situacao {
inline constexpr int Recebido = 1;
inline constexpr int Processado = 2;
inline constexpr int Validado = 3;
inline constexpr int AssinaturaInvalida = 100;
inline constexpr int ArquivoInvalido = 101;
inline constexpr int ReciboNaoEncontrado = 102;
} // namespace Situacao

// What the service does with one well-formed call: checks the document and its signature,
// issues and remembers receipts, answers consultations.
class ProcessadorBlocoX {
public:
    ProcessadorBlocoX(Arquivamento& arquivamento, std::string xmlsec1, std::string arquivoCA,
                      Verificador verificador = Verificador::Xmlsec1);
    Resposta Processar(int numero, const PedidoSoap& pedido);

private:
    Resposta ReceberDocumento(int numero, const PedidoSoap& pedido);
    Resposta Consultar(const std::string& recibo);

    Arquivamento& arquivamento;
    std::string xmlsec1;
    std::string arquivoCA;
    Verificador verificador;
    std::mutex trava;
    std::map<std::string, std::string> recibos; // receipt -> stored document
};

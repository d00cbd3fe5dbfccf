#pragma once

#include "Arquivamento.h"
#include "PedidoSoap.h"
#include "RespostaSoap.h"
#include "VerificadorAssinatura.h"

#include <map>
#include <mutex>
#include <string>

// The processing situations the authority's service answers with; the reason of an error is in
// the answer's Mensagem (README.md lists them).
namespace Situacao {
inline constexpr int Aguardando = 0;
inline constexpr int Processado = 1;
inline constexpr int Erro = 2;
} // namespace Situacao

// What a test asks of the service for one received document that it would otherwise take: to
// answer it as still waiting to be processed, to reject it although its signature holds, or to
// answer with its receipt and no processing situation (as an older service would).
enum class Desfecho { Normal, Aguardando, Rejeitado, SemSituacao };

// What the service does with one well-formed call: checks the document and its signature,
// issues and remembers receipts, answers consultations.
class ProcessadorBlocoX {
public:
    ProcessadorBlocoX(Arquivamento& arquivamento, std::string xmlsec1, std::string arquivoCA,
                      Verificador verificador = Verificador::Xmlsec1);
    Resposta Processar(int numero, const PedidoSoap& pedido, Desfecho desfecho = Desfecho::Normal);

private:
    Resposta ReceberDocumento(int numero, const PedidoSoap& pedido, Desfecho desfecho);
    Resposta Consultar(const std::string& recibo);

    Arquivamento& arquivamento;
    std::string xmlsec1;
    std::string arquivoCA;
    Verificador verificador;
    std::mutex trava;
    struct Recebido {
        std::string arquivo; // the stored document
        Resposta consulta;   // what a consultation of its receipt answers
    };
    std::map<std::string, Recebido> recibos;
};

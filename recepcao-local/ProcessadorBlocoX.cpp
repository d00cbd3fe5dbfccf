/*
 * Answers the three operations of the service. A document is archived, parsed and has its
 * signature checked; if it was sent with Enviar, it gets a receipt whose later answer is stored in
 * recibos. Consultar only looks that answer up. The map is the state that requests share, and
 * trava guards it.
 */
#include "ProcessadorBlocoX.h"

#include "Guid.h"
#include "VerificadorBiblioteca.h"
#include "XmlSeguro.h"

#include <cstring>

namespace {
const char* const DescricaoAguardando = "Aguardando processamento";
const char* const DescricaoProcessado = "Processado";
const char* const DescricaoErro = "Erro";
} // namespace

// The archive is held by reference and must outlive this object.
ProcessadorBlocoX::ProcessadorBlocoX(Arquivamento& arquivamentoDado, std::string xmlsec1Dado,
                                     std::string arquivoCADado, Verificador verificadorDado)
    : arquivamento(arquivamentoDado), xmlsec1(std::move(xmlsec1Dado)), arquivoCA(std::move(arquivoCADado)),
      verificador(verificadorDado) {}

// Enviar and Validar share one path and part after the signature check. The desfecho has no effect
// on Consultar.
Resposta ProcessadorBlocoX::Processar(int numero, const PedidoSoap& pedido, Desfecho desfecho) {
    if (pedido.operacao == "Consultar") {
        return Consultar(pedido.pRecibo);
    }
    return ReceberDocumento(numero, pedido, desfecho);
}

Resposta ProcessadorBlocoX::ReceberDocumento(int numero, const PedidoSoap& pedido, Desfecho desfecho) {
    // Written before any check, so refused documents are kept too, and the signature check below
    // is given this path.
    const std::string arquivo = arquivamento.Gravar(numero, pedido.operacao + ".xml", pedido.pXml);
    std::string motivo;
    XmlDoc doc = LerXmlSeguro(pedido.pXml, motivo);
    if (!doc) {
        // An empty receipt marks a refusal: nothing is stored, so there is nothing to consult
        // later.
        return {"", Situacao::Erro, DescricaoErro, "Arquivo inválido: " + motivo};
    }
    const auto* raiz = reinterpret_cast<const char*>(xmlDocGetRootElement(doc.get())->name);
    if (std::strcmp(raiz, "ReducaoZ") != 0 && std::strcmp(raiz, "Estoque") != 0) {
        return {"", Situacao::Erro, DescricaoErro,
                "Arquivo inválido: elemento raiz deve ser ReducaoZ ou Estoque, veio " + std::string(raiz)};
    }
    Verificacao v;
    // The library's output is archived here, while the other check is handed the path for its
    // output.
    if (verificador == Verificador::Biblioteca) {
        v = VerificarAssinaturaNaBiblioteca(pedido.pXml, arquivoCA, arquivo);
        arquivamento.Gravar(numero, "biblioteca.txt", v.saida);
    } else {
        v = VerificarAssinatura(xmlsec1, arquivo, arquivoCA, arquivamento.Caminho(numero, "xmlsec1.txt"));
    }
    if (!v.valida) {
        return {"", Situacao::Erro, DescricaoErro,
                "Assinatura inválida: a assinatura digital do arquivo não foi confirmada."};
    }
    // Validar ends without a receipt or an entry in recibos, whatever the desfecho.
    if (pedido.operacao == "Validar") {
        return {"", Situacao::Processado, DescricaoProcessado, "Arquivo validado com sucesso."};
    }
    // The service checks a document as it takes it: it is processed by the time it is answered,
    // unless a test asks for the answer of a service that processes later.
    Resposta r{NovoGuid(), Situacao::Processado, DescricaoProcessado,
               "Arquivo recebido e processado com sucesso."};
    // What Consultar will answer is kept apart from the immediate reply. With Aguardando only the
    // reply changes, so the sender first reads that the document waits and then, on consulting,
    // that it was processed; Rejeitado changes both.
    Resposta consulta{r.recibo, Situacao::Processado, DescricaoProcessado, "Arquivo processado com sucesso."};
    if (desfecho == Desfecho::Aguardando) {
        r.codigo = Situacao::Aguardando;
        r.descricao = DescricaoAguardando;
        r.mensagem = "Arquivo recebido com sucesso.";
    } else if (desfecho == Desfecho::SemSituacao) {
        // Only the immediate reply loses its situation; consulting the receipt still gives
        // Processado.
        r.codigo = -1;
    } else if (desfecho == Desfecho::Rejeitado) {
        r.codigo = consulta.codigo = Situacao::Erro;
        r.descricao = consulta.descricao = DescricaoErro;
        r.mensagem = consulta.mensagem = "Documento rejeitado pelo serviço local (rejeição simulada).";
    }
    // Locked only now, so parsing and signature checks of other requests do not wait for each
    // other. The entry exists before the reply leaves, so a receipt can be consulted at once.
    std::lock_guard lock(trava);
    recibos[r.recibo] = Recebido{arquivo, consulta};
    return r;
}

Resposta ProcessadorBlocoX::Consultar(const std::string& recibo) {
    std::lock_guard lock(trava);
    const auto recebido = recibos.find(recibo);
    // An unknown receipt is an ordinary answer with situation Erro that repeats the receipt, not
    // an exception.
    if (recebido == recibos.end()) {
        return {recibo, Situacao::Erro, DescricaoErro, "Recibo " + recibo + " não encontrado."};
    }
    // The answer is copied while the lock is still held.
    return recebido->second.consulta;
}

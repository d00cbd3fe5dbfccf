#include "ProcessadorBlocoX.h"

#include "Guid.h"
#include "VerificadorBiblioteca.h"
#include "XmlSeguro.h"

#include <cstring>

ProcessadorBlocoX::ProcessadorBlocoX(Arquivamento& arquivamentoDado, std::string xmlsec1Dado,
                                     std::string arquivoCADado, Verificador verificadorDado)
    : arquivamento(arquivamentoDado), xmlsec1(std::move(xmlsec1Dado)), arquivoCA(std::move(arquivoCADado)),
      verificador(verificadorDado) {}

Resposta ProcessadorBlocoX::Processar(int numero, const PedidoSoap& pedido) {
    if (pedido.operacao == "Consultar") {
        return Consultar(pedido.pRecibo);
    }
    return ReceberDocumento(numero, pedido);
}

Resposta ProcessadorBlocoX::ReceberDocumento(int numero, const PedidoSoap& pedido) {
    const std::string arquivo = arquivamento.Gravar(numero, pedido.operacao + ".xml", pedido.pXml);
    std::string motivo;
    XmlDoc doc = LerXmlSeguro(pedido.pXml, motivo);
    if (!doc) {
        return {"", Situacao::ArquivoInvalido, "Arquivo inválido", motivo};
    }
    const auto* raiz = reinterpret_cast<const char*>(xmlDocGetRootElement(doc.get())->name);
    if (std::strcmp(raiz, "ReducaoZ") != 0 && std::strcmp(raiz, "Estoque") != 0) {
        return {"", Situacao::ArquivoInvalido, "Arquivo inválido",
                "Elemento raiz deve ser ReducaoZ ou Estoque, veio " + std::string(raiz)};
    }
    Verificacao v;
    if (verificador == Verificador::Biblioteca) {
        v = VerificarAssinaturaNaBiblioteca(pedido.pXml, arquivoCA, arquivo);
        arquivamento.Gravar(numero, "biblioteca.txt", v.saida);
    } else {
        v = VerificarAssinatura(xmlsec1, arquivo, arquivoCA, arquivamento.Caminho(numero, "xmlsec1.txt"));
    }
    if (!v.valida) {
        return {"", Situacao::AssinaturaInvalida, "Assinatura inválida",
                "A assinatura digital do arquivo não foi confirmada."};
    }
    if (pedido.operacao == "Validar") {
        return {"", Situacao::Validado, "Arquivo válido", "Arquivo validado com sucesso."};
    }
    Resposta r{NovoGuid(), Situacao::Recebido, "Arquivo recebido", "Arquivo recebido com sucesso."};
    std::lock_guard lock(trava);
    recibos[r.recibo] = arquivo;
    return r;
}

Resposta ProcessadorBlocoX::Consultar(const std::string& recibo) {
    std::lock_guard lock(trava);
    if (!recibos.contains(recibo)) {
        return {recibo, Situacao::ReciboNaoEncontrado, "Recibo não encontrado",
                "Recibo " + recibo + " não encontrado."};
    }
    return {recibo, Situacao::Processado, "Arquivo processado", "Arquivo processado com sucesso."};
}

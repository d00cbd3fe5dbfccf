// blocox consultar RECIBO [--config ARQUIVO.ini]: asks the reception service about a receipt.
// The answer goes to standard output as it came; its processing situation (and the reason of an
// error situation) to standard error, as the window's log says it.
#include "Argumentos.h"
#include "SituacaoDaResposta.h"
#include "Subcomandos.h"
#include "Transmissao.h"
#include "VIDiZadodO.h"

#include <iostream>

int Consultar(const std::vector<std::string>& argumentos) {
    const Argumentos a = Argumentos::Ler(argumentos, {"config"}, 1);
    TVIDiZadodO componente;
    PrepararComponente(componente, ArquivoDeConfiguracoes(a));
    auto& consultar = componente.WebServices().ConsultarBlocoX();
    consultar.Recibo = a.posicionais[0];
    const int status = ExecutarRequisicao(consultar);
    for (const auto& linha :
         LinhasDaSituacao(consultar.Retorno(), "Erro na SEFAZ para o recibo " + consultar.Recibo + ": ")) {
        std::cerr << linha.mensagem << "\n";
    }
    return status;
}

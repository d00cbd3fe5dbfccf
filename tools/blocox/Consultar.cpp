// blocox consultar RECIBO [--config ARQUIVO.ini]: asks the reception service about a receipt.
#include "Argumentos.h"
#include "Subcomandos.h"
#include "Transmissao.h"
#include "VIDiZadodO.h"

int Consultar(const std::vector<std::string>& argumentos) {
    const Argumentos a = Argumentos::Ler(argumentos, {"config"}, 1);
    TVIDiZadodO componente;
    PrepararComponente(componente, ArquivoDeConfiguracoes(a));
    auto& consultar = componente.WebServices().ConsultarBlocoX();
    consultar.Recibo = a.posicionais[0];
    return ExecutarRequisicao(consultar);
}

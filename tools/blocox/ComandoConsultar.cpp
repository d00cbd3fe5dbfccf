/*
 * Queries the service about one receipt. Arguments that yield no options end as a usage error
 * before the component is built, and an exception during setup or the request becomes a line on
 * erros with status 1.
 */
#include "Comandos.h"
#include "Transmissao.h"
#include "VIDiZadodO.h"

#include <exception>

int ComandoConsultar(const std::vector<std::string>& argumentos, std::ostream& saida, std::ostream& erros) {
    const auto opcoes = LerOpcoesTransmissao(argumentos);
    if (!opcoes) {
        return ErroDeUso(erros, "consultar RECIBO");
    }
    try {
        TVIDiZadodO componente;
        PrepararComponente(componente, opcoes->arquivoConfiguracoes);
        auto& consultar = componente.WebServices().ConsultarBlocoX();
        consultar.Recibo = opcoes->argumento;
        return ExecutarRequisicao(consultar, saida, erros);
    } catch (const std::exception& e) {
        erros << e.what() << '\n';
        return 1;
    }
}

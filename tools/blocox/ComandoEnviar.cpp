/*
 * Sends one signed document. The file is read before the component is built and configured, so one
 * that yields no document ends with status 1 without that setup; an exception from reading, setup
 * or sending becomes a line on erros, also with status 1.
 */
#include "Comandos.h"
#include "Transmissao.h"
#include "VIDiZadodO.h"

#include <exception>

int ComandoEnviar(const std::vector<std::string>& argumentos, std::ostream& saida, std::ostream& erros) {
    const auto opcoes = LerOpcoesTransmissao(argumentos);
    if (!opcoes) {
        return ErroDeUso(erros, "enviar ARQUIVO_ASSINADO.xml");
    }
    try {
        const auto xml = LerDocumentoAssinado(opcoes->argumento, erros);
        if (!xml) {
            return 1;
        }
        TVIDiZadodO componente;
        PrepararComponente(componente, opcoes->arquivoConfiguracoes);
        auto& enviar = componente.WebServices().EnviarBlocoX();
        enviar.XML = *xml;
        return ExecutarRequisicao(enviar, saida, erros);
    } catch (const std::exception& e) {
        erros << e.what() << '\n';
        return 1;
    }
}

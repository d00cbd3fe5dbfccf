// blocox validar ARQUIVO_ASSINADO.xml [--config ARQUIVO.ini]: asks the reception service to
// validate a signed Bloco X document without receiving it.
#include "Argumentos.h"
#include "Subcomandos.h"
#include "Transmissao.h"
#include "VIDiZadodO.h"

int Validar(const std::vector<std::string>& argumentos) {
    const Argumentos a = Argumentos::Ler(argumentos, {"config"}, 1);
    const auto xml = LerDocumentoAssinado(a.posicionais[0]);
    if (!xml) {
        return 1;
    }
    TVIDiZadodO componente;
    PrepararComponente(componente, ArquivoDeConfiguracoes(a));
    auto& validar = componente.WebServices().ValidarBlocoX();
    validar.XML = *xml;
    validar.ValidarPafEcf = false;
    validar.ValidarEcf = false;
    return ExecutarRequisicao(validar);
}

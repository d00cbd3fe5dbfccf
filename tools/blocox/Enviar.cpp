// blocox enviar ARQUIVO_ASSINADO.xml [--config ARQUIVO.ini]: sends a signed Bloco X document
// to the reception service named in the settings file; the service's result on standard output.
#include "Argumentos.h"
#include "Subcomandos.h"
#include "Transmissao.h"
#include "VIDiZadodO.h"

#include <iostream>

int Enviar(const std::vector<std::string>& argumentos) {
    const Argumentos a = Argumentos::Ler(argumentos, {"config"}, 1);
    const auto xml = LerDocumentoAssinado(a.posicionais[0]);
    if (!xml) {
        return 1;
    }
    TVIDiZadodO componente;
    PrepararComponente(componente, ArquivoDeConfiguracoes(a));
    // As the monitor sends: an answer without a result document is a failure, not an empty result.
    std::cout << EnviarDocumentoBlocoX(componente, *xml) << "\n";
    return 0;
}

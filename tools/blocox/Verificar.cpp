// blocox verificar ARQUIVO.xml: exit 0 when the signature verifies, 1 with the reason when not.
#include "Argumentos.h"
#include "DUZeDFeSSL.h"
#include "Plataforma.h"
#include "Subcomandos.h"

#include <iostream>

int Verificar(const std::vector<std::string>& argumentos) {
    const Argumentos a = Argumentos::Ler(argumentos, {}, 1);
    const std::string xml = Plataforma::LerArquivo(a.posicionais[0]);

    TDFeSSL ssl;
    ssl.SetSSLLib(TSSLLib::libOpenSSL);
    std::string motivo;
    if (ssl.SSLClass().ValidarAssinatura(xml, motivo, "Mensagem", "", "")) {
        std::cout << "Assinatura válida\n";
        return 0;
    }
    std::cout << motivo << "\n";
    return 1;
}

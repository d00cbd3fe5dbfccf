// blocox modulos: the PKCS#11 modules the certificate store may use, one per line: path, name and
// where it was found ("p11-kit" or "disco"), separated by tabs; the first is the default.
#include "Argumentos.h"
#include "ModulosPKCS11.h"
#include "Subcomandos.h"

#include <iostream>

int Modulos(const std::vector<std::string>& argumentos) {
    Argumentos::Ler(argumentos, {}, 0);
    for (const ModuloDisponivel& m : ListarModulosPKCS11(PastasDeModulosDeFornecedores())) {
        std::cout << m.caminho << "\t" << m.nome << "\t" << m.origem << "\n";
    }
    return 0;
}

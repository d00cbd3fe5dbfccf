// blocox certificados [--modulo MODULO]: the store's certificates, one per line: serial, holder,
// CNPJ, valid-to and token label, separated by tabs. No PIN is needed to list them.
#include "Argumentos.h"
#include "DUZeDFeSSL.h"
#include "DUZeDFeUtil.h"
#include "RepositorioCertificados.h"
#include "Subcomandos.h"

#include <iostream>

int Certificados(const std::vector<std::string>& argumentos) {
    const Argumentos a = Argumentos::Ler(argumentos, {"modulo"}, 0);
    RepositorioPKCS11 repositorio(ModuloDoArgumento(a));
    for (const CertificadoDoRepositorio& c : repositorio.Listar()) {
        std::cout << c.Fatos.Serie << "\t" << ExtrairNomeDoSubject(c.Fatos.Subject) << "\t" << c.Fatos.Cnpj
                  << "\t" << FormatarDataHoraBr("DD/MM/YYYY hh:nn:ss", c.Fatos.Validade) << "\t"
                  << c.RotuloToken << "\n";
    }
    return 0;
}

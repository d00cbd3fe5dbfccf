#include "RepositorioCertificados.h"

std::optional<CertificadoDoRepositorio> RepositorioPessoal::Procurar(const std::string& serie) {
    for (auto& c : Listar()) {
        if (MesmaSerie(c.Fatos.Serie, serie)) {
            return std::move(c);
        }
    }
    return std::nullopt;
}

std::vector<CertificadoDoRepositorio> RepositorioPKCS11::Listar() {
    return Modulo().Certificados();
}

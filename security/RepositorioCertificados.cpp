#include "RepositorioCertificados.h"

namespace {

std::optional<CertificadoDoRepositorio> PrimeiroComASerie(std::vector<CertificadoDoRepositorio> lista,
                                                          const std::string& serie) {
    for (auto& c : lista) {
        if (MesmaSerie(c.Fatos.Serie, serie)) {
            return std::move(c);
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<CertificadoDoRepositorio> RepositorioPessoal::Procurar(const std::string& serie,
                                                                     bool relerSeAusente) {
    auto achado = PrimeiroComASerie(Listar(), serie);
    if (!achado && relerSeAusente && RelerLeitores()) {
        achado = PrimeiroComASerie(Listar(), serie);
    }
    return achado;
}

std::vector<CertificadoDoRepositorio> RepositorioPKCS11::Listar() {
    return Modulo().Certificados();
}

/*
 * Narrows a store's listing to one serial number, and lists token certificates through their
 * PKCS#11 module.
 */
#include "RepositorioCertificados.h"

#include <algorithm>

namespace {

std::vector<CertificadoDoRepositorio> SoComASerie(std::vector<CertificadoDoRepositorio> lista,
                                                  const std::string& serie) {
    std::erase_if(lista,
                  [&](const CertificadoDoRepositorio& c) { return !MesmaSerie(c.Fatos.Serie, serie); });
    return lista;
}

} // namespace

std::vector<CertificadoDoRepositorio> RepositorioPessoal::ComASerie(const std::string& serie,
                                                                    bool relerSeAusente) {
    auto achados = SoComASerie(Listar(), serie);
    // The reread comes last because on a PKCS#11 module it logs every token out; when it returns
    // false, the second listing is skipped.
    if (achados.empty() && relerSeAusente && RelerLeitores()) {
        achados = SoComASerie(Listar(), serie);
    }
    return achados;
}

std::vector<CertificadoDoRepositorio> RepositorioPKCS11::Listar() {
    return Modulo().Certificados();
}

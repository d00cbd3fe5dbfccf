// blocox certificado --pfx CERT.pfx | --serie SERIE [--modulo MODULO]: the certificate's expiry, serial,
// subject, holder and CNPJ, one per line, in that order.
#include "Argumentos.h"
#include "DUZeDFeSSL.h"
#include "DUZeDFeUtil.h"
#include "Subcomandos.h"

#include <iostream>

int Certificado(const std::vector<std::string>& argumentos) {
    const Argumentos a = Argumentos::Ler(argumentos, {"pfx", "serie", "modulo"}, 0);

    TDFeSSL ssl;
    ConfigurarCertificado(ssl, a);
    TDFeSSLClass& certificado = ssl.SSLClass();
    certificado.CarregarCertificado();
    std::cout << FormatarDataHoraBr("DD/MM/YYYY hh:nn:ss", certificado.CertValidade()) << "\n"
              << certificado.CertSerie() << "\n"
              << certificado.CertSubject() << "\n"
              << certificado.CertNomeTitular() << "\n"
              << certificado.CertCnpj() << "\n";
    return 0;
}

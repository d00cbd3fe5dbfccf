// blocox certificado --pfx CERT.pfx | --serie SERIE [--modulo MODULO]: the certificate's expiry,
// serial, subject, holder, CNPJ and the days left until its expiry (negative once expired), one per
// line, in that order. Within the warning period the window's expiry warning goes to standard error
// as well. An expired certificate exits 1 after its lines: a script that checks the till before a
// day's work must not take it for a usable one.
#include "Argumentos.h"
#include "DUZeDFeSSL.h"
#include "DUZeDFeUtil.h"
#include "Relogio.h"
#include "Subcomandos.h"
#include "ValidadeDoCertificado.h"

#include <iostream>

int Certificado(const std::vector<std::string>& argumentos) {
    const Argumentos a = Argumentos::Ler(argumentos, {"pfx", "serie", "modulo"}, 0);

    TDFeSSL ssl;
    ConfigurarCertificado(ssl, a);
    TDFeSSLClass& certificado = ssl.SSLClass();
    certificado.CarregarCertificado();
    const DataHora validade = certificado.CertValidade();
    const DataHora agora = Relogio::agora();
    std::cout << FormatarDataHoraBr("DD/MM/YYYY hh:nn:ss", validade) << "\n"
              << certificado.CertSerie() << "\n"
              << certificado.CertSubject() << "\n"
              << certificado.CertNomeTitular() << "\n"
              << certificado.CertCnpj() << "\n"
              << DiasRestantes(agora, validade) << "\n";
    if (const auto aviso = AvisoDaValidade(agora, validade)) {
        std::cerr << aviso->mensagem << "\n";
    }
    return validade < agora ? 1 : 0;
}

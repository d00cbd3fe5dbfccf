// blocox assinar --pfx CERT.pfx | --serie SERIE [--modulo MODULO] ENTRADA.xml SAIDA.xml: signs the
// way the monitor does, with a PFX file or a certificate of the tokens' store.
#include "Argumentos.h"
#include "DUZeDFeException.h"
#include "DUZeDFeSSL.h"
#include "DocumentoBlocoX.h"
#include "Plataforma.h"
#include "Subcomandos.h"

int Assinar(const std::vector<std::string>& argumentos) {
    const Argumentos a = Argumentos::Ler(argumentos, {"pfx", "serie", "modulo"}, 2);
    const std::string& entrada = a.posicionais[0];
    const std::string& saida = a.posicionais[1];

    std::string texto = LerLinhasComCrLf(entrada);
    const std::string elemento = ElementoDocumentoBlocoX(texto);
    if (elemento.empty()) {
        throw EDUZeDFeException("Formato de Arquivo Desconhecido: " + entrada);
    }

    TDFeSSL ssl;
    ConfigurarCertificado(ssl, a);
    // The text is read only to be signed: its room may take the signed text.
    const std::string assinado = ssl.Assinar(std::move(texto), elemento, "Mensagem");
    if (assinado.empty()) {
        throw EDUZeDFeException("Assinatura digital não realizada");
    }
    Plataforma::GravarArquivoAtomico(saida, assinado);
    return 0;
}

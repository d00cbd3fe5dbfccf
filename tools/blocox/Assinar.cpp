// blocox assinar --pfx CERT.pfx ENTRADA.xml SAIDA.xml: signs the way the monitor does.
#include "Argumentos.h"
#include "DUZeDFeException.h"
#include "DUZeDFeSSL.h"
#include "DocumentoBlocoX.h"
#include "Plataforma.h"
#include "Subcomandos.h"

int Assinar(const std::vector<std::string>& argumentos) {
    const Argumentos a = Argumentos::Ler(argumentos, {"pfx"}, 2);
    const std::string& pfx = a.Exigir("pfx");
    const std::string& entrada = a.posicionais[0];
    const std::string& saida = a.posicionais[1];

    const std::string texto = LerLinhasComCrLf(entrada);
    const std::string elemento = ElementoDocumentoBlocoX(texto);
    if (elemento.empty()) {
        throw EDUZeDFeException("Formato de Arquivo Desconhecido: " + entrada);
    }

    TDFeSSL ssl;
    ssl.SetSSLLib(TSSLLib::libOpenSSL);
    ssl.SetArquivoPFX(pfx);
    ssl.SetSenha(SenhaDoCertificado());
    const std::string assinado = ssl.Assinar(texto, elemento, "Mensagem");
    if (assinado.empty()) {
        throw EDUZeDFeException("Assinatura digital não realizada");
    }
    Plataforma::GravarArquivoAtomico(saida, assinado);
    return 0;
}

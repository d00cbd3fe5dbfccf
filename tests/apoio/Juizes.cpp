/*
 * Runs xmlsec1 and openssl as child programs and turns their output into values a test can
 * compare. Documents pass through files in a temporary folder that lives until the function
 * returns, so the child has ended before its files go. Signing and field reading throw when the
 * tool fails, while verification hands back the status and output for the test to judge.
 */
#include "Juizes.h"

#include "ArquivosDeTeste.h"
#include "DUZeDFeUtil.h"
#include "PastaTemporaria.h"

#include <stdexcept>

std::string AssinarComXmlsec1(const std::string& modelo, const std::string& pfx) {
    const PastaTemporaria pasta;
    GravarArquivoTeste(pasta.Em("modelo.xml"), modelo);
    const Resultado r = Executar({"xmlsec1", "--sign", "--pkcs12", Pki(pfx), "--pwd", SenhaPki, "--output",
                                  pasta.Em("assinado.xml"), pasta.Em("modelo.xml")});
    if (r.status != 0) {
        throw std::runtime_error("xmlsec1 --sign falhou: " + r.saida);
    }
    std::string assinado = LerArquivoTeste(pasta.Em("assinado.xml"));
    // xmlsec1 writes its own declaration on a line of its own; the program sends none.
    const std::string declaracao = "<?xml version=\"1.0\"?>\n";
    if (assinado.compare(0, declaracao.size(), declaracao) == 0) {
        assinado.erase(0, declaracao.size());
    }
    // Trailing newlines lie after the root element, outside the signed content, so dropping them
    // leaves the signature valid.
    while (!assinado.empty() && assinado.back() == '\n') {
        assinado.pop_back();
    }
    return assinado;
}

std::string ReducaoZAssinada() {
    // Signed once per test process, on first use, and then shared. If signing throws, the static
    // stays uninitialized and the next call tries again.
    static const std::string assinada =
        AssinarComXmlsec1(LerArquivoTeste(DadoDeTeste("recepcao/reducaoz-modelo.xml")), "ecnpj.pfx");
    return assinada;
}

Resultado VerificarComXmlsec1(const std::string& xmlAssinado) {
    const PastaTemporaria pasta;
    const std::string arquivo = pasta.Em("assinado.xml");
    GravarArquivoTeste(arquivo, xmlAssinado);
    return Executar({"xmlsec1", "--verify", "--trusted-pem", Pki("ca.pem"), arquivo});
}

std::string CampoSegundoOpenssl(const std::string& pem, const std::vector<std::string>& opcoes,
                                const std::string& prefixo) {
    std::vector<std::string> argumentos{"openssl", "x509", "-in", pem, "-noout"};
    argumentos.insert(argumentos.end(), opcoes.begin(), opcoes.end());
    // Standard error is kept apart here, so a warning from openssl can't land in front of the
    // prefix checked below.
    const SaidaDePrograma r = RodarPrograma(argumentos);
    if (r.status != 0 || r.padrao.rfind(prefixo, 0) != 0) {
        throw std::runtime_error("openssl x509 " + pem + ": " + r.padrao + r.erro);
    }
    // Output "serial=0A" plus a newline becomes "0A".
    return Aparar(r.padrao.substr(prefixo.size()));
}

std::string SerieSegundoOpenssl(const std::string& pem) {
    return CampoSegundoOpenssl(pem, {"-serial"}, "serial=");
}

std::string SerieDaPki(const std::string& nome) {
    return SerieSegundoOpenssl(Pki(nome));
}

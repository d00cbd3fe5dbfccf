#include "Transmissao.h"

#include "AplicarConfiguracoesIni.h"
#include "Argumentos.h"
#include "CaminhosDoPrograma.h"
#include "DUZeDFeSSL.h"
#include "DUZeDFeUtil.h"
#include "Plataforma.h"
#include "VIDiZadodO.h"

#include <iostream>

std::string ArquivoDeConfiguracoes(const Argumentos& argumentos) {
    const auto config = argumentos.opcoes.find("config");
    if (config != argumentos.opcoes.end() && !config->second.empty()) {
        return config->second;
    }
    return Plataforma::LocalDoArquivoDeConfiguracoes(PastaDoPrograma(),
                                                     Plataforma::NomeDoArquivoDeConfiguracoes);
}

void PrepararComponente(TVIDiZadodO& componente, const std::string& arquivoConfiguracoes) {
    componente.OnAviso = [](const std::string& aviso) { std::cerr << aviso << "\n"; };
    AplicarConfiguracoesDoArquivo(arquivoConfiguracoes, componente);
}

std::optional<std::string> LerDocumentoAssinado(const std::string& arquivo) {
    const std::string xml = NormalizarQuebrasCrLf(Plataforma::LerArquivo(arquivo));
    // Both checks run, as the window shows both boxes for an empty document.
    bool aceito = true;
    if (xml.empty()) {
        std::cerr << "Arquivo Vazio\n";
        aceito = false;
    }
    if (!XmlEstaAssinado(xml)) {
        std::cerr << "Arquivo sem assinatura\n";
        aceito = false;
    }
    return aceito ? std::optional<std::string>(xml) : std::nullopt;
}

int ExecutarRequisicao(TDFeWebService& requisicao) {
    // As in the window, the result of Executar is not looked at: a reply without the result
    // element gives an empty Retorno.
    requisicao.Executar();
    std::cout << requisicao.Retorno() << "\n";
    return 0;
}

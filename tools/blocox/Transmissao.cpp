#include "Transmissao.h"

#include "AplicarConfiguracoesIni.h"
#include "DUZeDFeSSL.h"
#include "DUZeDFeUtil.h"
#include "Plataforma.h"
#include "VIDiZadodO.h"

#include <exception>

std::optional<OpcoesTransmissao> LerOpcoesTransmissao(const std::vector<std::string>& argumentos) {
    OpcoesTransmissao opcoes;
    bool temArgumento = false;
    bool temConfig = false;
    for (std::size_t i = 0; i < argumentos.size(); ++i) {
        const std::string& a = argumentos[i];
        if (a == "--config") {
            if (temConfig || i + 1 >= argumentos.size() || argumentos[i + 1].empty()) {
                return std::nullopt;
            }
            opcoes.arquivoConfiguracoes = argumentos[++i];
            temConfig = true;
        } else if (a.rfind("--", 0) == 0 || temArgumento) {
            return std::nullopt;
        } else {
            opcoes.argumento = a;
            temArgumento = true;
        }
    }
    if (!temArgumento) {
        return std::nullopt;
    }
    if (!temConfig) {
        opcoes.arquivoConfiguracoes = PastaDoPrograma() + "VirodizedOzureZ.ini";
    }
    return opcoes;
}

void PrepararComponente(TVIDiZadodO& componente, const std::string& arquivoConfiguracoes) {
    componente.DefinirArquivoDeConfiguracoes(arquivoConfiguracoes);
    AplicarConfiguracoes(LerConfiguracoesDoPrograma(arquivoConfiguracoes, ChaveSenhaDoPrograma()), componente);
}

std::optional<std::string> LerDocumentoAssinado(const std::string& arquivo, std::ostream& erros) {
    const std::string xml = NormalizarQuebrasCrLf(Plataforma::LerArquivo(arquivo));
    // Both checks run, as the window shows both boxes for an empty document.
    bool aceito = true;
    if (xml.empty()) {
        erros << "Arquivo Vazio\n";
        aceito = false;
    }
    if (!XmlEstaAssinado(xml)) {
        erros << "Arquivo sem assinatura\n";
        aceito = false;
    }
    return aceito ? std::optional<std::string>(xml) : std::nullopt;
}

int ExecutarRequisicao(TDFeWebService& requisicao, std::ostream& saida, std::ostream& erros) {
    try {
        // As in the window, the result of Executar is not looked at: a reply without the
        // result element gives an empty Retorno.
        requisicao.Executar();
    } catch (const std::exception& e) {
        erros << e.what() << '\n';
        return 1;
    }
    saida << requisicao.Retorno() << '\n';
    return 0;
}

int ErroDeUso(std::ostream& erros, const std::string& sintaxe) {
    erros << "uso: blocox " << sintaxe << " [--config ARQUIVO.ini]\n";
    return 2;
}

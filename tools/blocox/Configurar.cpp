// blocox configurar [--config ARQUIVO.ini] SECAO/CHAVE=VALOR...: sets keys of the settings file
// without a desktop, through the same writer the window saves with. Passwords are scrambled the
// way the program reads them back, and come only from "-": BLOCOX_SENHA, else typed at the
// terminal without echo, else the next line of standard input; a password on the command line
// would be readable by every user of the machine. Every argument is checked before anything is
// written, so a misuse leaves the file as it was.
#include "Argumentos.h"
#include "ArquivoIni.h"
#include "ChaveSenha.h"
#include "Configuracoes.h"
#include "DUZeDFeUtil.h"
#include "PlataformaTerminal.h"
#include "Subcomandos.h"
#include "Transmissao.h"

#include <cstdlib>
#include <iostream>
#include <optional>

namespace {

struct Atribuicao {
    ChaveDeConfiguracao nome;
    std::string valor;
};

Atribuicao LerAtribuicao(const std::string& argumento) {
    const auto igual = argumento.find('=');
    const auto barra = argumento.find('/');
    if (igual == std::string::npos || barra == std::string::npos || barra > igual || barra == 0 ||
        barra + 1 == igual) {
        throw ErroDeUso("esperado SECAO/CHAVE=VALOR: " + argumento);
    }
    const std::string secao = argumento.substr(0, barra);
    const std::string chave = argumento.substr(barra + 1, igual - barra - 1);
    // Written in the program's own spelling, so that the file reads the same to a person.
    const std::optional<ChaveDeConfiguracao> conhecida = ChaveConhecida(secao, chave);
    if (!conhecida) {
        throw ErroDeUso("chave desconhecida: " + secao + "/" + chave);
    }
    Atribuicao a{*conhecida, argumento.substr(igual + 1)};
    if (ChaveDeSenha(a.nome) && a.valor != "-" && !a.valor.empty()) {
        throw ErroDeUso("a senha de " + a.nome.secao + "/" + a.nome.chave +
                        " vem de \"-\" (BLOCOX_SENHA ou digitada), nunca da linha de comando");
    }
    return a;
}

} // namespace

int Configurar(const std::vector<std::string>& argumentos) {
    Argumentos opcoes;
    std::vector<Atribuicao> atribuicoes;
    for (std::size_t i = 0; i < argumentos.size(); ++i) {
        if (argumentos[i] == "--config") {
            if (i + 1 >= argumentos.size() || argumentos[i + 1].empty()) {
                throw ErroDeUso("--config sem valor");
            }
            opcoes.opcoes["config"] = argumentos[++i];
        } else if (argumentos[i].starts_with("--")) {
            throw ErroDeUso("op\xC3\xA7\xC3\xA3o desconhecida: " + argumentos[i]);
        } else {
            atribuicoes.push_back(LerAtribuicao(argumentos[i]));
        }
    }
    if (atribuicoes.empty()) {
        throw ErroDeUso("nenhuma chave para gravar");
    }
    const std::string arquivo = ArquivoDeConfiguracoes(opcoes);
    const std::string chave = ChaveDeEmbaralhamentoDeSenha();
    ArquivoIni ini(arquivo);
    for (Atribuicao& a : atribuicoes) {
        const std::string nome = a.nome.secao + "/" + a.nome.chave;
        if (ChaveDeSenha(a.nome)) {
            const TextoSecreto senha =
                a.valor == "-" ? SenhaDoCertificado("Senha (" + nome + "): ") : TextoSecreto();
            std::string texto(senha.Texto());
            GravarSenha(ini, a.nome.secao, a.nome.chave, texto, chave);
            ApagarTexto(texto);
        } else {
            ini.GravarTexto(a.nome.secao, a.nome.chave, a.valor);
        }
        std::cout << nome << " gravada em " << arquivo << "\n";
    }
    return 0;
}

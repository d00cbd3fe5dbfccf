// blocox configurar [--config ARQUIVO.ini] SECAO/CHAVE=VALOR...: sets keys of the settings file
// without a desktop, through the same writer the window saves with. Passwords are scrambled the
// way the program reads them back, and come only from "-": BLOCOX_SENHA, else typed at the
// terminal without echo, else the next line of standard input; a password on the command line
// would be readable by every user of the machine. Every argument is checked before anything is
// written, so a misuse leaves the file as it was.
#include "Argumentos.h"
#include "ArquivoIni.h"
#include "ChaveSenha.h"
#include "DUZeDFeUtil.h"
#include "PlataformaTerminal.h"
#include "Subcomandos.h"
#include "Transmissao.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <string_view>

namespace {

struct Atribuicao {
    std::string secao;
    std::string chave;
    std::string valor;
};

constexpr std::array<std::string_view, 15> ChavesConhecidas{"CONFIG/Certificado",
                                                            "CONFIG/UltimoArquivo",
                                                            "CONFIG/Tipo",
                                                            "CONFIG/WSAmbiente",
                                                            "CONFIG/WSUF",
                                                            "Certificado/Senha",
                                                            "Certificado/ArquivoCA",
                                                            "Certificado/ModuloPKCS11",
                                                            "Proxy/Host",
                                                            "Proxy/Porta",
                                                            "Proxy/User",
                                                            "Proxy/Senha",
                                                            "Monitor/PastaEnvio",
                                                            "Monitor/PastaRetorno",
                                                            "Monitor/PastaBackup"};

bool Iguais(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

bool ChaveDeSenha(const Atribuicao& a) {
    return Iguais(a.chave, "Senha") && (Iguais(a.secao, "Certificado") || Iguais(a.secao, "Proxy"));
}

// The address keys: a state's two letters, "-", and "H" (homologation) or "P" (production).
bool ChaveDeEndereco(const Atribuicao& a) {
    const auto letra = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    return Iguais(a.secao, "URL") && a.chave.size() == 4 && letra(a.chave[0]) && letra(a.chave[1]) &&
           a.chave[2] == '-' && (Iguais(a.chave.substr(3), "H") || Iguais(a.chave.substr(3), "P"));
}

Atribuicao LerAtribuicao(const std::string& argumento) {
    const auto igual = argumento.find('=');
    const auto barra = argumento.find('/');
    if (igual == std::string::npos || barra == std::string::npos || barra > igual || barra == 0 ||
        barra + 1 == igual) {
        throw ErroDeUso("esperado SECAO/CHAVE=VALOR: " + argumento);
    }
    Atribuicao a{argumento.substr(0, barra), argumento.substr(barra + 1, igual - barra - 1),
                 argumento.substr(igual + 1)};
    const std::string nome = a.secao + "/" + a.chave;
    // Written in the program's own spelling, so that the file reads the same to a person.
    if (ChaveDeEndereco(a)) {
        a.secao = "URL";
        std::ranges::transform(a.chave, a.chave.begin(), [](char c) {
            return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        });
    } else if (const auto* const conhecida =
                   std::ranges::find_if(ChavesConhecidas, [&](auto c) { return Iguais(c, nome); });
               conhecida != ChavesConhecidas.end()) {
        const auto barraConhecida = conhecida->find('/');
        a.secao = std::string(conhecida->substr(0, barraConhecida));
        a.chave = std::string(conhecida->substr(barraConhecida + 1));
    } else {
        throw ErroDeUso("chave desconhecida: " + nome);
    }
    if (ChaveDeSenha(a) && a.valor != "-" && !a.valor.empty()) {
        throw ErroDeUso("a senha de " + a.secao + "/" + a.chave +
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
        const std::string nome = a.secao + "/" + a.chave;
        if (ChaveDeSenha(a)) {
            const TextoSecreto senha =
                a.valor == "-" ? SenhaDoCertificado("Senha (" + nome + "): ") : TextoSecreto();
            std::string texto(senha.Texto());
            GravarSenha(ini, a.secao, a.chave, texto, chave);
            ApagarTexto(texto);
        } else {
            ini.GravarTexto(a.secao, a.chave, a.valor);
        }
        std::cout << nome << " gravada em " << arquivo << "\n";
    }
    return 0;
}

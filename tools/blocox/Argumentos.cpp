/*
 * Turns a subcommand's raw arguments into options and positionals, then uses them to set up the
 * certificate for signing or reading. Ler comes first and rejects whatever the command does not
 * accept; ConfigurarCertificado then picks the back-end and asks for the password last, so a usage
 * error is reported before anyone has to type. Plain copies of the password are wiped once they
 * have been handed over.
 */
#include "Argumentos.h"

#include "DUZeDFeSSL.h"
#include "DUZeDFeUtil.h"
#include "Plataforma.h"
#include "PlataformaTerminal.h"
#include "Subcomandos.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

Argumentos Argumentos::Ler(const std::vector<std::string>& brutos,
                           const std::vector<std::string>& opcoesAceitas, std::size_t posicionaisEsperados) {
    Argumentos a;
    for (std::size_t i = 0; i < brutos.size(); ++i) {
        const std::string& arg = brutos[i];
        if (arg.rfind("--", 0) == 0) {
            const std::string nome = arg.substr(2);
            if (std::find(opcoesAceitas.begin(), opcoesAceitas.end(), nome) == opcoesAceitas.end()) {
                throw ErroDeUso("opção desconhecida: " + arg);
            }
            if (i + 1 >= brutos.size()) {
                throw ErroDeUso("falta o valor de " + arg);
            }
            // Takes the next argument as the value even if it starts with "--"; a repeated option
            // keeps its last value.
            a.opcoes[nome] = brutos[++i];
        } else {
            a.posicionais.push_back(arg);
        }
    }
    if (a.posicionais.size() != posicionaisEsperados) {
        throw ErroDeUso("número de argumentos errado");
    }
    return a;
}

const std::string& Argumentos::Exigir(const std::string& opcao) const {
    const auto achada = opcoes.find(opcao);
    // An option given with an empty value counts as missing.
    if (achada == opcoes.end() || achada->second.empty()) {
        throw ErroDeUso("falta --" + opcao);
    }
    return achada->second;
}

TextoSecreto SenhaDoCertificado(const std::string& pedido) {
    // A variable that is set but empty still counts, so nothing is asked.
    if (std::getenv("BLOCOX_SENHA") != nullptr) {
        return TomarDoAmbiente("BLOCOX_SENHA");
    }
    if (auto digitada = Plataforma::LerSenhaDoTerminal(pedido)) {
        TextoSecreto senha(*digitada);
        ApagarTexto(*digitada);
        return senha;
    }
    std::string linha;
    std::getline(std::cin, linha);
    // getline removes only the \n; the \r of a CRLF line would become part of the password.
    if (!linha.empty() && linha.back() == '\r') {
        linha.pop_back();
    }
    TextoSecreto senha(linha);
    ApagarTexto(linha);
    return senha;
}

std::string ModuloDoArgumento(const Argumentos& argumentos) {
    const auto modulo = argumentos.opcoes.find("modulo");
    return modulo != argumentos.opcoes.end() && !modulo->second.empty() ? modulo->second
                                                                        : std::string(ModuloPKCS11Padrao);
}

void ConfigurarCertificado(TDFeSSL& ssl, const Argumentos& argumentos) {
    const bool pfx = argumentos.opcoes.contains("pfx");
    const bool serie = argumentos.opcoes.contains("serie");
    // Equal means both or neither, and pfx tells the two apart for the message.
    if (pfx == serie) {
        throw ErroDeUso(pfx ? "use --pfx ou --serie, não os dois" : "falta --pfx ou --serie");
    }
    if (pfx) {
        if (argumentos.opcoes.contains("modulo")) {
            throw ErroDeUso("--modulo só vale com --serie");
        }
        ssl.SetSSLLib(TSSLLib::libOpenSSL);
        ssl.SetArquivoPFX(argumentos.Exigir("pfx"));
    } else {
        ssl.SetSSLLib(TSSLLib::libCapicom);
        ssl.SetModuloPKCS11(ModuloDoArgumento(argumentos));
        ssl.SetNumeroSerie(argumentos.Exigir("serie"));
    }
    const TextoSecreto senha = SenhaDoCertificado();
    std::string texto(senha.Texto());
    ssl.SetSenha(texto);
    ApagarTexto(texto);
}

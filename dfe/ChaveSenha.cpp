/*
 * Chooses the scrambling key and uses it to move passwords between plain text and the hexadecimal
 * form held in an INI file. LerSenha and GravarSenha take the key as an argument and never look it
 * up, so a caller gets it from ChaveDeEmbaralhamentoDeSenha first and must pass the same one for
 * both directions.
 */
#include "ChaveSenha.h"

#include "ArquivoIni.h"
#include "ChaveSenhaPadrao.h"
#include "DUZeDFeException.h"
#include "DUZeDFeUtil.h"

#include <cstdlib>

namespace {
// The static is created on first use and then shared by the setter and the lookup.
std::optional<std::string>& chaveDefinida() {
    static std::optional<std::string> chave;
    return chave;
}
} // namespace

std::string ChaveDeEmbaralhamentoDeSenha() {
    std::string chave;
    std::string origem;
    if (chaveDefinida()) {
        chave = *chaveDefinida();
        origem = "definida pelo programa";
    } else if (const char* ambiente = std::getenv(VariavelDaChaveDeSenha); ambiente != nullptr) {
        // A variable that exists but is empty still wins here, so it ends in the exception below
        // instead of falling back to the build value.
        chave = ambiente;
        origem = std::string("variável de ambiente ") + VariavelDaChaveDeSenha;
    } else {
        chave = ChaveSenhaPadrao;
        origem = "valor de compilação";
    }
    if (chave.empty()) {
        throw EDUZeDFeException("A chave de embaralhamento das senhas está vazia (" + origem +
                                "); informe uma chave não vazia.");
    }
    return chave;
}

void DefinirChaveDeEmbaralhamentoDeSenha(std::optional<std::string> chave) {
    chaveDefinida() = std::move(chave);
}

std::string LerSenha(const ArquivoIni& ini, const std::string& secao, const std::string& chave,
                     const std::string& chaveDeEmbaralhamento) {
    // The same scrambling call serves both directions; only the hexadecimal step is reversed.
    return EmbaralharComChave(HexParaBinario(ini.LerTexto(secao, chave, "")), chaveDeEmbaralhamento);
}

void GravarSenha(ArquivoIni& ini, const std::string& secao, const std::string& chave,
                 const std::string& senha, const std::string& chaveDeEmbaralhamento) {
    ini.GravarTexto(secao, chave, BinarioParaHex(EmbaralharComChave(senha, chaveDeEmbaralhamento)));
}

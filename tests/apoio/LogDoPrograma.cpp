/*
 * Splits the program's log lines into kind and message, and reads them from a running child until
 * an expected message shows up.
 */
#include "LogDoPrograma.h"

#include "PlataformaVigia.h"

#include <gtest/gtest.h>

std::string MensagemDoLog(const std::string& linha) {
    // The date's hyphens have no spaces around them, so the first " - " ends the header; later
    // ones stay in the message.
    const auto fim = linha.find(" - ");
    return fim == std::string::npos ? linha : linha.substr(fim + 3);
}

std::string TipoDoLog(const std::string& linha) {
    // For "(abc) ..." the parenthesis closes at 4, so 3 characters are taken from position 1.
    return linha.substr(1, linha.find(')') - 1);
}

std::vector<std::string> LerLogAte(Processo& programa, const std::string& inicio) {
    std::vector<std::string> linhas;
    std::string linha;
    while (programa.LerLinha(linha)) {
        linhas.push_back(linha);
        if (MensagemDoLog(linha).rfind(inicio, 0) == 0) {
            return linhas;
        }
    }
    ADD_FAILURE() << "the log ended before: " << inicio;
    return linhas;
}

std::string LinhaDaPastaVigiada(const std::string& pasta) {
    return "Pasta " + pasta + " vigiada pelos avisos do sistema de arquivos (e verificada a cada " +
           (Plataforma::AvisosOuvemTudo(pasta) ? "300" : "30") + " segundos)";
}

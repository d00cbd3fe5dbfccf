#pragma once

#include "Processo.h"

#include <string>
#include <vector>

// The program's log lines as blocox monitorar writes them: "(kind) yyyy-mm-dd hh:mm:ss - message".
std::string MensagemDoLog(const std::string& linha);
std::string TipoDoLog(const std::string& linha);

// Reads log lines from the program up to the first whose message starts with the text; all of
// them, in order. The test fails when the log ends before.
std::vector<std::string> LerLogAte(Processo& programa, const std::string& inicio);

// The line that says the outbox folder is watched, with the safety look the program chooses for
// it: the long one where a watch there hears of every change (a local disk), the short one
// elsewhere (a share).
std::string LinhaDaPastaVigiada(const std::string& pasta);

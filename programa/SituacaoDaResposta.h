#pragma once

#include <string>
#include <vector>

// One line of the activity log: its kind ("info", "erro") and its text.
struct LinhaDaSituacao {
    std::string tipo;
    std::string mensagem;
};

// What the log says of the reception service's answer to a send or a consultation: its
// processing situation ("Situação do processamento: 1 - Processado"), and for an error situation
// an "erro" line: inicioDoErro, the answer's reason, then what the answer is about in parentheses
// (sobre, when given). Nothing for an answer that carries no situation: it is written as it came,
// and the point-of-sale software reads it.
std::vector<LinhaDaSituacao> LinhasDaSituacao(const std::string& retorno, const std::string& inicioDoErro,
                                              const std::string& sobre = {});

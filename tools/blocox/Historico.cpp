// blocox historico [--desde DATA] [--json] [--config ARQUIVO.ini]: the till's ledger, every attempt
// to send a document, newest first. Read only: it runs beside the window or blocox monitorar.
#include "Argumentos.h"
#include "LivroDoCaixa.h"
#include "Subcomandos.h"
#include "Transmissao.h"

#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>

namespace {

// Date, name, type and result are written for every record; the other parts appear only when
// filled, each bringing its own separator, so a missing one leaves no stray comma.
std::string Linha(const RegistroDeEnvio& r) {
    std::string linha = r.enviadoEmLocal + " " + r.nome + " (" + r.tipo + ") " + r.resultado;
    if (r.reenvio) {
        linha += " (reenvio)";
    }
    if (!r.recibo.empty()) {
        linha += ", recibo " + r.recibo;
    }
    // Tests presence, not value: a stored 0 is still printed. With 1 and an empty description the
    // part reads as the number alone, without a dangling dash.
    if (r.situacao) {
        linha += ", situa\xC3\xA7\xC3\xA3o " + std::to_string(*r.situacao) +
                 (r.descricao.empty() ? "" : " - " + r.descricao);
    }
    if (!r.mensagem.empty()) {
        linha += ", mensagem: " + r.mensagem;
    }
    // A failure text may span lines, and a raw break would split the record in two. Each CR and LF
    // becomes its own space, so a CRLF leaves two.
    if (!r.falha.empty()) {
        std::string falha = r.falha;
        std::replace(falha.begin(), falha.end(), '\r', ' ');
        std::replace(falha.begin(), falha.end(), '\n', ' ');
        linha += ": " + falha;
    }
    if (!r.arquivoResposta.empty()) {
        linha += "; resposta " + r.arquivoResposta;
    }
    if (!r.copia.empty()) {
        linha += "; c\xC3\xB3pia " + r.copia;
    }
    return linha;
}

// Every key is present in every record, so a reader can tell an empty field (null) from an unknown
// one. Fields without ouNulo are written as stored, even when empty.
nlohmann::json Json(const RegistroDeEnvio& r) {
    using nlohmann::json;
    // Both branches are wrapped in json because the conditional operator needs one common type.
    const auto ouNulo = [](const std::string& texto) { return texto.empty() ? json(nullptr) : json(texto); };
    return json{{"id", r.id},
                {"nome", r.nome},
                {"tipo", r.tipo},
                {"resumoSha256", r.resumo},
                {"assinadoEm", ouNulo(r.assinadoEmLocal)},
                {"enviadoEm", r.enviadoEmLocal},
                {"respondidoEm", ouNulo(r.respondidoEmLocal)},
                {"resultado", r.resultado},
                {"reenvio", r.reenvio},
                {"recibo", ouNulo(r.recibo)},
                {"situacao", r.situacao ? json(*r.situacao) : json(nullptr)},
                {"descricao", ouNulo(r.descricao)},
                {"mensagem", ouNulo(r.mensagem)},
                {"arquivoResposta", ouNulo(r.arquivoResposta)},
                {"copia", ouNulo(r.copia)},
                {"falha", ouNulo(r.falha)}};
}

} // namespace

int Historico(const std::vector<std::string>& argumentos) {
    // The flag is removed before parsing because the option names given to Ler do not include it.
    // A shorter list then means it was there, however often it was repeated.
    std::vector<std::string> semJson;
    std::copy_if(argumentos.begin(), argumentos.end(), std::back_inserter(semJson),
                 [](const std::string& a) { return a != "--json"; });
    const bool json = semJson.size() != argumentos.size();
    const Argumentos a = Argumentos::Ler(semJson, {"config", "desde"}, 0);
    std::string desde;
    if (const auto opcao = a.opcoes.find("desde"); opcao != a.opcoes.end()) {
        desde = opcao->second;
        // Checked before the ledger is opened; without --desde the text stays empty and goes to
        // Listar that way.
        if (!DataValida(desde)) {
            throw ErroDeUso("data inv\xC3\xA1lida para --desde: " + desde + " (AAAA-MM-DD)");
        }
    }
    LivroDoCaixa livro(ArquivoDoLivro(ArquivoDeConfiguracoes(a)), true);
    const std::vector<RegistroDeEnvio> registros = livro.Listar(desde);
    if (json) {
        // Created explicitly as an array: a default json value is null, and an empty ledger would
        // then print null instead of [].
        nlohmann::json lista = nlohmann::json::array();
        for (const RegistroDeEnvio& r : registros) {
            lista.push_back(Json(r));
        }
        const nlohmann::json saida{{"livro", livro.Caminho()}, {"envios", lista}};
        // A name that is not UTF-8 must not cost the whole answer.
        std::cout << saida.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        return 0;
    }
    // An empty result is not a failure: the note goes to standard output and the status stays 0.
    // The JSON branch has already returned, so its output never carries this sentence.
    if (registros.empty()) {
        std::cout << "Nenhum envio registrado em " << livro.Caminho() << "\n";
    }
    for (const RegistroDeEnvio& r : registros) {
        std::cout << Linha(r) << "\n";
    }
    return 0;
}

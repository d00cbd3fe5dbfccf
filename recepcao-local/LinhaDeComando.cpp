/*
 * Walks the arguments once from left to right, filling a LinhaDeComando, and then checks that the
 * required options are there. A bad option, value or misbehaviour throws at the point where it is
 * met, so a caller gets either a complete result or the reason.
 */
#include "LinhaDeComando.h"

#include <charconv>
#include <stdexcept>

const char* const TextoDeAjuda =
    "uso: recepcao-local --certificado SERVIDOR.pem --chave SERVIDOR-key.pem --ca CA.pem --pasta PASTA\n"
    "                    [--endereco 127.0.0.1] [--porta 0] [--xmlsec1 xmlsec1]\n"
    "                    [--verificador xmlsec1|biblioteca]\n"
    "                    [--falha ESPEC]... [--falha-permanente ESPEC] [--detalhar]\n"
    "ESPEC: atraso:MS | erro500 | vazio | derrubar | estagnar:MS | gotejar:MS | html | sem-resultado\n"
    "       | resultado-vazio | binario | enorme:MIB | sem-fim\n";

namespace {

// Turns the empty result of LerFalha into an exception, so both misbehaviour options report a bad
// text alike.
Falha FalhaDe(const std::string& texto) {
    const auto f = LerFalha(texto);
    if (!f) {
        throw std::invalid_argument("falha desconhecida: " + texto);
    }
    return *f;
}

} // namespace

LinhaDeComando LerLinhaDeComando(const std::vector<std::string>& argumentos) {
    LinhaDeComando l;
    for (size_t i = 0; i < argumentos.size(); ++i) {
        const std::string& a = argumentos[i];
        // Takes the next argument and moves the loop's index past it, so each option must call
        // this once at most. Whatever follows counts as the value, even when it looks like an
        // option: "--chave --ca" makes "--ca" the key's path.
        auto valor = [&]() -> const std::string& {
            if (i + 1 >= argumentos.size()) {
                throw std::invalid_argument(a + " precisa de um valor");
            }
            return argumentos[++i];
        };
        if (a == "--ajuda" || a == "-h" || a == "--help") {
            l.ajuda = true;
        } else if (a == "--certificado") {
            l.opcoes.certificado = valor();
        } else if (a == "--chave") {
            l.opcoes.chave = valor();
        } else if (a == "--ca") {
            l.opcoes.caClientes = valor();
        } else if (a == "--pasta") {
            l.opcoes.pasta = valor();
        } else if (a == "--endereco") {
            l.opcoes.endereco = valor();
        } else if (a == "--porta") {
            const std::string& p = valor();
            int porta = -1;
            auto [fim, erro] = std::from_chars(p.data(), p.data() + p.size(), porta);
            // The whole text must be a number: "80a" leaves fim before the end. Zero is accepted
            // and 65536 is not.
            if (erro != std::errc() || fim != p.data() + p.size() || porta < 0 || porta > 65535) {
                throw std::invalid_argument("porta inválida: " + p);
            }
            l.opcoes.porta = porta;
        } else if (a == "--xmlsec1") {
            l.opcoes.xmlsec1 = valor();
        } else if (a == "--verificador") {
            const std::string& nome = valor();
            const auto verificador = LerVerificador(nome);
            if (!verificador) {
                throw std::invalid_argument("verificador desconhecido: " + nome + " (xmlsec1 ou biblioteca)");
            }
            l.opcoes.verificador = *verificador;
        } else if (a == "--falha") {
            // Repeating this option adds to the list, while a repeated --falha-permanente replaces
            // the earlier one.
            l.falhas.push_back(FalhaDe(valor()));
        } else if (a == "--falha-permanente") {
            l.permanente = FalhaDe(valor());
        } else if (a == "--detalhar") {
            l.opcoes.detalhar = true;
        } else {
            throw std::invalid_argument("opção desconhecida: " + a);
        }
    }
    // Help alone is a valid command line, so nothing is required with it; an unknown option beside
    // it has already thrown in the loop.
    if (!l.ajuda) {
        // The pairs point into l.opcoes and are tested for emptiness, so an option given an empty
        // value is refused too. The first empty one in this order is the one reported.
        for (const auto& [nome, campo] :
             {std::pair{"--certificado", &l.opcoes.certificado}, std::pair{"--chave", &l.opcoes.chave},
              std::pair{"--ca", &l.opcoes.caClientes}, std::pair{"--pasta", &l.opcoes.pasta}}) {
            if (campo->empty()) {
                throw std::invalid_argument(std::string(nome) + " é obrigatório");
            }
        }
    }
    return l;
}

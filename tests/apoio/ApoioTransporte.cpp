/*
 * Gives transport tests a local TLS reception service, SOAP request envelopes and helpers for
 * reading values out of XML text. A document is escaped before it enters pXml; in the other
 * direction, ConteudoDe cuts out an element's raw text and DecodificarEntidades turns it back into
 * markup. PortaFechada stands apart and yields a loopback port number.
 */
#include "ApoioTransporte.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

// The flag changes only the server's certificate and key; the client CA stays the same. The
// service has been started when the constructor returns.
ServicoDeTeste::ServicoDeTeste(bool certificadoDesconhecido) {
    OpcoesRecepcao o;
    const std::string servidor = certificadoDesconhecido ? "servidor-desconhecido" : "servidor";
    o.certificado = Pki(servidor + ".pem");
    o.chave = Pki(servidor + "-key.pem");
    o.caClientes = Pki("ca.pem");
    o.pasta = pasta.Em("recebidos");
    servico = std::make_unique<RecepcaoLocal>(o);
    servico->Iniciar();
}

std::string EnvelopeSoap(const std::string& operacao, const std::string& conteudo) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap12:Envelope "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body><" +
           operacao + " xmlns=\"http://tempuri.org/\">" + conteudo + "</" + operacao +
           "></soap12:Body></soap12:Envelope>";
}

// Works on one source character at a time, so added ampersands are not escaped again: a<b&c
// becomes a&lt;b&amp;c.
std::string EscaparParaPXml(const std::string& documento) {
    std::string r;
    for (char c : documento) {
        switch (c) {
        case '&':
            r += "&amp;";
            break;
        case '<':
            r += "&lt;";
            break;
        case '>':
            r += "&gt;";
            break;
        case '"':
            r += "&quot;";
            break;
        case '\'':
            r += "&#39;";
            break;
        default:
            r += c;
        }
    }
    return r;
}

std::string EnvelopeEnviar(const std::string& documento) {
    return EnvelopeSoap("Enviar", "<pXml>" + EscaparParaPXml(documento) + "</pXml>");
}

// The receipt goes in unescaped, so it must hold no markup characters.
std::string EnvelopeConsultar(const std::string& recibo) {
    return EnvelopeSoap("Consultar", "<pRecibo>" + recibo + "</pRecibo>");
}

std::string EnvelopeValidar(const std::string& documento) {
    return EnvelopeSoap("Validar",
                        "<pXml>" + EscaparParaPXml(documento) +
                            "</pXml><pValidarPafEcf>false</pValidarPafEcf><pValidarEcf>false</pValidarEcf>");
}

// Matches an opening tag without attributes and the first closing tag; a missing element and an
// empty one both give an empty string. For tag a around the text 12, inicio is 0 and fim is 5, so
// 5 - 0 - 3 = 2 characters are taken.
std::string ConteudoDe(const std::string& texto, const std::string& tag) {
    const std::string abre = "<" + tag + ">";
    const std::string fecha = "</" + tag + ">";
    const auto inicio = texto.find(abre);
    const auto fim = texto.find(fecha);
    if (inicio == std::string::npos || fim == std::string::npos || fim < inicio) {
        return "";
    }
    return texto.substr(inicio + abre.size(), fim - inicio - abre.size());
}

std::string DecodificarEntidades(const std::string& texto) {
    std::string r;
    for (size_t i = 0; i < texto.size(); ++i) {
        struct Entidade {
            const char* nome;
            char c;
        };
        static const Entidade entidades[] = {{"&lt;", '<'},   {"&gt;", '>'},    {"&quot;", '"'},
                                             {"&#39;", '\''}, {"&apos;", '\''}, {"&amp;", '&'}};
        bool trocou = false;
        for (const auto& e : entidades) {
            const std::string nome = e.nome;
            if (texto.compare(i, nome.size(), nome) == 0) {
                r += e.c;
                // The loop's own increment adds the last step. Decoded text is not scanned again,
                // so &amp;lt; ends as &lt;.
                i += nome.size() - 1;
                trocou = true;
                break;
            }
        }
        if (!trocou) {
            r += texto[i];
        }
    }
    return r;
}

int PortaFechada() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) {
        throw std::runtime_error("socket");
    }
    sockaddr_in e{};
    e.sin_family = AF_INET;
    e.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t t = sizeof e;
    // The port is still zero here, which lets the system choose a free one; getsockname then
    // writes the choice back into e.
    const bool ligado = bind(s, reinterpret_cast<sockaddr*>(&e), sizeof e) == 0 &&
                        getsockname(s, reinterpret_cast<sockaddr*>(&e), &t) == 0;
    close(s);
    if (!ligado) {
        throw std::runtime_error("bind");
    }
    return ntohs(e.sin_port);
}

// Placeholder until the libcurl transport lands: it keeps the settings and refuses to send.
#include "HttpCliente.h"

struct HttpCliente::Estado {
    std::string pkcs12;
    std::string senha;
    std::string corpoResposta;
};

HttpCliente::HttpCliente() : estado(std::make_unique<Estado>()) {}
HttpCliente::~HttpCliente() = default;
void HttpCliente::ReiniciarRequisicao() {}
void HttpCliente::DefinirCertificadoCliente(const std::string& pkcs12, const std::string& senha) {
    estado->pkcs12 = pkcs12;
    estado->senha = senha;
}
bool HttpCliente::TemCertificadoCliente() const { return !estado->pkcs12.empty(); }
void HttpCliente::DefinirTimeOut(int) {}
void HttpCliente::DefinirProxy(const std::string&, const std::string&, const std::string&, const std::string&) {}
void HttpCliente::DefinirTipoConteudo(const std::string&) {}
void HttpCliente::AdicionarCabecalho(const std::string&) {}
void HttpCliente::DefinirArquivoCA(const std::string&) {}
bool HttpCliente::Executar(const std::string&, const std::string&, const std::string&) { return false; }
const std::string& HttpCliente::CorpoResposta() const { return estado->corpoResposta; }
int HttpCliente::CodigoStatus() const { return 500; }
int HttpCliente::CodigoErro() const { return 1; }
std::string HttpCliente::TextoErro() const { return "not implemented"; }

// The HTTP client of the PFX back-end over libcurl. One easy handle lives as long as the object:
// curl keeps its connections and TLS sessions in the handle, so a second request to the same
// server reuses them.
#include "HttpCliente.h"

#include "CurlComum.h"
#include "DUZeDFeUtil.h"
#include "Owners.h"
#include "ProvedoresOpenSSL.h"
#include "TextoSecreto.h"

#include <array>
#include <cstdlib>
#include <curl/curl.h>
#include <mutex>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace {

// Runs for each new connection's TLS context, after curl's own settings: TLS 1.2 at least
// whatever the system's OpenSSL configuration allows, and the CA file's certificates added to the
// store curl already filled with the system's roots.
CURLcode PrepararContextoTlsDoPfx(CURL* /*curl*/, void* sslCtx, void* dados) {
    if (const CURLcode r = ExigirTls12(sslCtx); r != CURLE_OK) {
        return r;
    }
    const auto& arquivoCA = *static_cast<const std::string*>(dados);
    return arquivoCA.empty() ? CURLE_OK : AcrescentarCAsAoContexto(sslCtx, arquivoCA);
}

} // namespace

using CurlMulti = std::unique_ptr<CURLM, FreeWith<curl_multi_cleanup>>;

struct HttpCliente::Estado {
    // The easy handle outlives the multi handle, whose cache holds the connections.
    CurlEasy curl;
    CurlMulti multi;
    std::string pkcs12;
    TextoSecreto senha;
    int timeOut = 0;
    std::string proxyHost;
    std::string proxyPorta;
    std::string proxyUsuario;
    TextoSecreto proxySenha;
    std::string tipoConteudo;
    std::vector<std::string> cabecalhos;
    std::string arquivoCA;
    CorpoDaResposta resposta;
    int status = 0;
    CURLcode erro = CURLE_OK;
    std::array<char, CURL_ERROR_SIZE> textoErro{};
    std::string detalheErro;    // the client's own word on a failure, where curl's buffer has none
    bool pedidoEnviado = false; // of the last exchange: its request went out whole
    bool interrompida = false;  // the last exchange was cut by the process's stop request
    std::string identidadeDasConexoes;

    // Every option is set again for each request: the handle was reset, but curl_easy_reset
    // keeps the live connections and the TLS session cache.
    CURLcode Configurar(const std::string& metodo, const std::string& url, const std::string& corpo,
                        curl_slist* listaCabecalhos);
};

CURLcode HttpCliente::Estado::Configurar(const std::string& metodo, const std::string& url,
                                         const std::string& corpo, curl_slist* listaCabecalhos) {
    CURL* c = curl.get();
    CURLcode r = CURLE_OK;
    auto definir = [&r](CURLcode resultado) {
        if (r == CURLE_OK) {
            r = resultado;
        }
    };
    definir(curl_easy_setopt(c, CURLOPT_URL, url.c_str()));
    // What EsquemaAceito let through, and never a scheme curl would guess from a host name.
    definir(curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https"));
    definir(curl_easy_setopt(c, CURLOPT_DEFAULT_PROTOCOL, "http"));
    definir(curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L));
    definir(curl_easy_setopt(c, CURLOPT_ERRORBUFFER, textoErro.data()));
    definir(curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)));
    definir(curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, AcumularCorpo));
    definir(curl_easy_setopt(c, CURLOPT_WRITEDATA, &resposta));
    // An announced length above the limit is refused before the body comes.
    definir(curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(TamanhoMaximoDaResposta)));
    definir(curl_easy_setopt(c, CURLOPT_HTTPHEADER, listaCabecalhos));

    if (metodo == "POST") {
        definir(curl_easy_setopt(c, CURLOPT_POST, 1L));
    } else if (metodo == "GET") {
        definir(curl_easy_setopt(c, CURLOPT_HTTPGET, 1L));
    } else {
        definir(curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, metodo.c_str()));
    }
    if (metodo != "GET") {
        definir(curl_easy_setopt(c, CURLOPT_POSTFIELDS, corpo.data()));
        definir(curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corpo.size())));
    }

    // An empty proxy name also keeps curl from taking one from the environment.
    definir(curl_easy_setopt(c, CURLOPT_PROXY, proxyHost.c_str()));
    if (!proxyHost.empty()) {
        definir(curl_easy_setopt(c, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP)));
        if (!proxyPorta.empty()) {
            definir(curl_easy_setopt(c, CURLOPT_PROXYPORT, std::strtol(proxyPorta.c_str(), nullptr, 10)));
        }
        if (!proxyUsuario.empty()) {
            definir(curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, proxyUsuario.c_str()));
            definir(curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, proxySenha.CStr()));
        }
        const bool seguro = EsquemaDaUrl(url) == "https";
        definir(curl_easy_setopt(c, CURLOPT_HTTPPROXYTUNNEL, seguro ? 1L : 0L));
    }

    if (!pkcs12.empty()) {
        curl_blob blob{pkcs12.data(), pkcs12.size(), CURL_BLOB_COPY};
        definir(curl_easy_setopt(c, CURLOPT_SSLCERT_BLOB, &blob));
        definir(curl_easy_setopt(c, CURLOPT_SSLCERTTYPE, "P12"));
        definir(curl_easy_setopt(c, CURLOPT_KEYPASSWD, senha.CStr()));
    }

    definir(curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L));
    definir(curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L));
    definir(curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)));
    definir(curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, PrepararContextoTlsDoPfx));
    definir(curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &arquivoCA));
    if (!arquivoCA.empty()) {
#if LIBCURL_VERSION_NUM >= 0x075700
        // Where curl caches one store for all connections of the handle (builds without a CA
        // path), the CA file's certificates must not stay in it after the setting changes.
        definir(curl_easy_setopt(c, CURLOPT_CA_CACHE_TIMEOUT, 0L));
#endif
    }
    return r;
}

HttpCliente::HttpCliente() : estado(std::make_unique<Estado>()) {}

HttpCliente::~HttpCliente() = default;

void HttpCliente::ReiniciarRequisicao() {
    estado->tipoConteudo.clear();
    estado->cabecalhos.clear();
    estado->resposta.Liberar();
}

void HttpCliente::DefinirCertificadoCliente(const std::string& pkcs12, std::string_view senha) {
    estado->pkcs12 = pkcs12;
    estado->senha.Definir(senha);
}

bool HttpCliente::TemCertificadoCliente() const {
    return !estado->pkcs12.empty();
}

void HttpCliente::DefinirTimeOut(int milissegundos) {
    estado->timeOut = milissegundos;
}

void HttpCliente::DefinirProxy(const std::string& host, const std::string& porta, const std::string& usuario,
                               std::string_view senha) {
    estado->proxyHost = host;
    estado->proxyPorta = porta;
    estado->proxyUsuario = usuario;
    estado->proxySenha.Definir(senha);
}

void HttpCliente::DefinirTipoConteudo(const std::string& tipo) {
    estado->tipoConteudo = tipo;
}

void HttpCliente::AdicionarCabecalho(const std::string& linha) {
    estado->cabecalhos.push_back(linha);
}

void HttpCliente::DefinirArquivoCA(const std::string& caminho) {
    estado->arquivoCA = caminho;
}

bool HttpCliente::Executar(const std::string& metodo, const std::string& url, const std::string& corpo) {
    Estado& e = *estado;
    e.status = 500;
    e.erro = CURLE_OK;
    e.textoErro[0] = '\0';
    e.detalheErro.clear();
    e.pedidoEnviado = false;
    e.interrompida = false;
    e.resposta.Liberar();
    if (!EsquemaAceito(url)) {
        e.erro = CURLE_UNSUPPORTED_PROTOCOL;
        e.detalheErro = DetalheEsquemaRecusado(url);
        return false;
    }

    // Before curl touches a PKCS#12: files protected with RC2 or 3DES need the legacy provider.
    GarantirProvedoresOpenSSL();
    IniciarCurl();
    // Connections live in the handle: a new client certificate or CA file gets a new handle.
    const std::string identidade = ChaveDasConexoes(Sha256Hex(e.pkcs12), e.arquivoCA);
    if (identidade != e.identidadeDasConexoes) {
        e.multi.reset();
        e.curl.reset();
        e.identidadeDasConexoes = identidade;
    }
    if (!e.curl || !e.multi) {
        e.multi.reset();
        e.curl.reset(curl_easy_init());
        e.multi.reset(curl_multi_init());
        if (!e.curl || !e.multi) {
            e.identidadeDasConexoes.clear();
            e.erro = CURLE_FAILED_INIT;
            return false;
        }
    } else {
        curl_easy_reset(e.curl.get());
    }

    // curl would add "Accept: */*" and, for large bodies, "Expect: 100-continue"; the request
    // carries only what the caller asked for.
    CurlLista lista;
    auto acrescentar = [&lista](const std::string& linha) {
        curl_slist* nova = curl_slist_append(lista.get(), linha.c_str());
        if (nova == nullptr) {
            return false;
        }
        // The head stays the same once the list has a first node.
        if (nova != lista.get()) {
            lista.reset(nova);
        }
        return true;
    };
    bool listaOk = acrescentar("Accept:") && acrescentar("Expect:");
    if (!e.tipoConteudo.empty()) {
        listaOk = listaOk && acrescentar("Content-Type: " + e.tipoConteudo);
    }
    for (const auto& linha : e.cabecalhos) {
        listaOk = listaOk && acrescentar(linha);
    }
    if (!listaOk) {
        e.erro = CURLE_OUT_OF_MEMORY;
        return false;
    }

    e.erro = e.Configurar(metodo, UrlComEsquema(url), corpo, lista.get());
    if (e.erro == CURLE_OK) {
        const DesfechoDaTransferencia d = TransferirUmaVez(
            e.multi.get(), e.curl.get(), e.timeOut, metodo == "GET" ? 0 : corpo.size(), e.textoErro.data());
        e.erro = d.codigo;
        e.pedidoEnviado = d.pedidoEnviado;
        e.interrompida = d.interrompida;
        if (!d.detalhe.empty()) {
            e.detalheErro = d.detalhe;
        } else if (d.interrompida || d.codigo == CURLE_GOT_NOTHING) {
            // curl's buffer speaks of a callback that refused; what ended it is said by the code.
            e.textoErro[0] = '\0';
        }
    }
    if (e.resposta.excedeu || e.erro == CURLE_FILESIZE_EXCEEDED) {
        e.erro = CURLE_FILESIZE_EXCEEDED;
        e.detalheErro = DetalheRespostaGrandeDemais();
    }
    if (e.erro != CURLE_OK) {
        e.resposta.Liberar();
    }
    long codigo = 0;
    if (curl_easy_getinfo(e.curl.get(), CURLINFO_RESPONSE_CODE, &codigo) == CURLE_OK && codigo > 0) {
        e.status = static_cast<int>(codigo);
    }
    // The header list dies with this call; the handle must not keep pointing at it.
    // Clearing a pointer option cannot fail.
    static_cast<void>(curl_easy_setopt(e.curl.get(), CURLOPT_HTTPHEADER, nullptr));
    return e.erro == CURLE_OK;
}

bool HttpCliente::ResultadoIncerto() const {
    return estado->erro != CURLE_OK && !estado->interrompida && estado->pedidoEnviado;
}

bool HttpCliente::Interrompida() const {
    return estado->interrompida;
}

bool HttpCliente::PedidoEnviado() const {
    return estado->pedidoEnviado;
}

const std::string& HttpCliente::CorpoResposta() const {
    return estado->resposta.texto;
}

int HttpCliente::CodigoStatus() const {
    return estado->status;
}

int HttpCliente::CodigoErro() const {
    return static_cast<int>(estado->erro);
}

std::string HttpCliente::TextoErro() const {
    if (estado->erro == CURLE_OK) {
        return "";
    }
    if (!estado->detalheErro.empty()) {
        return estado->detalheErro;
    }
    if (estado->textoErro[0] != '\0') {
        return estado->textoErro.data();
    }
    return curl_easy_strerror(estado->erro);
}

std::string HttpCliente::Explicacao() const {
    if (estado->erro == CURLE_OK) {
        return "";
    }
    return ExplicacaoDoErroCurl(static_cast<int>(estado->erro), TextoErro());
}

// The store back-end's HTTP client over libcurl. The client keeps its own rules (URL split and
// defaults, header text, agent, proxy name, time-outs, success rule, messages); curl performs
// the request. Time-outs keep their meaning per phase: the connection (TCP, proxy tunnel and TLS
// handshake) must be made within TimeOut, and afterwards the exchange fails when nothing moves, in
// either direction, for TimeOut; a slow transfer that keeps moving is cut only by the limit on the
// whole exchange, which grows with the body. These rules, one attempt per request and the stop
// request are the PFX client's too (TransferirUmaVez).
#include "DUZeHTTPReqResp.h"

#include "CurlComum.h"
#include "DUZeDFeException.h"
#include "DUZeDFeUtil.h"
#include "Owners.h"
#include "ProvedoresOpenSSL.h"

#include <algorithm>
#include <array>
#include <curl/curl.h>
#include <exception>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <utility>

namespace {

using CurlMulti = std::unique_ptr<CURLM, FreeWith<curl_multi_cleanup>>;
using CurlUrl = std::unique_ptr<CURLU, FreeWith<curl_url_cleanup>>;

const char* const Agente = "Borland SOAP 1.2";

std::string ParteDaUrl(CURLU* url, CURLUPart parte) {
    char* valor = nullptr;
    if (curl_url_get(url, parte, &valor, 0) != CURLUE_OK || valor == nullptr) {
        return "";
    }
    std::string texto = valor;
    curl_free(valor);
    return texto;
}

// curl's URL parser as the splitter. A URL it cannot read leaves no host, which the connection
// step refuses.
PartesURL DividirUrlComCurl(const std::string& url) {
    PartesURL partes;
    if (url.empty()) {
        return partes;
    }
    // curl's own default scheme would be https; a URL without one is plain HTTP.
    const std::string comEsquema = url.find("://") == std::string::npos ? "http://" + url : url;
    CurlUrl u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, comEsquema.c_str(),
                           CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS) != CURLUE_OK) {
        partes.host.clear();
        return partes;
    }
    partes.esquema = ParteDaUrl(u.get(), CURLUPART_SCHEME);
    partes.host = ParteDaUrl(u.get(), CURLUPART_HOST);
    partes.porta = ParteDaUrl(u.get(), CURLUPART_PORT);
    if (partes.porta.empty()) {
        partes.porta = Maiusculas(partes.esquema) == "HTTPS" ? "443" : "80";
    }
    partes.caminho = ParteDaUrl(u.get(), CURLUPART_PATH);
    if (partes.caminho.empty()) {
        partes.caminho = "/";
    }
    return partes;
}

// What the TLS callback of one request reads, and what it leaves for the request.
struct DadosTls {
    const std::string* arquivoCA = nullptr;
    const IdentidadeTls* identidade = nullptr;
    // What getting the key raised: kept here, as nothing may pass through curl's C frames.
    std::exception_ptr falhaDaChave;
};

// One curl option set on the handle; false when curl refused it.
template <class Valor> bool Definir(CURL* c, CURLoption opcao, Valor valor) {
    return curl_easy_setopt(c, opcao, valor) == CURLE_OK;
}

} // namespace

struct TDUZeHTTPReqResp::Estado {
    // The easy handle outlives the multi handle that holds the connections.
    CurlEasy easy;
    CurlMulti multi;
    std::string identidadeDasConexoes;
    CURLcode ultimoErro = CURLE_OK;
    long ultimoStatus = 0; // 0 = no status line yet
    CorpoDaResposta corpo;
    std::array<char, CURL_ERROR_SIZE> textoErro{};
    DesfechoDaTransferencia desfecho; // of the last request

    // What the TLS callback and the header option point at; lives as long as the request.
    std::string arquivoCA;
    std::shared_ptr<const IdentidadeTls> identidade;
    DadosTls dadosTls;
    CurlLista cabecalhos;
};

namespace {

// Runs for each new connection's TLS context: the further CAs, then the client certificate with
// its key. The key goes to OpenSSL as an object, so a token key signs the handshake on the token.
// A key that cannot sign RSA-PSS cannot answer a TLS 1.3 certificate request: for it the
// connection stays at TLS 1.2 and offers only PKCS#1 v1.5 signature algorithms. Never below TLS
// 1.2, whatever the system's OpenSSL configuration allows.
CURLcode PrepararContextoTls(CURL* /*curl*/, void* sslCtx, void* dados) {
    auto& d = *static_cast<DadosTls*>(dados);
    auto* ctx = static_cast<SSL_CTX*>(sslCtx);
    if (const CURLcode r = ExigirTls12(sslCtx); r != CURLE_OK) {
        return r;
    }
    if (!d.arquivoCA->empty()) {
        const CURLcode r = AcrescentarCAsAoContexto(sslCtx, *d.arquivoCA);
        if (r != CURLE_OK) {
            return r;
        }
    }
    if (d.identidade == nullptr) {
        return CURLE_OK;
    }
    EVP_PKEY* chave = nullptr;
    try {
        chave = d.identidade->Chave();
    } catch (...) {
        d.falhaDaChave = std::current_exception();
        return CURLE_SSL_CERTPROBLEM;
    }
    bool ok = chave != nullptr && SSL_CTX_use_certificate(ctx, d.identidade->Certificado()) == 1 &&
              SSL_CTX_use_PrivateKey(ctx, chave) == 1 && SSL_CTX_check_private_key(ctx) == 1;
    if (ok && !d.identidade->AssinaPss()) {
        ok = SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION) == 1 &&
             SSL_CTX_set1_client_sigalgs_list(ctx, "RSA+SHA256:RSA+SHA1") == 1;
    }
    ERR_clear_error();
    return ok ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
}

} // namespace

TDUZeHTTPReqResp::TDUZeHTTPReqResp() : estado(std::make_unique<Estado>()) {}

TDUZeHTTPReqResp::~TDUZeHTTPReqResp() = default;

void TDUZeHTTPReqResp::DefinirCertificado(std::shared_ptr<const IdentidadeTls> certificado) {
    if (certificado != FCertificado) {
        FCertificado = std::move(certificado);
    }
}

void TDUZeHTTPReqResp::Executar(const std::string& DadosEnviar, std::stringstream& Resposta) {
    Dados = DadosEnviar;
    Executar(Resposta);
}

void TDUZeHTTPReqResp::AtualizarCodigos() {
    CodigoErroInterno = static_cast<std::int32_t>(estado->ultimoErro);
    CodigoHTTP = estado->ultimoStatus > 0 ? static_cast<std::int32_t>(estado->ultimoStatus) : 4;
}

std::int32_t TDUZeHTTPReqResp::StatusDaUltimaResposta() const {
    return static_cast<std::int32_t>(estado->ultimoStatus);
}

// The request as its steps: the session, the options of this request, the header lines, the
// transfer, and what it came to.
void TDUZeHTTPReqResp::Executar(std::stringstream& Resposta) {
    RecusarEsquemaNaoAceito();
    const PartesURL partes = DividirURL(URL);
    const bool seguro = Maiusculas(partes.esquema) == "HTTPS";
    const bool usarCertificado = seguro && FCertificado != nullptr;
    AbrirSessao(seguro, usarCertificado);
    DefinirTempos();
    DefinirPedido(partes, seguro);
    AtualizarCodigos();
    DefinirTls(seguro, usarCertificado);
    DefinirCredenciaisDoProxy();
    DefinirCabecalhos(partes);
    RealizarTransferencia(Resposta);
    EntregarResultado(Resposta);
}

void TDUZeHTTPReqResp::RecusarEsquemaNaoAceito() {
    if (EsquemaAceito(URL)) {
        return;
    }
    // Nothing is opened for it: not a file, not a connection.
    estado->ultimoErro = CURLE_UNSUPPORTED_PROTOCOL;
    estado->ultimoStatus = 0;
    AtualizarCodigos();
    throw EDUZeHTTPReqResp(TextoRequisicaoNaoEnviada() + "\r\n" +
                           ExplicacaoDoErroCurl(CodigoErroInterno, DetalheEsquemaRecusado(URL)));
}

// The agent and the proxy belong to the session; a session whose connections were made with
// another certificate or CA file is replaced, so those connections are never reused.
void TDUZeHTTPReqResp::AbrirSessao(bool seguro, bool usarCertificado) {
    Estado& e = *estado;
    GarantirProvedoresOpenSSL();
    IniciarCurl();
    const std::string identidade = ChaveDasConexoes(
        usarCertificado ? FCertificado->Impressao() : "sem certificado", seguro ? ArquivoCA : "");
    if (!e.easy || !e.multi || identidade != e.identidadeDasConexoes) {
        e.multi.reset();
        e.easy.reset();
        e.multi.reset(curl_multi_init());
        e.easy.reset(curl_easy_init());
        e.identidadeDasConexoes = identidade;
    } else {
        curl_easy_reset(e.easy.get());
    }
    e.ultimoErro = CURLE_OK;
    e.ultimoStatus = 0;
    CURL* c = e.easy.get();
    if (c == nullptr || e.multi == nullptr || !Definir(c, CURLOPT_NOSIGNAL, 1L) ||
        !Definir(c, CURLOPT_USERAGENT, Agente) || !Definir(c, CURLOPT_PROTOCOLS_STR, "http,https")) {
        e.identidadeDasConexoes.clear();
        throw EDUZeHTTPReqResp("Erro: Internet Open or Proxy");
    }
    if (!ProxyHost.empty()) {
        const std::string nome =
            ProxyPort.empty() || ProxyPort == "0" ? ProxyHost : ProxyHost + ":" + ProxyPort;
        // A proxy named without a port listens on the HTTP port, not on curl's 1080.
        if (!Definir(c, CURLOPT_PROXY, nome.c_str()) ||
            !Definir(c, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP)) ||
            !Definir(c, CURLOPT_PROXYPORT, 80L)) {
            throw EDUZeHTTPReqResp("Erro: Internet Open or Proxy");
        }
    }
    // Without an explicit proxy curl follows the system's configuration (the proxy variables of
    // the environment), as the platform's own default does.
}

void TDUZeHTTPReqResp::DefinirTempos() const {
    // The limits themselves (connection, stall, whole exchange) are set by the transfer, the same
    // for both clients; a negative time-out is none at all.
    if (TimeOut < 0) {
        throw EDUZeHTTPReqResp("Erro ao definir TimeOut de Conexão");
    }
}

// The address, the method and where the answer goes.
void TDUZeHTTPReqResp::DefinirPedido(const PartesURL& partes, bool seguro) {
    Estado& e = *estado;
    CURL* c = e.easy.get();
    const std::string url =
        std::string(seguro ? "https" : "http") + "://" + partes.host + ":" + partes.porta + partes.caminho;
    if (partes.host.empty() || !Definir(c, CURLOPT_URL, url.c_str())) {
        throw EDUZeHTTPReqResp("Erro: Internet Connect or Host");
    }
    if (!Definir(c, CURLOPT_POST, 1L) ||
        !Definir(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)) ||
        !Definir(c, CURLOPT_SSL_VERIFYPEER, 1L) || !Definir(c, CURLOPT_SSL_VERIFYHOST, 2L) ||
        !Definir(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)) ||
        !Definir(c, CURLOPT_ERRORBUFFER, e.textoErro.data()) ||
        !Definir(c, CURLOPT_WRITEFUNCTION, AcumularCorpo) || !Definir(c, CURLOPT_WRITEDATA, &e.corpo) ||
        // An announced length above the limit is refused before the body comes.
        !Definir(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(TamanhoMaximoDaResposta))) {
        throw EDUZeHTTPReqResp("Erro: Open Request");
    }
}

// The further CAs and the client certificate, handed to each new connection's TLS context.
void TDUZeHTTPReqResp::DefinirTls(bool seguro, bool usarCertificado) {
    Estado& e = *estado;
    CURL* c = e.easy.get();
    e.arquivoCA = seguro ? ArquivoCA : "";
    e.identidade = usarCertificado ? FCertificado : nullptr;
    e.dadosTls = DadosTls{&e.arquivoCA, e.identidade.get(), nullptr};
    if (usarCertificado && !FCertificado->ChaveConfere()) {
        throw EDUZeHTTPReqResp("Erro: Problema ao inserir o certificado");
    }
    if (!seguro) {
        return;
    }
    if (!Definir(c, CURLOPT_SSL_CTX_FUNCTION, PrepararContextoTls) ||
        !Definir(c, CURLOPT_SSL_CTX_DATA, &e.dadosTls)) {
        throw EDUZeHTTPReqResp("Erro: Problema ao inserir o certificado");
    }
#if LIBCURL_VERSION_NUM >= 0x075700
    // Where curl caches one trust store per handle, the CA file's certificates must not outlive
    // the setting.
    if (!Definir(c, CURLOPT_CA_CACHE_TIMEOUT, 0L)) {
        throw EDUZeHTTPReqResp("Erro: Problema ao inserir o certificado");
    }
#endif
}

void TDUZeHTTPReqResp::DefinirCredenciaisDoProxy() {
    CURL* c = estado->easy.get();
    if (!Aparar(ProxyUser).empty() && !Definir(c, CURLOPT_PROXYUSERNAME, ProxyUser.c_str())) {
        throw EDUZeHTTPReqResp("Erro: Proxy User");
    }
    if (!Aparar(ProxyPass).empty() && !Definir(c, CURLOPT_PROXYPASSWORD, ProxyPass.c_str())) {
        throw EDUZeHTTPReqResp("Erro: Proxy Password");
    }
}

// The header text, line by line; curl would add "Accept: */*" and, for large bodies,
// "Expect: 100-continue", which the request does not carry. As with the platform's call, the
// outcome of adding each line is not examined; handing the list to curl is.
void TDUZeHTTPReqResp::DefinirCabecalhos(const PartesURL& partes) {
    std::string texto = "Host: " + ValorHost(partes) + "\r\n" + "Content-Type: " + MimeType +
                        "; charset=" + Charset + "\r\n" + "Accept-Charset: " + Charset + "\r\n";
    if (!SoapAction.empty()) {
        texto += "SOAPAction: \"" + SoapAction + "\"" + "\r\n";
    }
    CurlLista& lista = estado->cabecalhos;
    lista.reset();
    auto acrescentar = [&lista](const std::string& linha) {
        if (curl_slist* nova = curl_slist_append(lista.get(), linha.c_str())) {
            if (nova != lista.get()) {
                lista.reset(nova);
            }
        }
    };
    acrescentar("Accept:");
    acrescentar("Expect:");
    for (size_t inicio = 0; inicio < texto.size();) {
        const size_t fim = texto.find("\r\n", inicio);
        acrescentar(texto.substr(inicio, fim - inicio));
        inicio = fim + 2;
    }
    if (!Definir(estado->easy.get(), CURLOPT_HTTPHEADER, lista.get())) {
        throw EDUZeHTTPReqResp("Erro: Open Request");
    }
}

void TDUZeHTTPReqResp::RealizarTransferencia(std::stringstream& Resposta) {
    Estado& e = *estado;
    CURL* c = e.easy.get();
    Resposta.str("");
    Resposta.clear();
    e.corpo.Liberar();
    e.textoErro[0] = '\0';
    e.desfecho = DesfechoDaTransferencia{};
    if (Definir(c, CURLOPT_POSTFIELDS, Dados.data()) &&
        Definir(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(Dados.size()))) {
        e.desfecho = TransferirUmaVez(e.multi.get(), c, TimeOut, Dados.size(), e.textoErro.data());
    } else {
        e.desfecho.codigo = CURLE_FAILED_INIT;
    }
    e.ultimoErro = e.desfecho.codigo;
    if (!e.desfecho.detalhe.empty()) {
        e.desfecho.detalhe.copy(e.textoErro.data(), e.textoErro.size() - 1);
        e.textoErro.at(std::min(e.desfecho.detalhe.size(), e.textoErro.size() - 1)) = '\0';
    } else if (e.desfecho.interrompida || e.ultimoErro == CURLE_GOT_NOTHING) {
        // curl's buffer speaks of a callback that refused; what ended it is said by the code.
        e.textoErro[0] = '\0';
    }
    if (e.corpo.excedeu || e.ultimoErro == CURLE_FILESIZE_EXCEEDED) {
        e.ultimoErro = CURLE_FILESIZE_EXCEEDED;
        const std::string detalhe = DetalheRespostaGrandeDemais();
        detalhe.copy(e.textoErro.data(), e.textoErro.size() - 1);
        e.textoErro.at(std::min(detalhe.size(), e.textoErro.size() - 1)) = '\0';
    }
    // A status curl cannot give is no status: the request is told as having none.
    long status = 0;
    e.ultimoStatus = curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK ? status : 0;
    // The handle must not keep pointing at what dies with this request. Clearing a pointer option
    // cannot fail.
    static_cast<void>(Definir(c, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr)));
    static_cast<void>(Definir(c, CURLOPT_SSL_CTX_DATA, static_cast<void*>(nullptr)));
    e.cabecalhos.reset();
    e.identidade.reset();
    const std::exception_ptr falhaDaChave = std::exchange(e.dadosTls, DadosTls{}).falhaDaChave;
    if (falhaDaChave) {
        e.corpo.Liberar();
        AtualizarCodigos();
        std::rethrow_exception(falhaDaChave);
    }
}

void TDUZeHTTPReqResp::EntregarResultado(std::stringstream& Resposta) {
    Estado& e = *estado;
    const bool completa = e.ultimoErro == CURLE_OK;
    if (completa && !e.corpo.texto.empty()) {
        Resposta.write(e.corpo.texto.data(), static_cast<std::streamsize>(e.corpo.texto.size()));
        e.corpo.Liberar();
        Resposta.seekg(0);
        return;
    }
    e.corpo.Liberar();
    AtualizarCodigos();
    if (e.desfecho.interrompida) {
        throw ETransmissaoInterrompida(TextoTransmissaoInterrompida(e.desfecho.pedidoEnviado));
    }
    // A completed exchange without a body has no error of curl's to explain it: the text says what
    // came.
    const std::string explicacao =
        completa ? "0 - Resposta vazia do servidor (HTTP " + std::to_string(e.ultimoStatus) + ")"
                 : ExplicacaoDoErroCurl(CodigoErroInterno, e.textoErro.data());
    // Once the request went out whole the service may hold it, even when nothing (or nothing
    // usable) came back.
    if (e.desfecho.pedidoEnviado) {
        throw EResultadoIncerto(TextoResultadoIncerto() + "\r\n" + explicacao);
    }
    throw EDUZeHTTPReqResp(TextoRequisicaoNaoEnviada() + "\r\n" + explicacao);
}

PartesURL DividirURL(const std::string& url) {
    return DividirUrlComCurl(url);
}

std::string ValorHost(const PartesURL& partes) {
    const std::string portaPadrao = Maiusculas(partes.esquema) == "HTTPS" ? "443" : "80";
    return partes.porta == portaPadrao ? partes.host : partes.host + ":" + partes.porta;
}

std::string TextoErroCurl(std::int32_t codigo) {
    return TextoDoCodigoCurl(codigo);
}

#include "CurlComum.h"

#include "DUZeDFeUtil.h"
#include "Owners.h"
#include "PlataformaRede.h"
#include "PlataformaVigia.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <optional>
#include <string_view>

size_t AcumularCorpo(char* dados, size_t tamanho, size_t quantidade, void* corpo) {
    auto& c = *static_cast<CorpoDaResposta*>(corpo);
    const size_t n = tamanho * quantidade;
    if (n > TamanhoMaximoDaResposta - c.texto.size()) {
        c.excedeu = true;
        return 0;
    }
    c.texto.append(dados, n);
    return n;
}

std::string DetalheRespostaGrandeDemais() {
    return "resposta interrompida: maior que " +
           std::to_string(TamanhoMaximoDaResposta / (std::size_t{1024} * 1024)) + " MiB";
}

bool EsquemaAceito(const std::string& url) {
    const std::string esquema = EsquemaDaUrl(url);
    return esquema.empty() || esquema == "http" || esquema == "https";
}

std::string UrlComEsquema(const std::string& url) {
    return EsquemaDaUrl(url).empty() ? "http://" + url : url;
}

std::string DetalheEsquemaRecusado(const std::string& url) {
    return "endereço com protocolo \"" + EsquemaDaUrl(url) + "\" recusado, só http e https são aceitos";
}

std::string TextoDoCodigoCurl(int codigo) {
    const char* texto = curl_easy_strerror(static_cast<CURLcode>(codigo));
    std::string t = texto != nullptr ? texto : "";
    while (!t.empty() && (static_cast<unsigned char>(t.back()) < '!' || t.back() == '.')) {
        t.pop_back();
    }
    return t;
}

std::string ExplicacaoDoErroCurl(int codigo, const std::string& detalhe) {
    std::string texto = std::to_string(codigo) + " - " + TextoDoCodigoCurl(codigo);
    std::string d = detalhe;
    // curl's buffer may end in a line break; the explanation stays on one line.
    std::replace_if(
        d.begin(), d.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    while (!d.empty() && (static_cast<unsigned char>(d.back()) < '!' || d.back() == '.')) {
        d.pop_back();
    }
    if (!d.empty() && d != TextoDoCodigoCurl(codigo)) {
        texto += ": " + d;
    }
    return texto;
}

namespace {

std::mutex& TravaDoCurl() {
    static std::mutex trava;
    return trava;
}
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): curl starts once per process
bool curlIniciado = false;

} // namespace

void IniciarCurl() {
    const std::lock_guard lock(TravaDoCurl());
    if (!curlIniciado) {
        curlIniciado = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    }
}

void EncerrarCurl() {
    const std::lock_guard lock(TravaDoCurl());
    if (curlIniciado) {
        curl_global_cleanup();
        curlIniciado = false;
    }
}

CURLcode ExigirTls12(void* sslCtx) {
    if (SSL_CTX_set_min_proto_version(static_cast<SSL_CTX*>(sslCtx), TLS1_2_VERSION) != 1) {
        ERR_clear_error();
        return CURLE_SSL_CONNECT_ERROR;
    }
    return CURLE_OK;
}

CURLcode AcrescentarCAsAoContexto(void* sslCtx, const std::string& caminho) {
    Bio arquivo(BIO_new_file(caminho.c_str(), "r"));
    if (!arquivo) {
        ERR_clear_error();
        return CURLE_SSL_CACERT_BADFILE;
    }
    X509_STORE* loja = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslCtx));
    int lidos = 0;
    while (X509Cert cert{PEM_read_bio_X509(arquivo.get(), nullptr, nullptr, nullptr)}) {
        // A certificate the system already trusts is no error (OpenSSL 3 accepts duplicates).
        if (X509_STORE_add_cert(loja, cert.get()) != 1) {
            ERR_clear_error();
            return CURLE_SSL_CACERT_BADFILE;
        }
        ++lidos;
    }
    // The loop ends on the PEM reader's "no start line" at the end of the file.
    ERR_clear_error();
    return lidos > 0 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

std::string ChaveDasConexoes(const std::string& identidadeCliente, const std::string& arquivoCA) {
    std::string chave = identidadeCliente + "|ca:" + arquivoCA;
    if (!arquivoCA.empty()) {
        std::error_code erro;
        const auto tamanho = std::filesystem::file_size(arquivoCA, erro);
        chave += ":" + std::to_string(erro ? 0 : tamanho);
        const auto hora = std::filesystem::last_write_time(arquivoCA, erro);
        chave += ":" + std::to_string(erro ? 0 : hora.time_since_epoch().count());
    }
    return chave;
}

namespace {

using RelogioDaTroca = std::chrono::steady_clock;

// The slowest sending the limit on the whole exchange still allows for: a poor mobile link. A 2
// MB Estoque is given over two minutes for its body, so it goes over any link that keeps moving
// faster than that.
constexpr long long BytesPorSegundoMinimos = 16LL * 1024;
// Connecting, waiting for the answer and reading it: each may take up to TimeOut on its own.
constexpr long long FasesDeUmTimeOut = 3;
// The longest the loop waits for curl without looking at the clock and the stop request: a stop
// is seen well within a second.
constexpr int EsperaMaximaMs = 200;

// Called by curl each time the request is about to go out on a connection. curl sends it again,
// on a new connection, when a kept-alive one fails before any answer; but the service may have
// taken the first (a connection dropped after a complete request), and a document must never
// reach it twice from one send. The second attempt is refused.
int UmaTentativa(void* dados, char* /*ipServidor*/, char* /*ipLocal*/, int /*portaServidor*/,
                 int /*portaLocal*/) {
    int& tentativas = *static_cast<int*>(dados);
    ++tentativas;
    return tentativas == 1 ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

// Bytes moved so far in either direction (body sent, headers and body received); nothing when
// curl cannot tell, which the stall rule counts as standing still.
std::optional<curl_off_t> BytesMovidos(CURL* e) {
    curl_off_t subido = 0;
    curl_off_t baixado = 0;
    long cabecalhos = 0;
    if (curl_easy_getinfo(e, CURLINFO_SIZE_UPLOAD_T, &subido) != CURLE_OK ||
        curl_easy_getinfo(e, CURLINFO_SIZE_DOWNLOAD_T, &baixado) != CURLE_OK ||
        curl_easy_getinfo(e, CURLINFO_HEADER_SIZE, &cabecalhos) != CURLE_OK) {
        return std::nullopt;
    }
    return subido + baixado + static_cast<curl_off_t>(cabecalhos);
}

// What the system may hold of the bytes handed to a connection: on a slow link (256 KiB/s) about a
// second's worth, so the time the last of a large body takes to leave stays well within the
// stall rule's TimeOut; on a fast link with a long round trip (100 ms) still some megabytes a
// second.
constexpr std::size_t FilaDeEnvioMaxima = std::size_t{256} * 1024;

// Every new connection's socket gets the smaller send queue.
int LimitarFilaDoSocket(void* /*dados*/, curl_socket_t socket, curlsocktype proposito) {
    if (proposito == CURLSOCKTYPE_IPCXN &&
        !Plataforma::LimitarFilaDeEnvio(static_cast<std::int64_t>(socket), FilaDeEnvioMaxima)) {
        return CURL_SOCKOPT_ERROR;
    }
    return CURL_SOCKOPT_OK;
}

// The connection is made (and the request about to go or gone): from here the stall rule holds.
bool Conectado(CURL* e) {
    curl_off_t preTransferencia = 0;
    return curl_easy_getinfo(e, CURLINFO_PRETRANSFER_TIME_T, &preTransferencia) == CURLE_OK &&
           preTransferencia > 0;
}

// The peer's TLS layer ended the connection with an alert before any answer: a client certificate
// it refuses is told that way under TLS 1.3, after the client has already sent its request. That
// request never reached the service behind the TLS layer.
bool RecusadaPeloTls(CURL* e, const char* textoDoErro) {
    long cabecalhos = 0;
    return textoDoErro != nullptr &&
           std::string_view(textoDoErro).find(" alert ") != std::string_view::npos &&
           curl_easy_getinfo(e, CURLINFO_HEADER_SIZE, &cabecalhos) == CURLE_OK && cabecalhos == 0;
}

} // namespace

long long LimiteTotalMs(int timeOut, std::size_t tamanhoDoCorpo) {
    if (timeOut <= 0) {
        return 0;
    }
    // Each phase bounded by TimeOut may use all of it, and the body needs its time at the slowest
    // link still served. A service that keeps every phase alive with a byte now and then (each
    // byte restarts the stall rule) ends here.
    return FasesDeUmTimeOut * timeOut +
           static_cast<long long>(tamanhoDoCorpo) * 1000 / BytesPorSegundoMinimos;
}

DesfechoDaTransferencia TransferirUmaVez(CURLM* multi, CURL* easy, int timeOut, std::size_t tamanhoDoCorpo,
                                         const char* textoDoErro) {
    DesfechoDaTransferencia d;
    if (Plataforma::ParadaPedida()) {
        d.codigo = CURLE_ABORTED_BY_CALLBACK;
        d.interrompida = true;
        return d;
    }
    int tentativas = 0;
    const long limiteDeConexao = timeOut > 0 ? timeOut : 0L;
    for (const CURLcode r : {curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, UmaTentativa),
                             curl_easy_setopt(easy, CURLOPT_PREREQDATA, &tentativas),
                             curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, LimitarFilaDoSocket),
                             curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, limiteDeConexao),
                             // The stall rule and the whole exchange are kept by the loop below.
                             curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 0L)}) {
        if (r != CURLE_OK) {
            d.codigo = r;
            return d;
        }
    }
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        d.codigo = CURLE_FAILED_INIT;
        return d;
    }
    const auto inicio = RelogioDaTroca::now();
    const auto parado = std::chrono::milliseconds(timeOut);
    const auto total = std::chrono::milliseconds(LimiteTotalMs(timeOut, tamanhoDoCorpo));
    bool conectado = false;
    curl_off_t progresso = -1;
    auto ultimoAvanco = inicio;
    curl_off_t enviados = 0;
    while (true) {
        int ativos = 0;
        if (curl_multi_perform(multi, &ativos) != CURLM_OK) {
            d.codigo = CURLE_FAILED_INIT;
            break;
        }
        bool terminou = false;
        int restantes = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &restantes)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
                // NOLINTNEXTLINE(cppcoreguidelines-pro-type-union-access): curl's message is a union
                d.codigo = msg->data.result;
                terminou = true;
            }
        }
        // Kept as it grows: a refused second attempt would start the count again.
        if (curl_off_t subido = 0; curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &subido) == CURLE_OK) {
            enviados = std::max(enviados, subido);
        }
        if (terminou) {
            break;
        }
        if (Plataforma::ParadaPedida()) {
            d.codigo = CURLE_ABORTED_BY_CALLBACK;
            d.interrompida = true;
            break;
        }
        const auto agora = RelogioDaTroca::now();
        if (timeOut > 0 && agora - inicio >= total) {
            d.codigo = CURLE_OPERATION_TIMEDOUT;
            d.detalhe = "a troca passou de " + std::to_string(total.count()) +
                        " ms, o limite de toda a troca para uma requisição de " +
                        std::to_string(tamanhoDoCorpo) + " bytes";
            break;
        }
        // Until the connection is made curl's connect limit applies; from then on no byte may
        // stand still for TimeOut.
        if (conectado || Conectado(easy)) {
            const auto movidos = BytesMovidos(easy);
            if (!conectado || (movidos && *movidos != progresso)) {
                conectado = true;
                progresso = movidos.value_or(progresso);
                ultimoAvanco = agora;
            } else if (timeOut > 0 && agora - ultimoAvanco >= parado) {
                d.codigo = CURLE_OPERATION_TIMEDOUT;
                d.detalhe = "nada foi enviado nem recebido por " + std::to_string(timeOut) + " ms (TimeOut)";
                break;
            }
        }
        auto espera = std::chrono::milliseconds(EsperaMaximaMs);
        if (timeOut > 0) {
            const auto ate = std::min(inicio + total, conectado ? ultimoAvanco + parado : inicio + total);
            espera = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(ate - agora),
                                std::chrono::milliseconds(1), espera);
        }
        if (curl_multi_poll(multi, nullptr, 0, static_cast<int>(espera.count()), nullptr) != CURLM_OK) {
            d.codigo = CURLE_FAILED_INIT;
            break;
        }
    }
    // Taking out a transfer that did not finish closes its connection; a finished one stays in
    // the multi handle's cache for the next request. A handle that cannot be taken out cannot be
    // added again: the next request fails at its start, before anything is sent.
    static_cast<void>(curl_multi_remove_handle(multi, easy));

    if (tentativas > 1) {
        d.pedidoEnviado = true;
        if (d.codigo == CURLE_ABORTED_BY_CALLBACK && !d.interrompida) {
            // What ended the exchange is the connection closed without an answer.
            d.codigo = CURLE_GOT_NOTHING;
        }
    }
    // A request without a body is gone once its connection is ready.
    if (tamanhoDoCorpo > 0 ? enviados >= static_cast<curl_off_t>(tamanhoDoCorpo) : conectado) {
        d.pedidoEnviado = d.pedidoEnviado || !RecusadaPeloTls(easy, textoDoErro);
    }
    return d;
}

std::string TextoResultadoIncerto() {
    return "Erro: Resultado desconhecido: a requisição foi enviada por inteiro, mas a resposta não "
           "chegou. A SEFAZ pode ter recebido o documento: não o reenvie sem antes confirmar que ele "
           "não foi recebido.";
}

std::string TextoRequisicaoNaoEnviada() {
    return "Erro: Requisição não enviada.";
}

std::string TextoTransmissaoInterrompida(bool pedidoEnviado) {
    return pedidoEnviado ? "Transmissão interrompida pelo pedido de parada do programa, depois de a "
                           "requisição ter sido enviada por inteiro: a SEFAZ pode tê-la recebido."
                         : "Transmissão interrompida pelo pedido de parada do programa, antes de a "
                           "requisição ser enviada por inteiro.";
}

std::string Sha256Hex(const std::string& bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> resumo{};
    unsigned int n = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), resumo.data(), &n, EVP_sha256(), nullptr) != 1) {
        ERR_clear_error();
        return "";
    }
    return BinarioParaHex(std::string(reinterpret_cast<const char*>(resumo.data()), n));
}

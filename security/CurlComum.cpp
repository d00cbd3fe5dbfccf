#include "CurlComum.h"

#include "DUZeDFeUtil.h"
#include "Owners.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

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

std::string Sha256Hex(const std::string& bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> resumo{};
    unsigned int n = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), resumo.data(), &n, EVP_sha256(), nullptr) != 1) {
        ERR_clear_error();
        return "";
    }
    return BinarioParaHex(std::string(reinterpret_cast<const char*>(resumo.data()), n));
}

#include "VerificadorBiblioteca.h"

#include "DonosXmlSec.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <libxml/globals.h>
#include <libxml/xmlerror.h>
#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>
#include <xmlsec/app.h>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/keysdata.h>
#include <xmlsec/transforms.h>
#include <xmlsec/version.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

namespace {

// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): the library starts once per process
std::mutex travaDaPartida;
bool pronto = false;
bool iniciadoAqui = false;
// The errors of the verification running on this thread; null outside one.
thread_local std::string* errosDaVerificacao = nullptr;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

const char* OuVazio(const char* texto) {
    return texto != nullptr ? texto : "";
}

// xmlsec reports through one process-wide callback, on the thread where the error happened: an
// error during a verification goes to that verification's record; any other (another part of
// the process using the library) to the library's own default handling.
void ColherErro(const char* arquivo, int linha, const char* funcao, const char* objeto, const char* sujeito,
                int motivo, const char* mensagem) {
    if (errosDaVerificacao == nullptr) {
        xmlSecErrorsDefaultCallback(arquivo, linha, funcao, objeto, sujeito, motivo, mensagem);
        return;
    }
    const char* textoDoMotivo = "";
    for (xmlSecSize i = 0; i < XMLSEC_ERRORS_MAX_NUMBER && xmlSecErrorsGetMsg(i) != nullptr; ++i) {
        if (xmlSecErrorsGetCode(i) == motivo) {
            textoDoMotivo = xmlSecErrorsGetMsg(i);
            break;
        }
    }
    *errosDaVerificacao += std::string("func=") + OuVazio(funcao) + ":obj=" + OuVazio(objeto) +
                           ":subj=" + OuVazio(sujeito) + ":error=" + std::to_string(motivo) + ":" +
                           textoDoMotivo + ":" + OuVazio(mensagem) + "\n";
}

// Keys managers with the CA loaded, one per CA file, lent to one verification at a time. Making one
// costs some 30 ms (the crypto library's default certificate locations are read into its store,
// as for every run of xmlsec1, which trusts them too), the check itself about a millisecond; so
// each is made once and kept, and as many exist as checks ever ran at the same time. A manager is
// never used by two threads at once, so nothing of it needs the library to be thread-safe.
struct Gerenciadores {
    std::mutex trava;
    std::map<std::string, std::vector<XmlSecGerenciadorDeChaves>> livres;
};

Gerenciadores& GerenciadoresLivres() {
    // Never destroyed at exit: the library may be shut down by then (EncerrarXmlSecDoServico
    // empties it while the library still runs).
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory,cppcoreguidelines-avoid-non-const-global-variables)
    static auto* const gerenciadores = new Gerenciadores;
    return *gerenciadores;
}

class GerenciadorEmprestado {
public:
    explicit GerenciadorEmprestado(std::string arquivoCADado) : arquivoCA(std::move(arquivoCADado)) {
        Gerenciadores& g = GerenciadoresLivres();
        const std::lock_guard lock(g.trava);
        auto& livres = g.livres[arquivoCA];
        if (!livres.empty()) {
            gerenciador = std::move(livres.back());
            livres.pop_back();
        }
    }
    ~GerenciadorEmprestado() {
        if (gerenciador) {
            Gerenciadores& g = GerenciadoresLivres();
            const std::lock_guard lock(g.trava);
            g.livres[arquivoCA].push_back(std::move(gerenciador));
        }
    }
    GerenciadorEmprestado(const GerenciadorEmprestado&) = delete;
    GerenciadorEmprestado& operator=(const GerenciadorEmprestado&) = delete;
    GerenciadorEmprestado(GerenciadorEmprestado&&) = delete;
    GerenciadorEmprestado& operator=(GerenciadorEmprestado&&) = delete;

    // The manager with the CA as its trusted certificate, made now when none was free; an empty
    // text, or the reason it could not be made.
    std::string Preparar() {
        if (gerenciador) {
            return {};
        }
        // Lent, and given back, only once the CA is in it.
        XmlSecGerenciadorDeChaves novo(xmlSecKeysMngrCreate());
        if (!novo || xmlSecCryptoAppDefaultKeysMngrInit(novo.get()) < 0) {
            return "o gerenciador de chaves não foi criado";
        }
        if (xmlSecCryptoAppKeysMngrCertLoad(novo.get(), arquivoCA.c_str(), xmlSecKeyDataFormatPem,
                                            xmlSecKeyDataTypeTrusted) < 0) {
            return "a AC " + arquivoCA + " não pôde ser lida";
        }
        gerenciador = std::move(novo);
        return {};
    }
    [[nodiscard]] xmlSecKeysMngrPtr Get() const { return gerenciador.get(); }

private:
    std::string arquivoCA;
    XmlSecGerenciadorDeChaves gerenciador;
};

// libxml2's own messages (canonicalisation's, for one) go to a handler kept per thread.
// NOLINTBEGIN(cert-dcl50-cpp,cppcoreguidelines-pro-type-vararg,cppcoreguidelines-pro-bounds-array-to-pointer-decay,clang-analyzer-valist.Uninitialized):
// libxml2's handler type is a C variadic function; the analyzer takes the va_list that va_start
// has just made for an uninitialised one
void ColherErroDoLibxml(void* destino, const char* formato, ...) {
    std::array<char, 1024> texto{};
    va_list argumentos;
    va_start(argumentos, formato);
    std::vsnprintf(texto.data(), texto.size(), formato, argumentos);
    va_end(argumentos);
    *static_cast<std::string*>(destino) += texto.data();
}
// NOLINTEND(cert-dcl50-cpp,cppcoreguidelines-pro-type-vararg,cppcoreguidelines-pro-bounds-array-to-pointer-decay,clang-analyzer-valist.Uninitialized)

// While alive, the errors of xmlsec and libxml2 on this thread go to one text.
class ColetaDeErros {
public:
    explicit ColetaDeErros(std::string& destino)
        : funcaoAnterior(xmlGenericError), contextoAnterior(xmlGenericErrorContext) {
        errosDaVerificacao = &destino;
        xmlSetGenericErrorFunc(&destino, ColherErroDoLibxml);
    }
    ~ColetaDeErros() {
        errosDaVerificacao = nullptr;
        xmlSetGenericErrorFunc(contextoAnterior, funcaoAnterior);
    }
    ColetaDeErros(const ColetaDeErros&) = delete;
    ColetaDeErros& operator=(const ColetaDeErros&) = delete;
    ColetaDeErros(ColetaDeErros&&) = delete;
    ColetaDeErros& operator=(ColetaDeErros&&) = delete;

private:
    xmlGenericErrorFunc funcaoAnterior;
    void* contextoAnterior;
};

// xmlSecInit fills the registry of transforms; xmlSecShutdown empties it again.
bool XmlSecJaEmUso() {
    xmlSecPtrListPtr transformacoes = xmlSecTransformIdsGet();
    return xmlSecPtrListIsValid(transformacoes) && xmlSecPtrListGetSize(transformacoes) > 0;
}

std::string Referencias(const xmlSecDSigCtx& ctx) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): the list is only read
    auto* lista = const_cast<xmlSecPtrList*>(&ctx.signedInfoReferences);
    const xmlSecSize todas = xmlSecPtrListGetSize(lista);
    xmlSecSize boas = 0;
    for (xmlSecSize i = 0; i < todas; ++i) {
        const auto* ref = static_cast<const xmlSecDSigReferenceCtx*>(xmlSecPtrListGetItem(lista, i));
        if (ref != nullptr && ref->status == xmlSecDSigStatusSucceeded) {
            ++boas;
        }
    }
    return "SignedInfo References (ok/all): " + std::to_string(boas) + "/" + std::to_string(todas) + "\n";
}

} // namespace

void IniciarXmlSecDoServico() {
    const std::lock_guard lock(travaDaPartida);
    if (pronto) {
        return;
    }
    xmlInitParser();
    if (!XmlSecJaEmUso()) {
        if (xmlSecInit() < 0) {
            throw std::runtime_error("xmlsec: a biblioteca não iniciou");
        }
        if (xmlSecCheckVersion() != 1) {
            xmlSecShutdown();
            throw std::runtime_error("xmlsec: a versão carregada da biblioteca não é compatível");
        }
        if (xmlSecCryptoAppInit(nullptr) < 0) {
            xmlSecShutdown();
            throw std::runtime_error("xmlsec: o OpenSSL não iniciou");
        }
        if (xmlSecCryptoInit() < 0) {
            xmlSecCryptoAppShutdown();
            xmlSecShutdown();
            throw std::runtime_error("xmlsec: a parte de criptografia (OpenSSL) não iniciou");
        }
        iniciadoAqui = true;
    }
    xmlSecErrorsSetCallback(ColherErro);
    pronto = true;
}

void EncerrarXmlSecDoServico() {
    const std::lock_guard lock(travaDaPartida);
    if (!pronto) {
        return;
    }
    {
        Gerenciadores& g = GerenciadoresLivres();
        const std::lock_guard lockDosGerenciadores(g.trava);
        g.livres.clear();
    }
    xmlSecErrorsSetCallback(xmlSecErrorsDefaultCallback);
    if (iniciadoAqui) {
        xmlSecCryptoShutdown();
        xmlSecCryptoAppShutdown();
        xmlSecShutdown();
        iniciadoAqui = false;
    }
    pronto = false;
}

Verificacao VerificarAssinaturaNaBiblioteca(const std::string& documento, const std::string& arquivoCA,
                                            const std::string& nomeDoArquivo) {
    IniciarXmlSecDoServico();
    std::string erros;
    const ColetaDeErros coleta(erros);
    auto recusa = [&](const std::string& motivo) {
        return Verificacao{false, "FAIL\n" + motivo + "\n" + erros};
    };

    // Read as xmlsec1 reads its file: an internal DTD is kept (its ID declarations count, as
    // there), but no external DTD or entity is loaded, no entity is replaced and no default
    // attribute added; an entity reference left in the signed content fails canonicalisation.
    if (documento.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return recusa("documento grande demais para o leitor de XML");
    }
    const XmlParserCtxt leitor(xmlNewParserCtxt());
    if (!leitor) {
        return recusa("sem memória para o leitor de XML");
    }
    const XmlDoc doc(xmlCtxtReadMemory(leitor.get(), documento.data(), static_cast<int>(documento.size()),
                                       nomeDoArquivo.c_str(), nullptr,
                                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc || xmlDocGetRootElement(doc.get()) == nullptr) {
        const xmlError* erro = xmlCtxtGetLastError(leitor.get());
        return recusa(std::string("XML mal formado: ") +
                      (erro != nullptr && erro->message != nullptr ? erro->message : "sem elemento raiz"));
    }
    // The first Signature in document order, the node xmlsec1 starts from.
    // NOLINTBEGIN(cppcoreguidelines-pro-bounds-array-to-pointer-decay): xmlsec's name constants
    xmlNodePtr assinatura =
        xmlSecFindNode(xmlDocGetRootElement(doc.get()), xmlSecNodeSignature, xmlSecDSigNs);
    // NOLINTEND(cppcoreguidelines-pro-bounds-array-to-pointer-decay)
    if (assinatura == nullptr) {
        return recusa("Signature não encontrado");
    }
    GerenciadorEmprestado chaves(arquivoCA);
    if (const std::string falha = chaves.Preparar(); !falha.empty()) {
        return recusa(falha);
    }
    const XmlSecContextoDeAssinatura ctx(xmlSecDSigCtxCreate(chaves.Get()));
    if (!ctx) {
        return recusa("o contexto da assinatura não foi criado");
    }
    // The key only from the certificate in X509Data (a KeyValue or a key name is never used).
    const xmlSecKeyDataId x509 =
        xmlSecKeyDataIdListFindByName(xmlSecKeyDataIdsGet(), BAD_CAST "x509", xmlSecKeyDataUsageAny);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): the list keeps the id, never changes it
    void* const idDoX509 = const_cast<void*>(static_cast<const void*>(x509));
    if (x509 == xmlSecKeyDataIdUnknown ||
        xmlSecPtrListAdd(&ctx->keyInfoReadCtx.enabledKeyData, idDoX509) < 0) {
        return recusa("o tipo de chave x509 não está disponível");
    }
    const int r = xmlSecDSigCtxVerify(ctx.get(), assinatura);
    const bool valida = r == 0 && ctx->status == xmlSecDSigStatusSucceeded;
    return Verificacao{valida, std::string(valida ? "OK\n" : "FAIL\n") + Referencias(*ctx) + erros};
}

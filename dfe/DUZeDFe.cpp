#include "DUZeDFe.h"

#include "DUZeDFeException.h"
#include "DUZeDFeUtil.h"

#include <filesystem>

TDUZeDFe::TDUZeDFe() {
    Inicializar();
}

// Called from a constructor on purpose: from the base's own it must reach the base's factory.
// NOLINTBEGIN(clang-analyzer-optin.cplusplus.VirtualCall)
void TDUZeDFe::Inicializar() {
    FConfiguracoes = CriarConfiguracoes();
    FConfiguracoes->SetNome("Configuracoes");
    FSSL = std::make_unique<TDFeSSL>();

    // The groups hold their defaults; the facade starts from its own, so copy them over in the
    // order the facade expects: SSLLib last, because it creates the back-end.
    auto& certificados = FConfiguracoes->Certificados();
    auto& webServices = FConfiguracoes->WebServices();
    FSSL->SetArquivoPFX(certificados.ArquivoPFX());
    FSSL->SetDadosPFX(certificados.DadosPFX());
    FSSL->SetNameSpaceURI(NameSpaceURI());
    FSSL->SetNumeroSerie(certificados.NumeroSerie());
    FSSL->SetSenha(certificados.Senha());
    FSSL->SetArquivoCA(certificados.ArquivoCA());
    FSSL->SetModuloPKCS11(certificados.ModuloPKCS11());
    FSSL->SetProxyHost(webServices.ProxyHost());
    FSSL->SetProxyPass(webServices.ProxyPass());
    FSSL->SetProxyPort(webServices.ProxyPort());
    FSSL->SetProxyUser(webServices.ProxyUser());
    FSSL->SetTimeOut(webServices.TimeOut());
    FSSL->SetSSLLib(FConfiguracoes->Geral().SSLLib());

    OnGerarLog = nullptr;
    OnTransmitError = nullptr;
}
// NOLINTEND(clang-analyzer-optin.cplusplus.VirtualCall)

TDUZeDFe::~TDUZeDFe() {
    // The facade goes first: its back-end releases the certificate while the settings still exist.
    FSSL.reset();
    FConfiguracoes.reset();
}

std::unique_ptr<TConfiguracoes> TDUZeDFe::CriarConfiguracoes() {
    return std::make_unique<TConfiguracoes>(this);
}

bool TDUZeDFe::GravarArquivo(const std::string& NomeArquivo, const std::string& ConteudoXML,
                             const std::string& Pasta, bool ConteudoEhUTF8) {
    namespace fs = std::filesystem;
    try {
        const fs::path caminho(NomeArquivo);
        const std::string nome = caminho.filename().string();
        if (nome.empty()) {
            throw EDUZeDFeException("Nome de arquivo não informado");
        }
        std::string pasta = caminho.has_parent_path() ? caminho.parent_path().string() : std::string();
        if (pasta.empty()) {
            pasta = Pasta;
        }
        if (pasta.empty()) {
            pasta = FConfiguracoes->Arquivos().PathSalvar();
        }
        pasta = ComBarraFinal(pasta);

        std::string conteudo = RemoverTrecho("<-><->", ConteudoXML);
        // Both kinds of content end up as the same UTF-8 bytes; only the declaration matters.
        (void)ConteudoEhUTF8;
        conteudo = ComDeclaracaoUtf8(conteudo);

        std::error_code erro;
        if (!fs::is_directory(pasta, erro)) {
            fs::create_directories(pasta, erro);
            if (erro) {
                throw EDUZeDFeException("Não foi possível criar a pasta \"" + pasta + "\". " +
                                        erro.message());
            }
        }
        GravarTexto(pasta + nome, conteudo);
        return true;
    } catch (const std::exception& e) {
        LancarErro("Erro ao salvar.", &e);
        return false; // only when the log handler took the error
    }
}

void TDUZeDFe::RegistrarLog(const std::string& Msg, bool& Tratado) const {
    Tratado = false;
    if (!Msg.empty() && OnGerarLog) {
        OnGerarLog(Msg, Tratado);
    }
}

void TDUZeDFe::LancarErro(const std::string& Msg, const std::exception* E) const {
    std::string texto = Msg;
    if (E != nullptr) {
        texto += "\r\n";
        texto += E->what();
    }
    bool tratado = false;
    RegistrarLog("ERRO: " + texto, tratado);
    if (tratado) {
        return;
    }
    // A send of unknown outcome, or cut by a stop request, stays so with the text added: the
    // monitor answers each its own way.
    if (dynamic_cast<const EResultadoIncerto*>(E) != nullptr) {
        throw EResultadoIncerto(texto);
    }
    if (dynamic_cast<const ETransmissaoInterrompida*>(E) != nullptr) {
        throw ETransmissaoInterrompida(texto);
    }
    throw EDUZeDFeException(texto);
}

void TDUZeDFe::AvisarSeSemTls(const std::string& URL) {
    const std::string esquema = EsquemaDaUrl(URL);
    // https is what it should be; any other scheme is refused by the transport itself.
    if (!esquema.empty() && esquema != "http") {
        return;
    }
    const std::string endereco = URL.substr(0, URL.find('?'));
    if (endereco.empty() || !OnAviso || !FEnderecosSemTlsAvisados.insert(endereco).second) {
        return;
    }
    OnAviso("Endereço sem TLS: " + endereco +
            " - o documento é enviado sem criptografia e sem o certificado digital do cliente.");
}

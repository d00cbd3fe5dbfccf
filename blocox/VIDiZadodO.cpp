#include "VIDiZadodO.h"

#include "ArquivoIni.h"
#include "ChavesDoArquivoDeConfiguracoes.h"
#include "DUZeDFeException.h"
#include "DUZeDFeUtil.h"
#include "Plataforma.h"
#include "XmlBemFormado.h"

namespace {
constexpr const char* ServicoBlocoX = "http://tempuri.org/";

std::string TextoLogico(bool valor) {
    return valor ? "true" : "false";
}
} // namespace

// ---- TWebServiceBlocoX

TWebServiceBlocoX::TWebServiceBlocoX(TVIDiZadodO& AOwner) : TDFeWebService(AOwner), FBlocoX(AOwner) {
    FElementoCabecalho.clear();
    FElementoCorpo.clear();
}

void TWebServiceBlocoX::DefinirURL() {
    // Read at every execution, so a saved change of state or environment takes effect at once.
    namespace A = NomesDoArquivoDeConfiguracoes;
    const ArquivoIni ini(FBlocoX.ArquivoDeConfiguracoes());
    const bool producao =
        ini.LerTexto(A::SecaoConfig, A::ChaveAmbiente, A::ValorProducao) == A::ValorProducao;
    const std::string uf = ini.LerTexto(A::SecaoConfig, A::ChaveUF, A::UFPadrao);
    FURL = ini.LerTexto(A::SecaoURL, A::ChaveDoEnderecoDaUF(uf, producao), "");
}

bool TWebServiceBlocoX::ExtrairResposta(const std::string& elementoResposta) {
    FRetorno = Aparar(TraduzirEntidadesXml(ConteudoEntreTags(FRespostaBruta, elementoResposta), true, true));
    return !FRetorno.empty();
}

// ---- TEnviarBlocoX

void TEnviarBlocoX::DefinirServicoEAction() {
    FServico = ServicoBlocoX;
    FSoapAction = "http://tempuri.org/Enviar";
}

void TEnviarBlocoX::DefinirURL() {
    TWebServiceBlocoX::DefinirURL();
    FURL += "?op=Enviar";
    FElementoCorpo = "Enviar";
}

void TEnviarBlocoX::DefinirDadosMsg() {
    FDadosMsg = "<pXml>" + TraduzirEntidadesXml(XML, false) + "</pXml>";
}

bool TEnviarBlocoX::TratarResposta() {
    return ExtrairResposta("EnviarResponse");
}

// ---- TConsultarBlocoX

void TConsultarBlocoX::DefinirServicoEAction() {
    FServico = ServicoBlocoX;
    FSoapAction = "http://tempuri.org/Consultar";
}

void TConsultarBlocoX::DefinirURL() {
    TWebServiceBlocoX::DefinirURL();
    FURL += "?op=Consultar";
    FElementoCorpo = "Consultar";
}

// The receipt travels exactly as given, without escaping.
void TConsultarBlocoX::DefinirDadosMsg() {
    FDadosMsg = "<pRecibo>" + Recibo + "</pRecibo>";
}

bool TConsultarBlocoX::TratarResposta() {
    return ExtrairResposta("ConsultarResponse");
}

// ---- TValidarBlocoX

void TValidarBlocoX::DefinirServicoEAction() {
    FServico = ServicoBlocoX;
    FSoapAction = "http://tempuri.org/Validar";
}

void TValidarBlocoX::DefinirURL() {
    TWebServiceBlocoX::DefinirURL();
    FURL += "?op=Validar";
    FElementoCorpo = "Validar";
}

void TValidarBlocoX::DefinirDadosMsg() {
    FDadosMsg = "<pXml>" + TraduzirEntidadesXml(XML, false) + "</pXml>" + "<pValidarPafEcf>" +
                TextoLogico(ValidarPafEcf) + "</pValidarPafEcf>" + "<pValidarEcf>" + TextoLogico(ValidarEcf) +
                "</pValidarEcf>";
}

bool TValidarBlocoX::TratarResposta() {
    return ExtrairResposta("ValidarResponse");
}

// ---- TWebServices

TWebServices::TWebServices(TVIDiZadodO& AOwner)
    : FEnviarBlocoX(std::make_unique<TEnviarBlocoX>(AOwner)),
      FConsultarBlocoX(std::make_unique<TConsultarBlocoX>(AOwner)),
      FValidarBlocoX(std::make_unique<TValidarBlocoX>(AOwner)) {}

TWebServices::~TWebServices() {
    FEnviarBlocoX.reset();
    FConsultarBlocoX.reset();
    FValidarBlocoX.reset();
}

// ---- TVIDiZadodO

// The Estoque and Reducao Z file writers that a full component also carries are not part of
// this program: nothing here builds Bloco X files, it only signs and sends the ones it is given.
TVIDiZadodO::TVIDiZadodO() : TDUZeDFe(ConstrucaoAdiada{}) {
    Inicializar();
    FPafECF = std::make_unique<TVIDiZadodO_PafECF>();
    FEstabelecimento = std::make_unique<TVIDiZadodO_Estabelecimento>();
    FECF = std::make_unique<TVIDiZadodO_ECF>();
    FWebServices = std::make_unique<TWebServices>(*this);
}

TVIDiZadodO::~TVIDiZadodO() {
    FPafECF.reset();
    FEstabelecimento.reset();
    FECF.reset();
    FWebServices.reset();
}

std::unique_ptr<TConfiguracoes> TVIDiZadodO::CriarConfiguracoes() {
    return std::make_unique<TConfiguracoesBlocoX>(this);
}

std::string TVIDiZadodO::ArquivoDeConfiguracoes() const {
    if (!FArquivoDeConfiguracoes.empty()) {
        return FArquivoDeConfiguracoes;
    }
    return FArquivoDeConfiguracoesPadrao ? FArquivoDeConfiguracoesPadrao()
                                         : Plataforma::ArquivoAoLadoDoExecutavel(".ini");
}

void TEnviarBlocoX::LiberarTextos() {
    std::string().swap(XML);
    TWebServiceBlocoX::LiberarTextos();
}

void TValidarBlocoX::LiberarTextos() {
    std::string().swap(XML);
    TWebServiceBlocoX::LiberarTextos();
}

std::string AssinarDocumentoBlocoX(TVIDiZadodO& componente, std::string xml,
                                   const std::string& elementoDocumento) {
    return componente.SSL().Assinar(std::move(xml), elementoDocumento, "Mensagem");
}

namespace {

// A piece of what came instead of a result, for the message: one line of printable text.
std::string Amostra(const std::string& texto) {
    constexpr std::size_t Tamanho = 200;
    std::string amostra;
    for (const char c : texto.substr(0, Tamanho)) {
        amostra += static_cast<unsigned char>(c) < ' ' ? ' ' : c;
    }
    return texto.size() > Tamanho ? amostra + "..." : amostra;
}

// An exchange that completed is not yet an answer: the service (or whatever stood in its place)
// may have sent nothing, a page, or a reply without the result document. Each is a failed
// transmission, never an answer to write.
void ConferirResultadoDoEnvio(const TEnviarBlocoX& envio) {
    if (envio.RespostaBruta().empty()) {
        throw EDUZeDFeException("Resposta vazia do WebService.");
    }
    if (envio.Retorno().empty()) {
        throw EDUZeDFeException("Resposta do WebService sem o resultado (EnviarResponse): " +
                                Amostra(envio.RespostaBruta()));
    }
    const std::string documento =
        Aparar(RemoverTrecho("</EnviarResult>", RemoverTrecho("<EnviarResult>", envio.Retorno())));
    // An empty result written as one tag ("<EnviarResult />") is left whole by the tag removal.
    const bool resultadoVazio = Minusculas(documento).rfind("<enviarresult", 0) == 0;
    if (documento.empty() || resultadoVazio || !XmlBemFormado(documento)) {
        throw EDUZeDFeException("Resposta do WebService sem documento de retorno: " + Amostra(documento));
    }
}

} // namespace

std::string EnviarDocumentoBlocoX(TVIDiZadodO& componente, const std::string& xmlAssinado) {
    auto& envio = componente.WebServices().EnviarBlocoX();
    const LiberarTextosAoSair liberar(envio);
    envio.XML = xmlAssinado;
    envio.Executar();
    ConferirResultadoDoEnvio(envio);
    return envio.Retorno();
}

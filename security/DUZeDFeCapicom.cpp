// The certificate-store back-end: loading a certificate from the tokens' personal store or a
// PKCS#12 file, its facts, the PIN, and selection.
#include "DUZeDFeCapicom.h"

#include "ColcheteCom.h"
#include "DUZeDFeException.h"
#include "DialogosDoRepositorio.h"
#include "Plataforma.h"
#include "ProvedoresOpenSSL.h"

#include <algorithm>
#include <array>
#include <map>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <vector>

namespace {

// Serial numbers whose PIN went to their token, in the order it happened.
std::vector<std::string>& SeriesEntregues() {
    static std::vector<std::string> series;
    return series;
}

bool PinFoiEntregue(const std::string& serie) {
    const auto& s = SeriesEntregues();
    return std::find(s.begin(), s.end(), serie) != s.end();
}

void RegistrarPinEntregue(const std::string& serie) {
    if (!PinFoiEntregue(serie)) {
        SeriesEntregues().push_back(serie);
    }
}

// A PIN the token rejected is never sent again to that token (its slot, label and serial) while
// the password setting holds it. Only a salted digest of it is remembered, under a salt that lives in this
// process.
std::string Impressao(std::string_view pin) {
    static const std::string sal = [] {
        std::array<unsigned char, 16> bytes{};
        if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
            throw EDUZeDFeException("Falha ao iniciar o gerador de números aleatórios");
        }
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }();
    // Salt and PIN fed one after the other: joining them first would leave a plain copy of the PIN.
    std::array<unsigned char, EVP_MAX_MD_SIZE> resumo{};
    unsigned int tamanho = 0;
    const EvpMdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), sal.data(), sal.size()) != 1 ||
        EVP_DigestUpdate(ctx.get(), pin.data(), pin.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), resumo.data(), &tamanho) != 1) {
        ERR_clear_error();
        throw EDUZeDFeException("Falha ao calcular resumo");
    }
    return {reinterpret_cast<const char*>(resumo.data()), tamanho};
}

std::set<std::pair<std::string, std::string>>& PinsRecusados() {
    static std::set<std::pair<std::string, std::string>> recusados;
    return recusados;
}

// The certificate used with success (or picked by the user) under each serial, by its fingerprint:
// from then on in this process that serial means that certificate only.
std::map<std::string, std::string>& ImpressoesConhecidas() {
    static std::map<std::string, std::string> impressoes;
    return impressoes;
}

const std::string* ImpressaoConhecida(const std::string& serie) {
    for (const auto& [s, impressao] : ImpressoesConhecidas()) {
        if (MesmaSerie(s, serie)) {
            return &impressao;
        }
    }
    return nullptr;
}

void LembrarImpressao(const FatosDoCertificado& fatos) {
    for (auto i = ImpressoesConhecidas().begin(); i != ImpressoesConhecidas().end();) {
        i = MesmaSerie(i->first, fatos.Serie) ? ImpressoesConhecidas().erase(i) : std::next(i);
    }
    ImpressoesConhecidas().emplace(fatos.Serie, fatos.Impressao);
}

std::string TextoDeSerieRepetida(const std::string& serie,
                                 const std::vector<CertificadoDoRepositorio>& achados) {
    std::string texto = "Há mais de um certificado com o número de série " + serie + " nos tokens presentes:";
    for (const auto& c : achados) {
        texto += "\r\n- token \"" + c.RotuloToken + "\" (slot " + std::to_string(c.SlotToken) +
                 ", série do token " + c.SerieToken + "), emitido por " + c.Fatos.Emissor;
    }
    return texto +
           "\r\nNenhum PIN foi enviado. Retire o token que não é o seu ou escolha o certificado de novo.";
}

} // namespace

TDFeCapicom::TDFeCapicom(TDFeSSL& dfeSSL) : TDFeSSLClass(dfeSSL) {}

TDFeCapicom::~TDFeCapicom() {
    TDFeCapicom::LiberarCertificado();
}

std::string TDFeCapicom::SeriesComPin() {
    std::string lista;
    for (const auto& s : SeriesEntregues()) {
        lista += s + ",";
    }
    return lista;
}

RepositorioPKCS11 TDFeCapicom::Repositorio() const {
    return RepositorioPKCS11(DFeSSL.ModuloPKCS11());
}

void TDFeCapicom::CarregarSeNecessario() {
    if (SerieCarregada.empty()) {
        CarregarCertificado();
    }
}

DataHora TDFeCapicom::CertValidade() {
    CarregarSeNecessario();
    return Certificado ? Certificado->Fatos.Validade : DataHora{};
}

std::string TDFeCapicom::CertSerie() {
    CarregarSeNecessario();
    return Certificado ? Certificado->Fatos.Serie : std::string();
}

std::string TDFeCapicom::CertSubject() {
    CarregarSeNecessario();
    return Certificado ? Certificado->Fatos.Subject : std::string();
}

std::string TDFeCapicom::CertNomeTitular() {
    CarregarSeNecessario();
    if (NomeTitular.empty() && Certificado) {
        NomeTitular = ExtrairNomeDoSubject(Certificado->Fatos.Subject);
    }
    return NomeTitular;
}

std::string TDFeCapicom::CertCnpj() {
    CarregarSeNecessario();
    return Cnpj;
}

bool TDFeCapicom::CertEmHardware() {
    return Certificado && Certificado->EmHardware;
}

void TDFeCapicom::CarregarCertificado() {
    [[maybe_unused]] const ColcheteCom com;
    if (Certificado && MesmaSerie(SerieCarregada, DFeSSL.NumeroSerie())) {
        FCertificadoCarregado = true;
        return;
    }
    // A load that fails half way leaves nothing behind: the next use starts again from
    // "no certificate" instead of running without PIN, CNPJ or certificate.
    try {
        LiberarCertificado();
        if (!DFeSSL.NumeroSerie().empty()) {
            CarregarDoRepositorio();
        } else if (!DFeSSL.ArquivoPFX().empty()) {
            CarregarDoArquivo();
        } else if (!DFeSSL.DadosPFX().empty()) {
            throw EDUZeDFeException(NomeDaClasse() + " não suporta carga de Certificado por DadosPFX." +
                                    "\r\n" + R"(Utilize "NumeroSerie" ou "ArquivoPFX")");
        } else {
            throw EDUZeDFeException("Número de Série do Certificado Digital não especificado !");
        }
        SerieCarregada = Certificado->Fatos.Serie;
        EntregarPin();
        Cnpj = Certificado->Fatos.Cnpj;
        FCertificadoCarregado = true;
    } catch (...) {
        LiberarCertificado();
        throw;
    }
}

void TDFeCapicom::CarregarDoRepositorio() {
    const std::string serie = DFeSSL.NumeroSerie();
    std::vector<CertificadoDoRepositorio> achados = Repositorio().ComASerie(serie);
    if (achados.empty()) {
        throw EDUZeDFeException("Certificado Digital não encontrado!");
    }
    // Nothing is logged in unless exactly one certificate answers to the serial: the PIN must
    // not reach a token that only copies the number.
    if (const std::string* conhecida = ImpressaoConhecida(serie)) {
        std::erase_if(achados,
                      [&](const CertificadoDoRepositorio& c) { return c.Fatos.Impressao != *conhecida; });
        if (achados.empty()) {
            throw EDUZeDFeException("O certificado com o número de série " + serie +
                                    " nos tokens presentes não é o que foi usado antes.\r\n"
                                    "Nenhum PIN foi enviado. Retire o token que não é o seu ou escolha o "
                                    "certificado de novo.");
        }
    }
    if (achados.size() > 1) {
        throw EDUZeDFeException(TextoDeSerieRepetida(serie, achados));
    }
    Certificado = achados.front();
    ContextoCertificado = std::move(achados.front());
}

void TDFeCapicom::CarregarDoArquivo() {
    GarantirProvedoresOpenSSL();
    const std::string& arquivo = DFeSSL.ArquivoPFX();
    const std::string dados = Plataforma::LerArquivo(arquivo);
    const Bio bio(BIO_new_mem_buf(dados.data(), static_cast<int>(dados.size())));
    const Pkcs12 p12(bio ? d2i_PKCS12_bio(bio.get(), nullptr) : nullptr);
    EVP_PKEY* chave = nullptr;
    X509* certBruto = nullptr;
    STACK_OF(X509)* cadeiaBruta = nullptr;
    const TextoSecreto senha = DFeSSL.SenhaSecreta();
    const int r = p12 ? PKCS12_parse(p12.get(), senha.CStr(), &chave, &certBruto, &cadeiaBruta) : 0;
    EvpKey dono(chave);
    const X509Cert cert(certBruto);
    const X509Pilha cadeia(cadeiaBruta);
    ERR_clear_error();
    if (r <= 0 || !cert || !dono) {
        throw EDUZeDFeException("Não foi possível ler o certificado do arquivo " + arquivo +
                                "\r\nProvavelmente a senha está errada");
    }
    unsigned char* der = nullptr;
    const int tamanho = i2d_X509(cert.get(), &der);
    const BufferOpenSsl donoDoDer(der);
    if (tamanho <= 0) {
        ERR_clear_error();
        throw EDUZeDFeException("Não foi possível ler o certificado do arquivo " + arquivo);
    }
    CertificadoDoRepositorio c;
    c.Der.assign(reinterpret_cast<const char*>(der), static_cast<std::size_t>(tamanho));
    c.Fatos = LerFatosDoCertificado(c.Der);
    Certificado = std::move(c);
    // The key stays in this object's memory; nothing is written to any key store.
    ChaveDoArquivo = std::move(dono);
    // Digests signed through the store need the same certificate in the store: looked up there
    // by serial, as the store would hold it. A module that cannot be loaded holds nothing.
    try {
        auto achados = Repositorio().ComASerie(Certificado->Fatos.Serie, false);
        std::erase_if(achados, [&](const CertificadoDoRepositorio& a) {
            return a.Fatos.Impressao != Certificado->Fatos.Impressao;
        });
        if (achados.size() == 1) {
            ContextoCertificado = std::move(achados.front());
        }
    } catch (const EDUZeDFeException&) {
        ContextoCertificado.reset();
    }
}

void TDFeCapicom::FalharChave(const std::string& causa) const {
    throw EDUZeDFeException("Erro ao ler Chave do certificado: " + SerieCarregada + "\r\n" + causa);
}

void TDFeCapicom::EntregarPin() {
    const TextoSecreto senha = DFeSSL.SenhaSecreta();
    if (senha.Vazio() || !Certificado || ChaveDoArquivo) {
        return;
    }
    // Every token may need a login, and a token put back into its reader is logged out: the
    // token's own state decides, not what this process did before.
    const EstadoDoToken estado = EstadoDoTokenCarregado();
    if (!estado.Presente) {
        FalharChave("Token não encontrado: " + Certificado->RotuloToken);
    }
    if (estado.Logado) {
        RegistrarPinEntregue(SerieCarregada);
    } else {
        Entrar(estado, estado.LeitorComTeclado ? nullptr : &senha, false);
    }
    ConfirmarChave();
    LembrarImpressao(Certificado->Fatos);
}

EstadoDoToken TDFeCapicom::EstadoDoTokenCarregado() {
    ModuloPKCS11& modulo = Repositorio().Modulo();
    EstadoDoToken estado = modulo.Estado(Certificado->Token());
    // A token pulled out and put back may sit in another slot: the readers are read again, and the
    // certificate, the very one by its fingerprint, looked for on whichever token holds it.
    if (!estado.Presente && modulo.Reler()) {
        estado = modulo.Estado(Certificado->Token());
        if (!estado.Presente) {
            auto achados = Repositorio().ComASerie(Certificado->Fatos.Serie, false);
            std::erase_if(achados, [&](const CertificadoDoRepositorio& c) {
                return c.Fatos.Impressao != Certificado->Fatos.Impressao;
            });
            if (achados.size() == 1) {
                Certificado = achados.front();
                ContextoCertificado = std::move(achados.front());
                estado = modulo.Estado(Certificado->Token());
            }
        }
    }
    return estado;
}

void TDFeCapicom::ConfirmarChave() {
    // A certificate taken on trust from a token that hid its keys: now that the user is logged
    // in, a certificate without its key is not in the store after all.
    if (!Certificado->ChaveVisivel &&
        !Repositorio().Modulo().ChavePrivada(Certificado->Token(), Certificado->IdChave)) {
        throw EDUZeDFeException("Certificado Digital não encontrado!");
    }
}

void TDFeCapicom::Entrar(const EstadoDoToken& estado, const TextoSecreto* pin, bool pinDoDialogo) {
    if (estado.Bloqueado) {
        FalharChave("O PIN do token " + estado.Rotulo + " está bloqueado.");
    }
    // A PIN the token rejected is never sent again for that certificate: repeating it only
    // counts down to a locked token. Any other PIN is tried, at the final try too: the user typed
    // it (in the dialog, on the command line, or as the new password in the settings).
    const std::string serie = SerieCarregada;
    const std::string token = Certificado->Token().Texto();
    const bool guardarRecusa = pin != nullptr && !pinDoDialogo;
    if (guardarRecusa && PinsRecusados().contains({token, Impressao(pin->Texto())})) {
        FalharChave("PIN incorreto. Ele não é tentado de novo até que a senha do certificado mude.");
    }
    switch (Repositorio().Modulo().Entrar(Certificado->Token(), Certificado->Der,
                                          pin != nullptr ? &pin->Guardado() : nullptr)) {
    case ResultadoLogin::Aceito:
        RegistrarPinEntregue(serie);
        return;
    case ResultadoLogin::PinIncorreto:
        if (guardarRecusa) {
            PinsRecusados().insert({token, Impressao(pin->Texto())});
        }
        FalharChave("PIN incorreto.");
    case ResultadoLogin::PinBloqueado:
        FalharChave("O PIN do token " + estado.Rotulo + " está bloqueado.");
    case ResultadoLogin::TokenAusente:
        FalharChave("Token não encontrado: " + estado.Rotulo);
    case ResultadoLogin::Falhou:
        break;
    }
    FalharChave("O token " + estado.Rotulo + " recusou o login.");
}

EvpKey TDFeCapicom::ChaveParaAssinar() {
    CarregarSeNecessario();
    if (ChaveDoArquivo) {
        EVP_PKEY_up_ref(ChaveDoArquivo.get());
        return EvpKey(ChaveDoArquivo.get());
    }
    const EstadoDoToken estado = EstadoDoTokenCarregado();
    ModuloPKCS11& modulo = Repositorio().Modulo();
    if (!estado.Presente) {
        FalharChave("Token não encontrado: " + Certificado->RotuloToken);
    }
    if (!estado.Logado) {
        const TextoSecreto senha = DFeSSL.SenhaSecreta();
        if (estado.LeitorComTeclado) {
            Entrar(estado, nullptr, false);
        } else if (!senha.Vazio()) {
            Entrar(estado, &senha, false);
        } else {
            // Asked once per token; a cancel holds until the settings change, so the monitor
            // does not raise a dialog every second.
            if (TokensSemPin.contains(Certificado->Token())) {
                FalharChave("PIN não informado.");
            }
            PedidoDePin* pedido = PedidoDePinInstalado();
            std::optional<std::string> digitado =
                pedido != nullptr ? pedido->PedirPin(estado.Rotulo, TentativasRestantes(estado))
                                  : std::nullopt;
            if (!digitado) {
                TokensSemPin.insert(Certificado->Token());
                FalharChave("PIN não informado.");
            }
            const TextoSecreto pin(*digitado);
            ApagarTexto(*digitado);
            Entrar(estado, &pin, true);
        }
    }
    EvpKey chave = modulo.ChavePrivada(Certificado->Token(), Certificado->IdChave);
    if (!chave) {
        throw EDUZeDFeException(Certificado->ChaveVisivel ? "Erro ao criar a chave do CSP."
                                                          : "Certificado Digital não encontrado!");
    }
    LembrarImpressao(Certificado->Fatos);
    return chave;
}

void TDFeCapicom::LiberarCertificado() {
    Certificado.reset();
    SerieCarregada.clear();
    Cnpj.clear();
    NomeTitular.clear();
    ContextoCertificado.reset();
    ChaveDoArquivo.reset();
    TokensSemPin.clear();
    FCertificadoCarregado = false;
}

std::string TDFeCapicom::SelecionarCertificado() {
    const std::vector<CertificadoDoRepositorio> certificados = Repositorio().Listar();
    SeletorDeCertificado* seletor = SeletorInstalado();
    if (seletor == nullptr) {
        return {};
    }
    const std::optional<std::size_t> escolhido = seletor->Selecionar(
        "Certificado(s) Digital(is) disponível(is)", "Selecione o Certificado Digital para uso no aplicativo",
        certificados, DFeSSL.NumeroSerie());
    if (!escolhido || *escolhido >= certificados.size()) {
        return {};
    }
    // The user's pick is the certificate the serial means from now on, even beside another
    // certificate with the same serial.
    const CertificadoDoRepositorio& c = certificados[*escolhido];
    LembrarImpressao(c.Fatos);
    if (Certificado && Certificado->Fatos.Impressao != c.Fatos.Impressao) {
        LiberarCertificado();
    }
    DFeSSL.SetNumeroSerie(c.Fatos.Serie);
    CarregarCertificado();
    return CertSerie();
}

#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct RespostaBlocoX;
struct sqlite3;

// What became of one attempt to send a document.
namespace ResultadoDoEnvio {
inline constexpr const char* Enviando = "enviando";         // under way, or cut by a kill
inline constexpr const char* Recebido = "recebido";         // answered with a receipt
inline constexpr const char* Rejeitado = "rejeitado";       // answered with processing situation 2
inline constexpr const char* Respondido = "respondido";     // answered without a receipt
inline constexpr const char* Falha = "falha";               // not sent
inline constexpr const char* Incerto = "incerto";           // sent, no answer: the service may hold it
inline constexpr const char* Interrompido = "interrompido"; // cut by a stop request, sent again later
} // namespace ResultadoDoEnvio

// One attempt to send a document, as the ledger keeps it. Times are seconds since the epoch (0
// when there is none); the "Local" texts are the same instants as "yyyy-mm-dd hh:mm:ss" in the
// machine's time zone.
struct RegistroDeEnvio {
    std::int64_t id = 0;
    std::string nome;   // the file's name in the outbox
    std::string tipo;   // "ReducaoZ" or "Estoque"
    std::string resumo; // SHA-256 of the signed document, hexadecimal
    std::int64_t assinadoEm = 0;
    std::int64_t enviadoEm = 0;
    std::int64_t respondidoEm = 0;
    std::string assinadoEmLocal;
    std::string enviadoEmLocal;
    std::string respondidoEmLocal;
    std::string resultado; // ResultadoDoEnvio
    bool reenvio = false;  // the same signed document was sent before without an answer
    std::string recibo;
    std::optional<int> situacao;
    std::string descricao;
    std::string mensagem;
    std::string arquivoResposta; // where the answer (or the error file) was written
    std::string copia;           // where the signed document was kept in the backup folder
    std::string falha;           // the reason of a failure or an unknown outcome
};

// The till's ledger: every attempt to send a document, one row each, in an SQLite file (WAL mode,
// every change its own transaction, so a kill at any moment leaves the rows written before it).
// Nothing is ever overwritten: an attempt's row only gains its outcome. The file is opened at the
// first use and again after a failure, so a ledger that cannot be written today may be written
// tomorrow; every failure raises EDUZeDFeException with the reason. Two processes (the monitor and
// a look from blocox) may use it at once: each waits a while for the other's transaction.
class LivroDoCaixa {
public:
    using Relogio = std::function<std::chrono::system_clock::time_point()>;

    // apenasLeitura: never creates nor changes the file; a missing file reads as empty.
    explicit LivroDoCaixa(std::string arquivo, bool apenasLeitura = false, Relogio relogioDoLivro = {});
    ~LivroDoCaixa();
    LivroDoCaixa(const LivroDoCaixa&) = delete;
    LivroDoCaixa& operator=(const LivroDoCaixa&) = delete;
    LivroDoCaixa(LivroDoCaixa&&) = delete;
    LivroDoCaixa& operator=(LivroDoCaixa&&) = delete;

    [[nodiscard]] const std::string& Caminho() const { return caminho; }

    // A new attempt, "enviando", sent now; returns its row. It is a resend when retomada (a signed
    // file taken up again after a stop) or when an earlier attempt of the same name and document
    // was left "enviando" or "interrompido"; such an attempt left "enviando" is then marked
    // "interrompido", its outcome never having been known.
    std::int64_t ComecarEnvio(const std::string& nome, const std::string& tipo, const std::string& resumo,
                              std::int64_t assinadoEm, bool retomada);
    // The service answered: "recebido", "rejeitado" or "respondido" by what the answer says
    // (nullopt when it holds no answer document).
    void AnotarResposta(std::int64_t id, const std::optional<RespostaBlocoX>& resposta,
                        const std::string& arquivoResposta);
    // The attempt ended without an answer: resultado is "falha", "incerto" or "interrompido".
    void AnotarFalha(std::int64_t id, const std::string& resultado, const std::string& motivo,
                     const std::string& arquivoResposta);
    // Where the signed document of the latest attempt of nome without one went in the backup folder.
    void AnotarCopia(const std::string& nome, const std::string& copia);

    // The attempts sent on or after the local day desde ("yyyy-mm-dd"; every attempt when empty),
    // newest first.
    [[nodiscard]] std::vector<RegistroDeEnvio> Listar(const std::string& desde = {});

private:
    struct Fechar {
        void operator()(sqlite3* aberta) const noexcept;
    };
    using Base = std::unique_ptr<sqlite3, Fechar>;

    sqlite3& Abrir();
    void Executar(const std::string& sql);
    [[nodiscard]] std::int64_t Agora() const;
    // Any failure closes the file: the next use opens it again.
    [[noreturn]] void Falhar(const std::string& operacao);

    std::string caminho;
    bool somenteLeitura;
    Relogio relogio;
    Base base;
};

// The ledger of a settings file: beside it, named after it ("VirodizedOzureZ-livro.sqlite").
std::string ArquivoDoLivro(const std::string& arquivoDeConfiguracoes);

// "yyyy-mm-dd" naming a real day.
bool DataValida(const std::string& data);

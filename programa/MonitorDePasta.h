#pragma once

#include "Plataforma.h"
#include "PlataformaVigia.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class LivroDoCaixa;

// What the monitor cycle asks of the window: its settings fields, its panes, its log and the
// Bloco X component. The window implements it; tests can too.
class JanelaMonitorada {
public:
    virtual ~JanelaMonitorada() = default;

    virtual std::string PastaEnvio() = 0;
    virtual std::string PastaRetorno() = 0;
    virtual std::string PastaBackup() = 0;
    virtual std::string URLServidor() = 0;
    virtual std::string Certificado() = 0;
    // The settings key that holds URLServidor ("URL/SC-P"), named when it is empty; empty when
    // the window cannot tell.
    virtual std::string ChaveDoURLServidor() { return {}; }

    virtual void AdicionarLog(const std::string& tipo, const std::string& mensagem) = 0;
    virtual void LerConfiguracoes() = 0;
    virtual void AplicarConfiguracoes() = 0;
    // What must reach the user even while the window is hidden: a folder that cannot be used,
    // and the moment it can again. The line is in the log already.
    virtual void Notificar(const std::string& mensagem) = 0;

    virtual void MostrarDiretorio(const std::vector<std::string>& nomes) = 0;
    virtual void MostrarArquivo(const std::string& caminho) = 0;
    virtual void MostrarAssinado(const std::string& texto) = 0;
    virtual void MostrarRetorno(const std::string& texto) = 0;

    // Signs with the component's facade (signed element "Mensagem").
    // The text is handed over: the signer may let its room take the signed text.
    virtual std::string Assinar(std::string xml, const std::string& elementoDocumento) = 0;
    // Sends a signed document with the component's send request and returns its result text.
    virtual std::string Transmitir(const std::string& xmlAssinado) = 0;

protected:
    // Only implementations copy or move, as themselves: never through this interface.
    JanelaMonitorada() = default;
    JanelaMonitorada(const JanelaMonitorada&) = default;
    JanelaMonitorada& operator=(const JanelaMonitorada&) = default;
    JanelaMonitorada(JanelaMonitorada&&) = default;
    JanelaMonitorada& operator=(JanelaMonitorada&&) = default;
};

// Names of the waiting "*.xml" files of a folder (any letter case), without hidden files, in name
// order; none when the folder cannot be listed. Only regular files count: a symbolic link (even
// to a regular file), a folder, a device or a FIFO is never a waiting file.
std::vector<std::string> ListarArquivosXML(const std::string& pasta);

// Names of the "*.xml" entries of a folder (any letter case, hidden ones skipped) that are not
// regular files themselves, in name order: what ListarArquivosXML passes over.
std::vector<std::string> ListarOutrasEntradasXML(const std::string& pasta);

// N with every exact ".xml" replaced by the given ending (case-sensitive).
std::string NomeDeRetorno(const std::string& nome, const std::string& terminacao);

// The hidden name in the return folder under which the answer of the signed file nome (ending
// "-ret.xml" or ".err") waits, whole, while the file is marked delivered.
std::string NomeDaRespostaAEntregar(const std::string& nome, const std::string& terminacao);

// One monitor cycle: first the answers received but not yet written into the return folder are
// delivered; then a signed file left without its answer by an interrupted cycle is sent again;
// else one waiting file of the outbox folder is signed, sent and answered in the return folder.
// A file that cannot be read, moved or answered is answered with an error file where one can be
// written (and logged), then passed over until it changes; one that failed for a reason of the
// place (no space, no permission, a read-only file system, a quota) is tried again after a wait
// that doubles from EsperaInicial up to EsperaMaxima. No file and no folder stops the cycles, and
// the cycle raises no error.
//
// An answer is written beside its signed file in the signed sub-folder first (".ret" or ".err"
// before the file's name, hidden from the listing), then into the return folder; once it is
// there the companion is renamed ".ent" (delivered) until the signed file has moved on. A signed
// file with a companion is never sent again, also after a restart.
class MonitorDePasta {
public:
    using Relogio = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::chrono::seconds EsperaInicial{30};
    static constexpr std::chrono::seconds EsperaMaxima{600};
    // An answer the return folder would not take is tried again this soon: the watch tells of
    // the outbox, not of the return folder getting room or rights again.
    static constexpr std::chrono::seconds EsperaDeEntrega{1};

    // relogio measures the waits before a new try (the steady clock when empty).
    explicit MonitorDePasta(JanelaMonitorada& janela, Relogio relogio = {});

    // Every send is recorded in the till's ledger (none when null; the caller keeps it alive). A
    // ledger that cannot be written is logged and the cycle goes on without it.
    void UsarLivro(LivroDoCaixa* livroDoCaixa) { livro = livroDoCaixa; }

    // Runs one cycle; false when a folder is missing or is not a folder (nothing was handled;
    // the next cycle looks again).
    bool ExecutarCiclo();

    // Called at each cycle as soon as the folders exist, before the outbox is listed (none when
    // empty): a watch opened there misses no file that comes after the listing.
    void AoTerPastas(std::function<void()> acao) { aoTerPastas = std::move(acao); }
    // What the file system told of the outbox folder since the last look: a file written to and
    // not yet closed by its writer is never taken, however long the writer pauses.
    void NotarEventos(const std::vector<Plataforma::EventoDePasta>& eventos);
    // Whether the last cycle handled a file: another one may be ready at once.
    [[nodiscard]] bool TratouArquivo() const { return tratouArquivo; }
    // When a file the last cycle left (not old enough yet, or waiting to be tried again) is due
    // for another look; nullopt when none is.
    [[nodiscard]] std::optional<std::chrono::steady_clock::time_point> ProximaOlhada() const;

private:
    struct Observacao {
        std::uintmax_t tamanho = 0;
        std::int64_t modificacao = 0; // nanoseconds of the system clock
    };
    // What a file was when it was passed over: any change (content, time, mode, a new file
    // under the name) makes it a new candidate.
    using Identidade = Plataforma::DescricaoDeEntrada;
    // What the watch told of a file since it came: how many times it is open now (as far as the
    // watch has seen), whether it was written to since its last writer closed it, whether it was
    // created empty by its writer, and whether it was renamed into the folder whole.
    struct NaPasta {
        int abertos = 0;
        bool escrito = false;
        bool criado = false;
        bool movido = false;
    };
    struct Recusa {
        Identidade identidade;
        // Set for a failure of the place: the file is a candidate again from then on.
        std::optional<std::chrono::steady_clock::time_point> novaTentativa;
        std::chrono::seconds espera{0};
    };
    // An answer that could be kept neither in the return folder nor beside its signed file.
    struct RespostaGuardada {
        std::string terminacao;
        std::string conteudo;
    };

    bool CriarEConferirPastas();
    void ApagarTemporariosDeixados();
    // The folder's regular "*.xml" files, listed once; its other entries are logged the first
    // time they are seen.
    std::vector<std::string> ArquivosDaPasta(const std::string& pasta);
    // The same from entries already listed (EntradasXML).
    std::vector<std::string> ArquivosDaPasta(const std::string& pasta,
                                             const std::vector<std::pair<std::string, bool>>& entradas);
    [[nodiscard]] static std::optional<Observacao> Observar(const std::string& caminho);
    std::string PrimeiroArquivoPronto(const std::vector<std::string>& nomes);
    [[nodiscard]] bool EmGravacao(const std::string& nome, const Observacao& atual) const;
    bool RetomarAssinado(const std::vector<std::string>& nomes);
    void ProcessarArquivo(const std::string& nome, bool& assinado);
    // Sends the signed file and answers it; false when the answer is kept for a later cycle.
    bool Transmitir(const std::string& nome, const std::string& textoAssinado);
    void Recusar(const std::string& caminho, const std::string& nome, bool assinado, const std::exception& e);
    [[nodiscard]] bool Recusado(const std::string& caminho) const;
    // The next look comes no later than quando.
    void OlharAte(std::chrono::steady_clock::time_point quando);
    [[nodiscard]] static bool IdentidadeDe(const std::string& caminho, Identidade& identidade);
    [[nodiscard]] bool JaRespondido(const std::string& nome, const std::string& assinado);
    void ResponderStatus(const std::string& nome, const std::optional<Plataforma::IdentidadeDeArquivo>& lido);
    void AnunciarExportacao(const std::string& nome);
    // Answers the file with the error and logs it when no server or no certificate is set.
    [[nodiscard]] bool FaltaServidorOuCertificado(const std::string& nome);
    void GravarResposta(const std::string& nome, const std::string& terminacao, const std::string& texto);
    // Removes the error answer of the same name from the return folder once a return file is
    // there, and logs it.
    void ApagarErroAnterior(const std::string& nome);
    // The answer of a signed file: kept beside it, then delivered; false when it is not in the
    // return folder yet.
    bool ResponderAssinado(const std::string& nome, const std::string& terminacao, const std::string& texto);
    bool EntregarResposta(const std::string& nome);
    // A failed delivery: logged once (with where the answer waits meanwhile), tried again soon.
    void EntregaFalhou(const std::string& nome, const std::string& motivo, const char* ondeGuardado);
    // Puts in place an answer left waiting in the return folder by a stop between its mark and
    // its rename; false when one is there and still cannot be.
    bool TerminarEntrega(const std::string& nome);
    // False when there was no answer to deliver.
    bool EntregarRespostasGuardadas(const std::vector<std::string>& ocultos);
    [[nodiscard]] bool TemCompanheiro(const std::string& nome);
    // Moves the file into the backup folder. lido is what the answer was made from: a file that
    // is not that one any more is a new version, left where it is.
    void FinalizarArquivo(const std::string& nome, bool assinado,
                          const std::optional<Plataforma::IdentidadeDeArquivo>& lido = std::nullopt);
    // Removes the file if it is still the one that was read; says so when a new version is left.
    void RemoverLido(const std::string& caminho, const Plataforma::IdentidadeDeArquivo& lido,
                     bool dizerNovaVersao = true);
    void NovaVersaoDeixada(const std::string& caminho);
    // Writes into a folder, keeping track of whether the folder takes writes.
    void Gravar(const std::string& pasta, const std::string& caminho, const std::string& conteudo);
    // A problem logged (and shown) once when it starts and once when it ends.
    void ComecarProblema(const std::string& chave, const std::string& mensagem);
    void EncerrarProblema(const std::string& chave, const std::string& mensagem);
    // The file is not taken again until it changes.
    void PassarAdiante(const std::string& caminho);
    // The file is taken again after a wait, or sooner if it changes.
    void Adiar(const std::string& caminho, const std::exception& e);
    [[nodiscard]] static std::string Caminho(const std::string& pasta, const std::string& nome);
    [[nodiscard]] std::string PastaAssinados();
    [[nodiscard]] std::string Companheiro(const std::string& prefixo, const std::string& nome);
    // The ledger's part of a send; a failure of the ledger is logged, never raised.
    void AnotarNoLivro(const std::function<void()>& anotar);
    [[nodiscard]] std::optional<std::int64_t> AnotarInicioDoEnvio(const std::string& nome,
                                                                  const std::string& textoAssinado);
    // Where the signed file goes in the backup folder: its own name, or the first free suffixed
    // one ("Z-2.xml") when an earlier document of that name is there already. The same document
    // already there (a copy made before a stop) takes its place again.
    [[nodiscard]] std::string DestinoNoBackup(const std::string& nome, const std::string& conteudo);

    JanelaMonitorada& janela;
    Relogio relogio;
    // Size and time of each waiting file at the previous look: a file still growing is
    // left for a later cycle, so half a file is never signed.
    std::map<std::string, Observacao> observados;
    // Files passed over after a failure, by path, as they were then.
    std::map<std::string, Recusa> recusados;
    // Answers by the signed file's name that only this process holds.
    std::map<std::string, RespostaGuardada> respostasEmMemoria;
    // Signed files whose answer could not be delivered, already logged.
    std::set<std::string> entregasFalhas;
    // Problems under way (folders, by a key of their own).
    std::set<std::string> problemas;
    // Entries that are not regular files, already logged once.
    std::set<std::string> outrasEntradas;
    // Files of the outbox folder as the watch told of them.
    std::map<std::string, NaPasta> naPasta;
    std::optional<std::chrono::steady_clock::time_point> proximaOlhada;
    std::function<void()> aoTerPastas;
    bool tratouArquivo = false;
    bool primeiroCiclo = true;
    LivroDoCaixa* livro = nullptr;
    // The send under way takes up a signed file left by a stop.
    bool retomando = false;
};

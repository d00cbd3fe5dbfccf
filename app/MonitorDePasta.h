#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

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
    // Monitoring off: the start/stop caption and the monitoring flag (the timer is the caller's).
    virtual void PararMonitoramento() = 0;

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

// One monitor cycle: first a signed file left without its answer by an interrupted cycle is
// sent again; else one waiting file of the outbox folder is signed, sent and answered in the
// return folder. A file that cannot be read, moved or answered is answered with an error file
// where one can be written (and logged), then passed over until it changes: no file stops the
// cycles, and the cycle raises no error.
class MonitorDePasta {
public:
    explicit MonitorDePasta(JanelaMonitorada& janela);

    // Runs one cycle; false when a folder is missing and monitoring was stopped.
    bool ExecutarCiclo();

private:
    struct Observacao {
        std::uintmax_t tamanho = 0;
        std::filesystem::file_time_type modificacao;
    };
    // What a file was when it was passed over: any change (content, time, mode, a new file
    // under the name) makes it a new candidate.
    struct Identidade {
        std::uintmax_t dispositivo = 0, inode = 0, tamanho = 0;
        std::int64_t modificacao = 0, mudanca = 0;
        unsigned modo = 0;
        bool operator==(const Identidade&) const = default;
    };

    bool CriarEConferirPastas();
    void ApagarTemporariosDeixados();
    // The folder's regular "*.xml" files, listed once; its other entries are logged the first
    // time they are seen.
    std::vector<std::string> ArquivosDaPasta(const std::string& pasta);
    [[nodiscard]] static std::optional<Observacao> Observar(const std::string& caminho);
    std::string PrimeiroArquivoPronto(const std::vector<std::string>& nomes);
    bool RetomarAssinado(const std::vector<std::string>& nomes);
    void ProcessarArquivo(const std::string& nome, bool& assinado);
    void Transmitir(const std::string& nome, const std::string& textoAssinado);
    void Recusar(const std::string& caminho, const std::string& nome, bool assinado, const std::exception& e);
    [[nodiscard]] bool Recusado(const std::string& caminho) const;
    [[nodiscard]] static bool IdentidadeDe(const std::string& caminho, Identidade& identidade);
    [[nodiscard]] bool JaRespondido(const std::string& nome, const std::string& assinado);
    void ResponderStatus(const std::string& nome);
    void AnunciarExportacao(const std::string& nome);
    // Answers the file with the error and logs it when no server or no certificate is set.
    [[nodiscard]] bool FaltaServidorOuCertificado(const std::string& nome);
    void GravarResposta(const std::string& nome, const std::string& terminacao, const std::string& texto);
    void FinalizarArquivo(const std::string& nome, bool assinado);
    // The file is not taken again until it changes.
    void PassarAdiante(const std::string& caminho);
    [[nodiscard]] static std::string Caminho(const std::string& pasta, const std::string& nome);
    [[nodiscard]] std::string PastaAssinados();

    JanelaMonitorada& janela;
    // Size and time of each waiting file at the previous look: a file still growing is
    // left for a later cycle, so half a file is never signed.
    std::map<std::string, Observacao> observados;
    // Files passed over after a failure, by path, as they were then.
    std::map<std::string, Identidade> recusados;
    // Entries that are not regular files, already logged once.
    std::set<std::string> outrasEntradas;
    bool primeiroCiclo = true;
};

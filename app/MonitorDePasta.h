#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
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
    virtual std::string Assinar(const std::string& xml, const std::string& elementoDocumento) = 0;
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

// Names of the waiting "*.xml" files of a folder (any letter case), without folders or hidden
// files, in name order; none when the folder cannot be listed.
std::vector<std::string> ListarArquivosXML(const std::string& pasta);

// N with every exact ".xml" replaced by the given ending (case-sensitive).
std::string NomeDeRetorno(const std::string& nome, const std::string& terminacao);

// One monitor cycle: takes one waiting file of the outbox folder, signs it, sends it and
// answers it in the return folder. Errors it does not turn into answer files leave the
// cycle (the window shows them and keeps monitoring off).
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

    bool CriarEConferirPastas();
    std::string PrimeiroArquivoPronto(const std::vector<std::string>& nomes);
    void ResponderStatus(const std::string& nome);
    void GravarResposta(const std::string& nome, const std::string& terminacao, const std::string& texto);
    void FinalizarArquivo(const std::string& nome, bool assinado);
    [[nodiscard]] static std::string Caminho(const std::string& pasta, const std::string& nome);
    [[nodiscard]] std::string PastaAssinados();

    JanelaMonitorada& janela;
    // Size and time of each waiting file at the previous look: a file still growing is
    // left for a later cycle, so half a file is never signed.
    std::map<std::string, Observacao> observados;
};

/*
 * Runs one cycle over a watched folder: finds an XML file that is ready, answers it and moves it
 * to the backup folder. A status request gets a fixed reply; a document is signed, stored in the
 * signed folder, transmitted, and its reply or error written to the return folder. The
 * JanelaMonitorada passed in supplies folders, settings, signing and transmission, and receives
 * the log and the texts to show. At most one file is handled per call, and observados carries what
 * was seen of the waiting files to the next call.
 */
#include "MonitorDePasta.h"

#include "DUZeDFeUtil.h"
#include "DocumentoBlocoX.h"
#include "Plataforma.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace {
const std::string Status101 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><RetStatus><status>101</status>"
                              "<msg>Servidor em Operacao</msg></RetStatus>";
const std::string Status201 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><RetStatus><status>201</status>"
                              "<msg>SEFAZ sem Web Service disponivel para Recepcao</msg></RetStatus>";
// The error replies are a three-digit code, a semicolon and the text. ExecutarCiclo logs them with
// substr(4), so the prefix must stay four characters long.
const std::string Erro201 = "201;SEFAZ sem Web Service dispon\xC3\xADvel para recep\xC3\xA7\xC3\xA3o";
const std::string Erro301 = "301;Sem Certificado digital configurado";
const std::string Erro302 = "302;Assinatura digital n\xC3\xA3o realizada";
// Has no code in front because the log uses it as is; the reply puts "303;" before it.
const std::string Falha303 = "Falha na Trasminss\xC3\xA3o para a SEFAZ.";

// A file modified this recently may still be being written.
constexpr auto IdadeMinima = std::chrono::seconds(1);

// Keeps an exception text of several lines on a single log line.
std::string SemQuebras(const std::string& texto) {
    return RemoverTrecho("\n", RemoverTrecho("\r", texto));
}

bool TerminaComXml(const std::string& nome) {
    // The length test comes first, since a shorter name would make the subtraction wrap around.
    // Capitals count too: "A.XML" passes.
    return nome.size() >= 4 && Minusculas(nome.substr(nome.size() - 4)) == ".xml";
}

bool Existe(const std::string& caminho) {
    // With the error code a failed check does not throw and counts as absent.
    std::error_code erro;
    return fs::exists(caminho, erro);
}

bool ExistePasta(const std::string& caminho) {
    std::error_code erro;
    return fs::is_directory(caminho, erro);
}

void ApagarSeExistir(const std::string& caminho) {
    // A missing file is no error here, and a failed removal is ignored.
    std::error_code erro;
    fs::remove(caminho, erro);
}
} // namespace

std::vector<std::string> ListarArquivosXML(const std::string& pasta) {
    std::vector<std::string> nomes;
    std::error_code erro;
    fs::directory_iterator entradas(pasta, erro);
    // A folder that cannot be opened gives the same empty list as one without files.
    if (erro) {
        return nomes;
    }
    for (const auto& entrada : entradas) {
        const std::string nome = entrada.path().filename().string();
        std::error_code erroTipo;
        if (!entrada.is_regular_file(erroTipo) || nome.empty() || nome.front() == '.' ||
            !TerminaComXml(nome)) {
            continue;
        }
        nomes.push_back(nome);
    }
    // Directory order is unspecified; sorting makes the choice among ready files go by name.
    std::sort(nomes.begin(), nomes.end());
    return nomes;
}

std::string NomeDeRetorno(const std::string& nome, const std::string& terminacao) {
    return SubstituirTodos(nome, ".xml", terminacao);
}

MonitorDePasta::MonitorDePasta(JanelaMonitorada& janelaMonitorada) : janela(janelaMonitorada) {}

std::string MonitorDePasta::Caminho(const std::string& pasta, const std::string& nome) {
    return pasta + Plataforma::DelimitadorDePasta + nome;
}

std::string MonitorDePasta::PastaAssinados() {
    return Caminho(janela.PastaEnvio(), "Assinado");
}

bool MonitorDePasta::CriarEConferirPastas() {
    // The signed folder lies inside the sending one, so it must come after it: each step creates a
    // single level.
    const std::vector<std::string> pastas{janela.PastaEnvio(), PastaAssinados(), janela.PastaRetorno(),
                                          janela.PastaBackup()};
    for (const auto& pasta : pastas) {
        std::error_code erro;
        // One level only: a folder whose parent is missing is not created.
        if (!ExistePasta(pasta)) {
            fs::create_directory(pasta, erro);
        }
    }
    bool pastasOk = true;
    for (const auto& pasta : pastas) {
        // Looks at the folders themselves rather than at the creation error, and logs each missing
        // one instead of stopping at the first.
        if (!ExistePasta(pasta)) {
            janela.AdicionarLog("erro", "Falha ao criar pasta: " + pasta);
            pastasOk = false;
        }
    }
    return pastasOk;
}

std::string MonitorDePasta::PrimeiroArquivoPronto(const std::vector<std::string>& nomes) {
    std::map<std::string, Observacao> vistos;
    std::string escolhido;
    const auto agora = fs::file_time_type::clock::now();
    for (const auto& nome : nomes) {
        const std::string caminho = Caminho(janela.PastaEnvio(), nome);
        std::error_code erroTamanho;
        std::error_code erroHora;
        const Observacao atual{fs::file_size(caminho, erroTamanho), fs::last_write_time(caminho, erroHora)};
        // A file that vanished or cannot be read is skipped and not remembered, so its next
        // sighting counts as the first.
        if (erroTamanho || erroHora) {
            continue;
        }
        vistos[nome] = atual;
        // Goes on recording after the choice, so the remaining files can be compared in the next
        // cycle.
        if (!escolhido.empty()) {
            continue;
        }
        const auto anterior = observados.find(nome);
        const bool mudou =
            anterior != observados.end() &&
            (anterior->second.tamanho != atual.tamanho || anterior->second.modificacao != atual.modificacao);
        // A file seen for the first time counts as unchanged and needs only the age. One written
        // 0.4 seconds ago waits; one whose size went from 100 to 250 since the last cycle waits
        // too, whatever its age.
        if (!mudou && agora - atual.modificacao >= IdadeMinima) {
            escolhido = nome;
        }
    }
    // Replacing the whole map also forgets files that have left the folder.
    observados = std::move(vistos);
    return escolhido;
}

void MonitorDePasta::GravarResposta(const std::string& nome, const std::string& terminacao,
                                    const std::string& texto) {
    const std::string caminho = Caminho(janela.PastaRetorno(), NomeDeRetorno(nome, terminacao));
    const std::string conteudo = NormalizarQuebrasCrLf(texto);
    janela.MostrarRetorno(conteudo);
    Plataforma::GravarArquivoAtomico(caminho, conteudo);
    janela.AdicionarLog("info", "Arquivo retorno gerado em: " + caminho);
}

void MonitorDePasta::ResponderStatus(const std::string& nome) {
    janela.AdicionarLog("info", "Retornando Status");
    janela.LerConfiguracoes();
    if (janela.URLServidor().empty()) {
        GravarResposta(nome, "-ret.xml", Status201);
    } else if (janela.Certificado().empty()) {
        GravarResposta(nome, ".err", Erro301);
    } else {
        GravarResposta(nome, "-ret.xml", Status101);
    }
    // The request is deleted here, so FinalizarArquivo finds nothing to move and it never reaches
    // the backup.
    ApagarSeExistir(Caminho(janela.PastaEnvio(), nome));
}

void MonitorDePasta::FinalizarArquivo(const std::string& nome, bool assinado) {
    const std::string origem = Caminho(assinado ? PastaAssinados() : janela.PastaEnvio(), nome);
    const std::string destino = Caminho(janela.PastaBackup(), nome);
    ApagarSeExistir(destino);
    if (!Existe(origem)) {
        return;
    }
    // Copied under a temporary name and renamed, so the backup never holds half a file.
    const std::string temporario = destino + ".copiando";
    std::error_code erro;
    fs::copy_file(origem, temporario, fs::copy_options::overwrite_existing, erro);
    if (!erro) {
        fs::rename(temporario, destino, erro);
    }
    // The source stays where it is when copying or renaming fails; it is removed only once the
    // backup has its final name.
    if (erro) {
        ApagarSeExistir(temporario);
        janela.AdicionarLog("erro",
                            "Falha ao copiar para a pasta de backup: " + origem + " - " + erro.message());
        return;
    }
    ApagarSeExistir(origem);
}

// The result tells whether the folders are in place, not whether a file was handled.
bool MonitorDePasta::ExecutarCiclo() {
    const bool pastasOk = CriarEConferirPastas();
    if (!pastasOk) {
        janela.AdicionarLog("erro", "Paralizando Timer...");
        janela.PararMonitoramento();
    }

    const std::vector<std::string> nomes = ListarArquivosXML(janela.PastaEnvio());
    janela.MostrarDiretorio(nomes);
    const std::string nome = PrimeiroArquivoPronto(nomes);
    if (nome.empty()) {
        return pastasOk;
    }
    // Forgotten before processing, so a later file of the same name is not compared with this one.
    observados.erase(nome);
    const std::string caminho = Caminho(janela.PastaEnvio(), nome);

    janela.AdicionarLog("info", "Exportando arquivo " + nome + "...");
    janela.AdicionarLog("info", "Verificando WebService\\Certificado instalado...");

    bool assinado = false;
    // Comes before the URL and certificate checks because ResponderStatus reports their absence
    // itself. The mark may be anywhere in the name, in capitals too.
    if (Minusculas(nome).find("-status.xml") != std::string::npos) {
        ResponderStatus(nome);
    } else if (janela.URLServidor().empty()) {
        janela.AdicionarLog("info", Erro201.substr(4));
        GravarResposta(nome, ".err", Erro201);
    } else if (janela.Certificado().empty()) {
        janela.AdicionarLog("erro", Erro301.substr(4));
        GravarResposta(nome, ".err", Erro301);
    } else {
        janela.MostrarArquivo(caminho);
        janela.MostrarAssinado("");
        janela.AplicarConfiguracoes();
        const std::string texto = LerLinhasComCrLf(caminho);
        const std::string elemento = ElementoDocumentoBlocoX(texto);
        if (elemento == "ReducaoZ") {
            janela.AdicionarLog("info", "Assinando arquivo de Redu\xC3\xA7\xC3\xA3o Z: " + caminho);
        } else if (elemento == "Estoque") {
            janela.AdicionarLog("info", "Assinando arquivo de Estoque: " + caminho);
        } else {
            janela.AdicionarLog("erro", "Formato de Arquivo Desconhecido: " + caminho);
        }

        std::string textoAssinado;
        // Without a recognised element nothing is signed, and the file ends with the same 302
        // reply as a failed signature.
        if (!elemento.empty()) {
            try {
                textoAssinado = NormalizarQuebrasCrLf(janela.Assinar(texto, elemento));
            } catch (const std::exception& e) {
                janela.AdicionarLog("info", "Falha na Assinatura do Arquivo." + SemQuebras(e.what()));
                textoAssinado.clear();
            }
        }
        janela.MostrarAssinado(textoAssinado);

        if (!textoAssinado.empty()) {
            janela.AdicionarLog("info", "Arquivo Assinado!");
            // The signed copy is written before the original is deleted. From here on assinado
            // makes FinalizarArquivo take the file from the signed folder.
            Plataforma::GravarArquivoAtomico(Caminho(PastaAssinados(), nome), textoAssinado);
            ApagarSeExistir(caminho);
            assinado = true;

            janela.AdicionarLog("info", "Transmitindo Arquivo para a SEFAZ...");
            try {
                const std::string retorno = janela.Transmitir(textoAssinado);
                janela.AdicionarLog("info", "Arquivo Transmitido para a SEFAZ.");
                GravarResposta(nome, "-ret.xml",
                               RemoverTrecho("</EnviarResult>", RemoverTrecho("<EnviarResult>", retorno)));
            } catch (const std::exception& e) {
                // A failed transmission is not repeated: the signed file still goes to the backup,
                // and the .err reply keeps the line breaks that the log line drops.
                janela.AdicionarLog("info", Falha303 + SemQuebras(e.what()));
                GravarResposta(nome, ".err", "303;" + Falha303 + "\r\n" + e.what());
            }
        } else {
            GravarResposta(nome, ".err", Erro302);
        }
    }
    FinalizarArquivo(nome, assinado);
    return pastasOk;
}

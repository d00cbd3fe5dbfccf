/*
 * Counts the fiscal documents still waiting for a receipt and finds how long the oldest Reducao Z
 * has waited. The two folders are read first into one map keyed by file name, then the ledger's
 * attempts are replayed into a second map and merged over it, so a document that is both on disk
 * and in the ledger counts once. The final pass over the merged map produces the totals and the
 * age.
 */
#include "PendenciasDoCaixa.h"

#include "DUZeDFeUtil.h"
#include "DocumentoBlocoX.h"
#include "LivroDoCaixa.h"
#include "MonitorDePasta.h"
#include "Plataforma.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace fs = std::filesystem;
using Instante = std::chrono::system_clock::time_point;

namespace {

struct Documento {
    std::string tipo;
    Instante desde;
    std::string onde; // the file's path, or the ledger's name for it
};

// A file moved or deleted after the listing gives nullopt through the error code, so it is skipped
// instead of raising.
std::optional<Instante> HoraDoArquivo(const std::string& caminho) {
    std::error_code erro;
    const auto hora = fs::last_write_time(caminho, erro);
    if (erro) {
        return std::nullopt;
    }
    return std::chrono::time_point_cast<Instante::duration>(std::chrono::file_clock::to_sys(hora));
}

std::string TipoDoArquivo(const std::string& caminho) {
    std::ifstream arquivo(caminho, std::ios::binary);
    const std::string texto((std::istreambuf_iterator<char>(arquivo)), std::istreambuf_iterator<char>());
    return ElementoDocumentoBlocoX(texto);
}

// The documents waiting in a folder, by name.
void LerPasta(const std::string& pasta, std::map<std::string, Documento>& documentos) {
    for (const std::string& nome : ListarArquivosXML(pasta)) {
        if (Minusculas(nome).find("-status.xml") != std::string::npos) {
            continue;
        }
        std::string caminho = pasta;
        caminho += Plataforma::DelimitadorDePasta;
        caminho += nome;
        const std::string tipo = TipoDoArquivo(caminho);
        const auto hora = HoraDoArquivo(caminho);
        if (tipo.empty() || !hora) {
            continue;
        }
        // A namesake in the outbox behind one in the signed sub-folder is another document.
        const std::string chave = documentos.contains(nome) ? caminho : nome;
        documentos[chave] = {tipo, *hora, caminho};
    }
}

} // namespace

PendenciasDoCaixa ContarPendencias(const std::string& pastaEnvio, const std::string& arquivoDoLivro,
                                   Instante agora) {
    PendenciasDoCaixa p;
    std::map<std::string, Documento> documentos;
    // The signed folder goes first so that its file owns the plain name, which is the key the
    // ledger entries are matched by; a namesake in the outbox then gets its full path as key and
    // counts separately.
    LerPasta(pastaEnvio + Plataforma::DelimitadorDePasta + "Assinado", documentos);
    LerPasta(pastaEnvio, documentos);

    // The ledger's attempts oldest first: each name's latest one says whether it is still pending,
    // and its first one since the last receipt says since when.
    std::map<std::string, std::optional<Documento>> doLivro;
    try {
        LivroDoCaixa livro(arquivoDoLivro, true);
        std::vector<RegistroDeEnvio> registros = livro.Listar();
        std::sort(registros.begin(), registros.end(),
                  [](const RegistroDeEnvio& a, const RegistroDeEnvio& b) { return a.id < b.id; });
        for (const RegistroDeEnvio& r : registros) {
            std::optional<Documento>& d = doLivro[r.nome];
            if (r.resultado == ResultadoDoEnvio::Recebido) {
                d.reset();
                continue;
            }
            // Only the first attempt after a receipt fills the entry: with attempts 1 failed, 2
            // received, 3 and 4 failed, the document is pending since attempt 3.
            if (!d) {
                // A signing time of 0 is left out, since the minimum would otherwise put the start
                // in 1970.
                const std::int64_t inicio =
                    r.assinadoEm > 0 ? std::min(r.assinadoEm, r.enviadoEm) : r.enviadoEm;
                d = Documento{r.tipo, Instante(std::chrono::seconds(inicio)), r.nome};
            }
        }
    } catch (const std::exception& e) {
        p.falhaDoLivro = e.what();
    }
    for (const auto& [nome, documento] : doLivro) {
        if (!documento) {
            continue;
        }
        const auto esperando = documentos.find(nome);
        if (esperando == documentos.end()) {
            documentos[nome] = *documento;
        } else {
            // Sent before without a receipt, and waiting again: pending since the first attempt.
            esperando->second.desde = std::min(esperando->second.desde, documento->desde);
        }
    }

    std::optional<Instante> maisAntiga;
    for (const auto& [chave, d] : documentos) {
        // Whatever is not Estoque is counted as a Reducao Z.
        if (d.tipo == "Estoque") {
            ++p.estoques;
            continue;
        }
        ++p.reducoesZ;
        if (!maisAntiga || d.desde < *maisAntiga) {
            maisAntiga = d.desde;
            p.reducaoZMaisAntiga = d.onde;
        }
    }
    if (maisAntiga) {
        // A file time ahead of agora gives age 0 instead of a negative one; without any Reducao Z
        // the age stays unset.
        p.idadeDaReducaoZ = std::max(std::chrono::seconds(0),
                                     std::chrono::duration_cast<std::chrono::seconds>(agora - *maisAntiga));
    }
    return p;
}

#include "MonitorDePasta.h"

#include "CurlComum.h"
#include "DUZeDFeException.h"
#include "DUZeDFeUtil.h"
#include "DocumentoBlocoX.h"
#include "LivroDoCaixa.h"
#include "Plataforma.h"
#include "PlataformaVigia.h"
#include "RespostaBlocoX.h"
#include "SituacaoDaResposta.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {
const std::string Status101 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><RetStatus><status>101</status>"
                              "<msg>Servidor em Operacao</msg></RetStatus>";
const std::string Status201 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><RetStatus><status>201</status>"
                              "<msg>SEFAZ sem Web Service disponivel para Recepcao</msg></RetStatus>";
const std::string Erro201 = "201;SEFAZ sem Web Service dispon\xC3\xADvel para recep\xC3\xA7\xC3\xA3o";
const std::string Erro301 = "301;Sem Certificado digital configurado";
const std::string Erro302 = "302;Assinatura digital n\xC3\xA3o realizada";
const std::string Falha303 = "Falha na Trasminss\xC3\xA3o para a SEFAZ.";

// A file modified this recently may still be being written.
constexpr auto IdadeMinima = std::chrono::seconds(1);
// The shortest wait before another look at a file that was not ready.
constexpr auto EsperaPorMudanca = std::chrono::milliseconds(50);

// The longest file name the file systems in use take (bytes).
constexpr std::size_t LimiteDoNome = 255;

// Companions of a signed file N in the signed sub-folder: its answer, kept until it is in the
// return folder, as a return file or as an error file; then the mark that it was delivered.
// Four bytes, so that the companion's name fits wherever the answer's own name fits.
constexpr const char* PrefixoRetorno = ".ret";
constexpr const char* PrefixoErro = ".err";
constexpr const char* PrefixoEntregue = ".ent";

// A kept answer on its way into the return folder waits there, whole, under a hidden name of its
// own (the signed file's name reduced to a fixed-length digest, so any name fits) while its
// companion becomes the delivered mark; only then is it renamed into place. A stop at any moment
// leaves the kept answer (delivered again from the start), or the mark with the answer waiting
// (put in place by the next cycle), or the answer delivered with its mark: never an answer
// delivered twice, and never a mark without its answer.
constexpr const char* PrefixoAEntregar = ".~entregando-";

} // namespace

std::string NomeDaRespostaAEntregar(const std::string& nome, const std::string& terminacao) {
    // FNV-1a: the same name gives the same digest in every build and on every platform, which a
    // program started again needs to find what it left.
    std::uint64_t resumo = 14695981039346656037ULL;
    for (const unsigned char c : nome) {
        resumo = (resumo ^ c) * 1099511628211ULL;
    }
    std::array<char, 16> digitos{};
    const char* const fim = std::to_chars(digitos.begin(), digitos.end(), resumo, 16).ptr;
    const auto usados = static_cast<std::size_t>(fim - digitos.data());
    // Always 16 digits, zeros first.
    return PrefixoAEntregar + std::string(terminacao == ".err" ? "err-" : "ret-") +
           std::string(digitos.size() - usados, '0') + std::string(digitos.data(), usados);
}

namespace {

// A message on one log line: each run of line breaks becomes one space, so that the lines of a
// reason never run together ("...: 0A1B2C3D4E5F PIN incorreto.").
std::string SemQuebras(const std::string& texto) {
    std::string linha;
    linha.reserve(texto.size());
    bool quebra = false;
    for (const char c : texto) {
        if (c == '\r' || c == '\n') {
            quebra = true;
            continue;
        }
        if (quebra && !linha.empty() && linha.back() != ' ') {
            linha += ' ';
        }
        quebra = false;
        linha += c;
    }
    return linha;
}

// The error answer of a file that was not signed: the fixed first line, which the point-of-sale
// software reads, then the reason on the lines after it.
std::string Resposta302(const std::string& motivo) {
    return Erro302 + "\r\n" + motivo;
}

bool TerminaComXml(const std::string& nome) {
    return nome.size() >= 4 && Minusculas(nome.substr(nome.size() - 4)) == ".xml";
}

bool Existe(const std::string& caminho) {
    std::error_code erro;
    return fs::exists(caminho, erro);
}

bool ExistePasta(const std::string& caminho) {
    std::error_code erro;
    return fs::is_directory(caminho, erro);
}

void ApagarSeExistir(const std::string& caminho) {
    std::error_code erro;
    fs::remove(caminho, erro);
}

bool EArquivoRegular(const std::string& caminho) {
    std::error_code erro;
    return fs::is_regular_file(fs::symlink_status(caminho, erro));
}

std::optional<fs::file_time_type> Modificacao(const std::string& caminho) {
    std::error_code erro;
    const auto hora = fs::last_write_time(caminho, erro);
    if (erro) {
        return std::nullopt;
    }
    return hora;
}

// The "*.xml" entries of a folder that are not hidden, with whether each is a regular file
// itself (links not followed), in name order. With ocultos, the hidden "*.xml" entries that are
// regular files are added to it, from the same listing.
std::vector<std::pair<std::string, bool>> EntradasXML(const std::string& pasta,
                                                      std::vector<std::string>* ocultos = nullptr) {
    std::vector<std::pair<std::string, bool>> entradas;
    std::error_code erro;
    fs::directory_iterator iterador(pasta, erro);
    if (erro) {
        return entradas;
    }
    for (const auto& entrada : iterador) {
        const std::string nome = entrada.path().filename().string();
        const bool oculto = !nome.empty() && nome.front() == '.';
        if (nome.empty() || (oculto && ocultos == nullptr) || !TerminaComXml(nome)) {
            continue;
        }
        // The type read with the listing answers both questions without another look at the file
        // (one is taken only where the system did not give the type); a link is never followed.
        std::error_code erroTipo;
        const bool link = entrada.is_symlink(erroTipo);
        const bool regular = !erroTipo && !link && entrada.is_regular_file(erroTipo);
        if (!oculto) {
            entradas.emplace_back(nome, regular);
        } else if (regular) {
            ocultos->push_back(nome);
        }
    }
    std::sort(entradas.begin(), entradas.end());
    return entradas;
}
} // namespace

std::vector<std::string> ListarArquivosXML(const std::string& pasta) {
    std::vector<std::string> nomes;
    for (const auto& [nome, regular] : EntradasXML(pasta)) {
        if (regular) {
            nomes.push_back(nome);
        }
    }
    return nomes;
}

std::vector<std::string> ListarOutrasEntradasXML(const std::string& pasta) {
    std::vector<std::string> nomes;
    for (const auto& [nome, regular] : EntradasXML(pasta)) {
        if (!regular) {
            nomes.push_back(nome);
        }
    }
    return nomes;
}

std::string NomeDeRetorno(const std::string& nome, const std::string& terminacao) {
    return SubstituirTodos(nome, ".xml", terminacao);
}

MonitorDePasta::MonitorDePasta(JanelaMonitorada& janelaMonitorada, Relogio relogioDasEsperas)
    : janela(janelaMonitorada),
      relogio(relogioDasEsperas ? std::move(relogioDasEsperas) : Relogio(&std::chrono::steady_clock::now)) {}

std::string MonitorDePasta::Caminho(const std::string& pasta, const std::string& nome) {
    return pasta + Plataforma::DelimitadorDePasta + nome;
}

std::string MonitorDePasta::PastaAssinados() {
    return Caminho(janela.PastaEnvio(), "Assinado");
}

std::string MonitorDePasta::Companheiro(const std::string& prefixo, const std::string& nome) {
    return Caminho(PastaAssinados(), prefixo + nome);
}

void MonitorDePasta::ComecarProblema(const std::string& chave, const std::string& mensagem) {
    if (problemas.insert(chave).second) {
        janela.AdicionarLog("erro", mensagem);
        janela.Notificar(mensagem);
    }
}

void MonitorDePasta::EncerrarProblema(const std::string& chave, const std::string& mensagem) {
    if (problemas.erase(chave) > 0) {
        janela.AdicionarLog("info", mensagem);
        janela.Notificar(mensagem);
    }
}

void MonitorDePasta::Gravar(const std::string& pasta, const std::string& caminho,
                            const std::string& conteudo) {
    try {
        Plataforma::GravarArquivoAtomico(caminho, conteudo);
    } catch (const Plataforma::EFalhaDoLocal& e) {
        ComecarProblema("gravar:" + pasta, "Falha ao gravar na pasta " + pasta + ": " + SemQuebras(e.what()));
        throw;
    }
    EncerrarProblema("gravar:" + pasta, "Pasta gravável novamente: " + pasta);
}

bool MonitorDePasta::CriarEConferirPastas() {
    const std::vector<std::string> pastas{janela.PastaEnvio(), PastaAssinados(), janela.PastaRetorno(),
                                          janela.PastaBackup()};
    // Each folder is looked at once, and once more only when it had to be made.
    std::vector<bool> existem;
    for (const auto& pasta : pastas) {
        std::error_code erro;
        // With its parents: an installed copy's default folders live under a data folder a fresh
        // home does not have yet.
        bool existe = ExistePasta(pasta);
        if (!existe) {
            fs::create_directories(pasta, erro);
            existe = ExistePasta(pasta);
        }
        existem.push_back(existe);
    }
    // Said once when a folder goes missing and once when it is back; the next look tries again.
    bool pastasOk = true;
    for (std::size_t i = 0; i < pastas.size(); ++i) {
        const std::string& pasta = pastas[i];
        if (!existem[i]) {
            ComecarProblema("criar:" + pasta, "Falha ao criar pasta: " + pasta);
            pastasOk = false;
        } else {
            EncerrarProblema("criar:" + pasta, "Pasta dispon\xC3\xADvel novamente: " + pasta);
        }
    }
    return pastasOk;
}

// A program stopped while writing leaves its temporary file behind; nobody else writes that name.
void MonitorDePasta::ApagarTemporariosDeixados() {
    for (const auto& pasta :
         {janela.PastaEnvio(), PastaAssinados(), janela.PastaRetorno(), janela.PastaBackup()}) {
        std::error_code erro;
        fs::directory_iterator iterador(pasta, erro);
        if (erro) {
            continue;
        }
        for (const auto& entrada : iterador) {
            std::error_code erroTipo;
            if (entrada.path().filename().string().starts_with(Plataforma::PrefixoTemporario) &&
                entrada.symlink_status(erroTipo).type() == fs::file_type::regular) {
                ApagarSeExistir(entrada.path().string());
            }
        }
    }
    // A delivered mark outlives its signed file when the program stops between the two removals.
    std::error_code erro;
    fs::directory_iterator iterador(PastaAssinados(), erro);
    if (erro) {
        return;
    }
    for (const auto& entrada : iterador) {
        const std::string nome = entrada.path().filename().string();
        if (nome.starts_with(PrefixoEntregue) &&
            !Existe(Caminho(PastaAssinados(), nome.substr(std::string(PrefixoEntregue).size())))) {
            ApagarSeExistir(entrada.path().string());
        }
    }
}

std::vector<std::string> MonitorDePasta::ArquivosDaPasta(const std::string& pasta) {
    return ArquivosDaPasta(pasta, EntradasXML(pasta));
}

std::vector<std::string>
MonitorDePasta::ArquivosDaPasta(const std::string& pasta,
                                const std::vector<std::pair<std::string, bool>>& entradas) {
    const std::string prefixo = pasta + Plataforma::DelimitadorDePasta;
    std::set<std::string> atuais;
    for (const auto& caminho : outrasEntradas) {
        if (!caminho.starts_with(prefixo)) {
            atuais.insert(caminho);
        }
    }
    std::vector<std::string> arquivos;
    for (const auto& [nome, regular] : entradas) {
        if (regular) {
            arquivos.push_back(nome);
            continue;
        }
        const std::string caminho = Caminho(pasta, nome);
        if (!outrasEntradas.contains(caminho)) {
            janela.AdicionarLog("erro", "Ignorado, n\xC3\xA3o \xC3\xA9 um arquivo comum: " + caminho);
        }
        atuais.insert(caminho);
    }
    outrasEntradas = std::move(atuais);
    return arquivos;
}

bool MonitorDePasta::IdentidadeDe(const std::string& caminho, Identidade& identidade) {
    const auto descricao = Plataforma::DescreverEntrada(caminho);
    if (!descricao) {
        return false;
    }
    identidade = *descricao;
    return true;
}

bool MonitorDePasta::Recusado(const std::string& caminho) const {
    const auto recusado = recusados.find(caminho);
    if (recusado == recusados.end()) {
        return false;
    }
    const Recusa& recusa = recusado->second;
    if (recusa.novaTentativa && relogio() >= *recusa.novaTentativa) {
        return false;
    }
    Identidade atual;
    return IdentidadeDe(caminho, atual) && atual == recusa.identidade;
}

// Size and modification time in one look: every waiting file is looked at in every cycle.
std::optional<MonitorDePasta::Observacao> MonitorDePasta::Observar(const std::string& caminho) {
    const auto descricao = Plataforma::DescreverEntrada(caminho, true);
    if (!descricao || !descricao->regular) {
        return std::nullopt;
    }
    return Observacao{descricao->tamanho, descricao->modificacao};
}

bool MonitorDePasta::EmGravacao(const std::string& nome, const Observacao& atual) const {
    const auto estado = naPasta.find(nome);
    if (estado == naPasta.end()) {
        return false;
    }
    // Still held by whoever wrote it (or created it, and has not written yet): its writer may go
    // on at any moment, however long it pauses. Written to while nobody held it is a time stamp
    // set; created with bytes, a link made here.
    const NaPasta& e = estado->second;
    return e.abertos > 0 && (e.escrito || (e.criado && atual.tamanho == 0));
}

std::string MonitorDePasta::PrimeiroArquivoPronto(const std::vector<std::string>& nomes) {
    std::map<std::string, Observacao> vistos;
    std::string escolhido;
    const std::int64_t agora = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
    const std::int64_t idadeMinima = std::chrono::nanoseconds(IdadeMinima).count();
    const std::string pasta = janela.PastaEnvio();
    const std::string assinados = Caminho(pasta, "Assinado");
    // Status requests go first: they are answered at once and someone waits for them.
    std::vector<std::string> ordem(nomes);
    std::stable_partition(ordem.begin(), ordem.end(), [](const std::string& nome) {
        return Minusculas(nome).find("-status.xml") != std::string::npos;
    });
    for (const auto& nome : ordem) {
        const std::string caminho = Caminho(pasta, nome);
        if (Recusado(caminho)) {
            continue;
        }
        const std::optional<Observacao> observacao = Observar(caminho);
        if (!observacao) {
            continue;
        }
        const Observacao& atual = *observacao;
        vistos[nome] = atual;
        if (!escolhido.empty() || EmGravacao(nome, atual)) {
            // One still open for writing is looked at again when its writer closes it.
            continue;
        }
        const auto anterior = observados.find(nome);
        const bool visto = anterior != observados.end();
        const bool mudou = visto && (anterior->second.tamanho != atual.tamanho ||
                                     anterior->second.modificacao != atual.modificacao);
        const std::int64_t idade = agora - atual.modificacao;
        // Old enough and unchanged since the previous look. A time stamp ahead of the clock (a
        // writer whose clock runs ahead) holds a file back for one look only.
        // A namesake still in the signed sub-folder (its answer waiting for the return folder)
        // goes on first: the two must not share the signed file's place.
        // One renamed into the folder came whole, as the rename found it: taken at once.
        const auto estado = naPasta.find(nome);
        const bool inteiro = estado != naPasta.end() && estado->second.movido;
        const bool pronto = !mudou && (inteiro || idade >= idadeMinima || (visto && idade < 0));
        if (pronto && !Existe(Caminho(assinados, nome))) {
            escolhido = nome;
        } else if (!pronto) {
            // The next look is due when the file will be old enough; one that changed but looks
            // old (a writer that sets its time stamps back) is not looked at over and over.
            const auto falta =
                std::max(std::chrono::nanoseconds(idade < 0 ? idadeMinima : idadeMinima - idade),
                         std::chrono::nanoseconds(EsperaPorMudanca));
            OlharAte(relogio() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(falta));
        }
    }
    observados = std::move(vistos);
    return escolhido;
}

void MonitorDePasta::NotarEventos(const std::vector<Plataforma::EventoDePasta>& eventos) {
    using Tipo = Plataforma::EventoDePasta::Tipo;
    // A file renamed inside the folder while its writer still holds it keeps its state.
    std::map<std::uint32_t, NaPasta> movidos;
    for (const auto& evento : eventos) {
        // A sub-folder, or an event that names no entry, is no file being written.
        const bool geral = evento.tipo == Tipo::Perdidos || evento.tipo == Tipo::PastaPerdida;
        if (evento.pasta || (evento.nome.empty() && !geral)) {
            continue;
        }
        switch (evento.tipo) {
        case Tipo::Criado:
            naPasta[evento.nome] = NaPasta{0, false, true, false};
            break;
        case Tipo::Aberto:
            ++naPasta[evento.nome].abertos;
            break;
        case Tipo::Modificado: {
            NaPasta& e = naPasta[evento.nome];
            e.escrito = true;
            e.movido = false;
            break;
        }
        case Tipo::FechadoAposGravar:
        case Tipo::FechadoSemGravar: {
            // A close of an open the watch did not see (before it began) counts for nothing.
            NaPasta& e = naPasta[evento.nome];
            e.abertos = std::max(e.abertos - 1, 0);
            if (evento.tipo == Tipo::FechadoAposGravar) {
                e.escrito = false;
                e.criado = false;
            }
            break;
        }
        case Tipo::MovidoPara: {
            const auto origem = movidos.find(evento.par);
            NaPasta e = evento.par != 0 && origem != movidos.end() ? origem->second : NaPasta{};
            // Whole unless someone still holds it.
            e.movido = e.abertos == 0;
            naPasta[evento.nome] = e;
            break;
        }
        case Tipo::Saiu:
            if (const auto estado = naPasta.find(evento.nome); estado != naPasta.end()) {
                if (evento.par != 0) {
                    movidos[evento.par] = estado->second;
                }
                naPasta.erase(estado);
            }
            break;
        case Tipo::Perdidos:
        case Tipo::PastaPerdida:
            // Nothing is known any more of who holds what: the time rule alone decides.
            naPasta.clear();
            break;
        }
    }
}

void MonitorDePasta::OlharAte(std::chrono::steady_clock::time_point quando) {
    if (!proximaOlhada || quando < *proximaOlhada) {
        proximaOlhada = quando;
    }
}

std::optional<std::chrono::steady_clock::time_point> MonitorDePasta::ProximaOlhada() const {
    std::optional<std::chrono::steady_clock::time_point> quando = proximaOlhada;
    const auto agora = relogio();
    for (const auto& [caminho, recusa] : recusados) {
        // A wait already over belongs to a file the last look met (or that is gone).
        if (recusa.novaTentativa && *recusa.novaTentativa > agora &&
            (!quando || *recusa.novaTentativa < *quando)) {
            quando = recusa.novaTentativa;
        }
    }
    return quando;
}

void MonitorDePasta::GravarResposta(const std::string& nome, const std::string& terminacao,
                                    const std::string& texto) {
    const std::string caminho = Caminho(janela.PastaRetorno(), NomeDeRetorno(nome, terminacao));
    const std::string conteudo = NormalizarQuebrasCrLf(texto);
    janela.MostrarRetorno(conteudo);
    Gravar(janela.PastaRetorno(), caminho, conteudo);
    janela.AdicionarLog("info", "Arquivo retorno gerado em: " + caminho);
    if (terminacao == "-ret.xml") {
        ApagarErroAnterior(nome);
    }
}

// An error answer left from an earlier try of the same name would leave the point-of-sale
// software two answers, and the status check an error that is over.
void MonitorDePasta::ApagarErroAnterior(const std::string& nome) {
    const std::string nomeDoErro = NomeDeRetorno(nome, ".err");
    // A name without ".xml" in its exact case gives both answers its own name: that is the
    // answer just delivered.
    if (nomeDoErro == NomeDeRetorno(nome, "-ret.xml")) {
        return;
    }
    const std::string erro = Caminho(janela.PastaRetorno(), nomeDoErro);
    if (!EArquivoRegular(erro)) {
        return;
    }
    std::error_code falha;
    if (fs::remove(erro, falha)) {
        janela.AdicionarLog("info", "Arquivo de erro anterior removido: " + erro);
    } else if (falha) {
        janela.AdicionarLog("erro", "Falha ao apagar o arquivo de erro anterior " + erro + ": " +
                                        SemQuebras(falha.message()));
    }
}

void MonitorDePasta::AnunciarExportacao(const std::string& nome) {
    janela.AdicionarLog("info", "Exportando arquivo " + nome + "...");
    janela.AdicionarLog("info", "Verificando WebService\\Certificado instalado...");
}

bool MonitorDePasta::FaltaServidorOuCertificado(const std::string& nome) {
    if (janela.URLServidor().empty()) {
        // The answer file keeps its fixed text; the log tells the technician what to fill in.
        const std::string chave = janela.ChaveDoURLServidor();
        janela.AdicionarLog("info", Erro201.substr(4) + (chave.empty() ? ""
                                                                       : " (preencha " + chave +
                                                                             " no arquivo de configura"
                                                                             "\xC3\xA7\xC3\xB5"
                                                                             "es)"));
        GravarResposta(nome, ".err", Erro201);
        return true;
    }
    if (janela.Certificado().empty()) {
        janela.AdicionarLog("erro", Erro301.substr(4));
        GravarResposta(nome, ".err", Erro301);
        return true;
    }
    return false;
}

void MonitorDePasta::ResponderStatus(const std::string& nome,
                                     const std::optional<Plataforma::IdentidadeDeArquivo>& lido) {
    janela.AdicionarLog("info", "Retornando Status");
    janela.LerConfiguracoes();
    if (janela.URLServidor().empty()) {
        GravarResposta(nome, "-ret.xml", Status201);
    } else if (janela.Certificado().empty()) {
        GravarResposta(nome, ".err", Erro301);
    } else {
        GravarResposta(nome, "-ret.xml", Status101);
    }
    if (lido) {
        // A new version is not backed up either: the final step says it is left.
        RemoverLido(Caminho(janela.PastaEnvio(), nome), *lido, false);
    }
}

void MonitorDePasta::NovaVersaoDeixada(const std::string& caminho) {
    janela.AdicionarLog("info",
                        "O arquivo " + caminho +
                            " mudou durante o processamento: a nova vers\xC3\xA3o fica na pasta para a "
                            "pr\xC3\xB3xima verifica\xC3\xA7\xC3\xA3o");
}

void MonitorDePasta::RemoverLido(const std::string& caminho, const Plataforma::IdentidadeDeArquivo& lido,
                                 bool dizerNovaVersao) {
    try {
        if (!Plataforma::ApagarSeForOMesmo(caminho, lido) && dizerNovaVersao && Existe(caminho)) {
            NovaVersaoDeixada(caminho);
        }
    } catch (const std::exception& e) {
        // Handled already: taken again only once it changes, never sent twice for a folder
        // that refuses removals.
        janela.AdicionarLog("erro", "Falha ao apagar o arquivo " + caminho + ": " + SemQuebras(e.what()));
        PassarAdiante(caminho);
    }
}

void MonitorDePasta::FinalizarArquivo(const std::string& nome, bool assinado,
                                      const std::optional<Plataforma::IdentidadeDeArquivo>& lido) {
    const std::string origem = Caminho(assinado ? PastaAssinados() : janela.PastaEnvio(), nome);
    if (Minusculas(nome).find("-status.xml") != std::string::npos) {
        // A status request is never kept, and a namesake in the backup folder is no document.
        ApagarSeExistir(Caminho(janela.PastaBackup(), nome));
    }
    if (!Existe(origem)) {
        if (assinado) {
            ApagarSeExistir(Companheiro(PrefixoEntregue, nome));
        }
        return;
    }
    // Written under a temporary name and renamed, so the backup never holds half a file; only
    // the regular file itself is copied, never what a link points at.
    Plataforma::IdentidadeDeArquivo copiado;
    std::string destino;
    try {
        const std::string conteudo = Plataforma::LerArquivoRegular(origem, 0, &copiado);
        if (lido && copiado != *lido) {
            // Replaced after it was read: the new version waits for its own turn.
            NovaVersaoDeixada(origem);
            return;
        }
        destino = DestinoNoBackup(nome, conteudo);
        if (!Existe(destino)) {
            Gravar(janela.PastaBackup(), destino, conteudo);
        }
    } catch (const std::exception& e) {
        janela.AdicionarLog("erro", "Falha ao copiar para a pasta de backup: " + origem + " - " +
                                        SemQuebras(e.what()));
        // Answered already: left where it is, and not taken again until it changes (or, when
        // the backup folder was the trouble, until a while has passed).
        if (dynamic_cast<const Plataforma::EFalhaDoLocal*>(&e) != nullptr) {
            Adiar(origem, e);
        } else {
            PassarAdiante(origem);
        }
        return;
    }
    if (assinado) {
        AnotarNoLivro([&] { livro->AnotarCopia(nome, destino); });
    }
    RemoverLido(origem, copiado);
    // The mark goes only with its signed file: one left behind is never to be sent again.
    if (assinado && !Existe(origem)) {
        ApagarSeExistir(Companheiro(PrefixoEntregue, nome));
    }
}

bool MonitorDePasta::JaRespondido(const std::string& nome, const std::string& assinado) {
    const auto horaAssinado = Modificacao(assinado);
    if (!horaAssinado) {
        return false;
    }
    const std::array<std::string, 2> terminacoes{"-ret.xml", ".err"};
    return std::ranges::any_of(terminacoes, [&](const std::string& terminacao) {
        const auto horaResposta =
            Modificacao(Caminho(janela.PastaRetorno(), NomeDeRetorno(nome, terminacao)));
        return horaResposta && *horaResposta >= *horaAssinado;
    });
}

namespace {

// The error answer of a file whose send failed: the code, the fixed text and the reason.
std::string Resposta303(const std::exception& e) {
    return "303;" + Falha303 + "\r\n" + e.what();
}

// How the ledger tells a send that ended without an answer.
const char* ResultadoDaFalha(const std::exception& e) {
    if (dynamic_cast<const EResultadoIncerto*>(&e) != nullptr) {
        return ResultadoDoEnvio::Incerto;
    }
    if (dynamic_cast<const ETransmissaoInterrompida*>(&e) != nullptr) {
        return ResultadoDoEnvio::Interrompido;
    }
    return ResultadoDoEnvio::Falha;
}

// A name re-used this often is a writer gone wrong, not a shop's history.
constexpr int MaximoDeHomonimos = 100000;

bool MesmoConteudo(const std::string& caminho, const std::string& conteudo) {
    std::error_code erro;
    if (fs::file_size(caminho, erro) != conteudo.size() || erro) {
        return false;
    }
    std::ifstream arquivo(caminho, std::ios::binary);
    const std::string lido((std::istreambuf_iterator<char>(arquivo)), std::istreambuf_iterator<char>());
    return (arquivo.good() || arquivo.eof()) && lido == conteudo;
}

} // namespace

bool MonitorDePasta::Transmitir(const std::string& nome, const std::string& textoAssinado) {
    janela.AdicionarLog("info", "Transmitindo Arquivo para a SEFAZ...");
    const std::optional<std::int64_t> registro = AnotarInicioDoEnvio(nome, textoAssinado);
    std::string retorno;
    try {
        retorno = janela.Transmitir(textoAssinado);
    } catch (const ETransmissaoInterrompida& e) {
        // No answer of any kind: the signed file stays where the next start resumes it.
        if (registro) {
            AnotarNoLivro([&] { livro->AnotarFalha(*registro, ResultadoDaFalha(e), e.what(), ""); });
        }
        janela.AdicionarLog("info", "Envio interrompido pelo pedido de parada; o arquivo assinado será "
                                    "enviado de novo quando o monitoramento recomeçar: " +
                                        Caminho(PastaAssinados(), nome));
        return false;
    } catch (const std::exception& e) {
        janela.AdicionarLog("info", Falha303 + " " + SemQuebras(e.what()));
        if (registro) {
            AnotarNoLivro([&] {
                livro->AnotarFalha(*registro, ResultadoDaFalha(e), e.what(),
                                   Caminho(janela.PastaRetorno(), NomeDeRetorno(nome, ".err")));
            });
        }
        return ResponderAssinado(nome, ".err", Resposta303(e));
    }
    janela.AdicionarLog("info", "Arquivo Transmitido para a SEFAZ.");
    // The answer is written as it came whatever it says; the log tells a refusal apart.
    for (const auto& [tipo, mensagem] : LinhasDaSituacao(retorno, "Arquivo rejeitado pela SEFAZ: ", nome)) {
        janela.AdicionarLog(tipo, mensagem);
    }
    std::string texto = RemoverTrecho("</EnviarResult>", RemoverTrecho("<EnviarResult>", retorno));
    if (registro) {
        AnotarNoLivro([&] {
            livro->AnotarResposta(*registro, LerRespostaBlocoX(texto),
                                  Caminho(janela.PastaRetorno(), NomeDeRetorno(nome, "-ret.xml")));
        });
    }
    return ResponderAssinado(nome, "-ret.xml", texto);
}

void MonitorDePasta::AnotarNoLivro(const std::function<void()>& anotar) {
    if (livro == nullptr) {
        return;
    }
    try {
        anotar();
    } catch (const std::exception& e) {
        // Said once while it lasts: the documents go on, and the answers with them.
        ComecarProblema("livro", SemQuebras(e.what()));
        return;
    }
    EncerrarProblema("livro", "Livro do caixa gravado novamente: " + livro->Caminho());
}

std::optional<std::int64_t> MonitorDePasta::AnotarInicioDoEnvio(const std::string& nome,
                                                                const std::string& textoAssinado) {
    const bool retomada = std::exchange(retomando, false);
    std::optional<std::int64_t> registro;
    AnotarNoLivro([&] {
        std::int64_t assinadoEm = 0;
        if (const auto hora = Modificacao(Caminho(PastaAssinados(), nome))) {
            assinadoEm = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::file_clock::to_sys(*hora).time_since_epoch())
                             .count();
        }
        registro = livro->ComecarEnvio(nome, ElementoDocumentoBlocoX(textoAssinado), Sha256Hex(textoAssinado),
                                       assinadoEm, retomada);
    });
    return registro;
}

std::string MonitorDePasta::DestinoNoBackup(const std::string& nome, const std::string& conteudo) {
    // ".xml" (in its own letter case) stays last: the copy is still an XML file to whoever opens it.
    const std::size_t fimDoNome = TerminaComXml(nome) ? nome.size() - 4 : nome.size();
    for (int n = 1; n < MaximoDeHomonimos; ++n) {
        std::string candidato = nome;
        if (n > 1) {
            candidato = nome.substr(0, fimDoNome);
            candidato += "-" + std::to_string(n);
            candidato += nome.substr(fimDoNome);
        }
        candidato = Caminho(janela.PastaBackup(), candidato);
        std::error_code erro;
        const auto tipo = fs::symlink_status(candidato, erro).type();
        if (tipo == fs::file_type::not_found) {
            if (n > 1) {
                std::string linha = "J\xC3\xA1 h\xC3\xA1 outro " + nome;
                linha += " na pasta de backup: esta c\xC3\xB3pia fica em ";
                linha += candidato;
                janela.AdicionarLog("info", linha);
            }
            return candidato;
        }
        if (tipo == fs::file_type::regular && MesmoConteudo(candidato, conteudo)) {
            return candidato;
        }
    }
    throw EDUZeDFeException("Sem nome livre na pasta de backup para " + nome);
}

bool MonitorDePasta::ResponderAssinado(const std::string& nome, const std::string& terminacao,
                                       const std::string& texto) {
    std::string conteudo = NormalizarQuebrasCrLf(texto);
    janela.MostrarRetorno(conteudo);
    // Kept first: from here on the file is answered, whatever happens to the program or to the
    // return folder, and is never sent again.
    const std::string guardado = Companheiro(terminacao == ".err" ? PrefixoErro : PrefixoRetorno, nome);
    try {
        Gravar(PastaAssinados(), guardado, conteudo);
    } catch (const std::exception& e) {
        janela.AdicionarLog("erro", "Falha ao guardar o retorno de " + Caminho(PastaAssinados(), nome) +
                                        ": " + SemQuebras(e.what()));
        respostasEmMemoria[nome] = {terminacao, std::move(conteudo)};
    }
    return EntregarResposta(nome);
}

bool MonitorDePasta::EntregarResposta(const std::string& nome) {
    std::string terminacao;
    std::string conteudo;
    std::string guardado;
    const auto emMemoria = respostasEmMemoria.find(nome);
    if (emMemoria != respostasEmMemoria.end()) {
        terminacao = emMemoria->second.terminacao;
        conteudo = emMemoria->second.conteudo;
    } else {
        for (const auto& [prefixo, fim] :
             {std::pair{PrefixoRetorno, "-ret.xml"}, std::pair{PrefixoErro, ".err"}}) {
            if (Existe(Companheiro(prefixo, nome))) {
                guardado = Companheiro(prefixo, nome);
                terminacao = fim;
                break;
            }
        }
        if (guardado.empty()) {
            return false;
        }
    }
    const std::string caminho = Caminho(janela.PastaRetorno(), NomeDeRetorno(nome, terminacao));
    const std::string marca = Companheiro(PrefixoEntregue, nome);
    try {
        if (guardado.empty()) {
            Gravar(janela.PastaRetorno(), caminho, conteudo);
        } else {
            conteudo = Plataforma::LerArquivoRegular(guardado);
            const std::string aEntregar =
                Caminho(janela.PastaRetorno(), NomeDaRespostaAEntregar(nome, terminacao));
            Gravar(janela.PastaRetorno(), aEntregar, conteudo);
            std::error_code erro;
            fs::rename(guardado, marca, erro);
            const bool marcado = !erro;
            fs::rename(aEntregar, caminho, erro);
            if (erro) {
                // Back as it was: the kept answer stands, and nothing waits in the return folder.
                std::error_code ignorado;
                if (marcado) {
                    fs::rename(marca, guardado, ignorado);
                }
                fs::remove(aEntregar, ignorado);
                throw EDUZeDFeException("N\xC3\xA3o foi poss\xC3\xADvel gravar o arquivo \"" + caminho +
                                        "\". " + erro.message());
            }
            if (!marcado) {
                guardado.clear(); // the mark is made below, empty
            }
        }
    } catch (const std::exception& e) {
        EntregaFalhou(nome, e.what(), "pasta de assinados");
        return false;
    }
    janela.AdicionarLog("info", "Arquivo retorno gerado em: " + caminho);
    if (terminacao == "-ret.xml") {
        ApagarErroAnterior(nome);
    }
    entregasFalhas.erase(nome);
    respostasEmMemoria.erase(nome);
    // Delivered: the mark keeps the file from being sent again until it has moved on.
    if (guardado.empty()) {
        try {
            Plataforma::GravarArquivoAtomico(marca, "");
        } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): the answer is out; the
            // move into the backup folder comes next and normally leaves no mark to need
        }
    }
    return true;
}

void MonitorDePasta::EntregaFalhou(const std::string& nome, const std::string& motivo,
                                   const char* ondeGuardado) {
    // Said once; every later cycle tries again before anything else, and the next one comes soon
    // even while nothing else happens.
    OlharAte(relogio() + EsperaDeEntrega);
    if (entregasFalhas.insert(nome).second) {
        janela.AdicionarLog("erro", "Falha ao gravar o retorno de " + Caminho(PastaAssinados(), nome) + ": " +
                                        SemQuebras(motivo) + " (guardado na " + ondeGuardado +
                                        "; ser\xC3\xA1 entregue assim que poss\xC3\xADvel)");
    }
}

bool MonitorDePasta::TerminarEntrega(const std::string& nome) {
    for (const char* terminacao : {"-ret.xml", ".err"}) {
        const std::string aEntregar =
            Caminho(janela.PastaRetorno(), NomeDaRespostaAEntregar(nome, terminacao));
        if (!Existe(aEntregar)) {
            continue;
        }
        const std::string caminho = Caminho(janela.PastaRetorno(), NomeDeRetorno(nome, terminacao));
        std::error_code erro;
        fs::rename(aEntregar, caminho, erro);
        if (erro) {
            EntregaFalhou(nome, erro.message(), "pasta de retorno");
            return false;
        }
        entregasFalhas.erase(nome);
        janela.AdicionarLog("info", "Arquivo retorno gerado em: " + caminho);
        if (std::string(terminacao) == "-ret.xml") {
            ApagarErroAnterior(nome);
        }
    }
    return true;
}

bool MonitorDePasta::TemCompanheiro(const std::string& nome) {
    return respostasEmMemoria.contains(nome) ||
           std::ranges::any_of(std::array{PrefixoRetorno, PrefixoErro, PrefixoEntregue},
                               [&](const char* prefixo) { return Existe(Companheiro(prefixo, nome)); });
}

// Every answer kept beside its signed file goes to the return folder before anything else, and
// the signed files already answered move on. ocultos are the hidden regular "*.xml" files of the
// signed sub-folder, where the kept answers are. False when there was none to deliver.
bool MonitorDePasta::EntregarRespostasGuardadas(const std::vector<std::string>& ocultos) {
    std::set<std::string> nomes;
    for (const auto& [nome, resposta] : respostasEmMemoria) {
        nomes.insert(nome);
    }
    for (const std::string& nome : ocultos) {
        for (const char* prefixo : {PrefixoRetorno, PrefixoErro, PrefixoEntregue}) {
            if (nome.starts_with(prefixo)) {
                nomes.insert(nome.substr(std::string(prefixo).size()));
            }
        }
    }
    for (const auto& nome : nomes) {
        const bool entregue = Existe(Companheiro(PrefixoEntregue, nome));
        try {
            // A mark may stand for an answer the program stopped before putting in place.
            if ((entregue ? TerminarEntrega(nome) : EntregarResposta(nome)) &&
                !Recusado(Caminho(PastaAssinados(), nome))) {
                FinalizarArquivo(nome, true);
            }
        } catch (const std::exception& e) {
            if (entregasFalhas.insert(nome).second) {
                janela.AdicionarLog("erro", "Falha ao entregar o retorno guardado de " +
                                                Caminho(PastaAssinados(), nome) + ": " +
                                                SemQuebras(e.what()));
            }
        }
    }
    return !nomes.empty();
}

void MonitorDePasta::Recusar(const std::string& caminho, const std::string& nome, bool assinado,
                             const std::exception& e) {
    if (dynamic_cast<const Plataforma::EFalhaDoLocal*>(&e) != nullptr) {
        // Nothing wrong with the file: no error answer, and another try once the place may
        // have room again.
        const auto anterior = recusados.find(caminho);
        if (anterior == recusados.end() || !anterior->second.novaTentativa) {
            janela.AdicionarLog("erro", "Falha no arquivo " + caminho + ": " + SemQuebras(e.what()));
        }
        Adiar(caminho, e);
        return;
    }
    janela.AdicionarLog("erro", "Falha no arquivo " + caminho + ": " + SemQuebras(e.what()));
    try {
        GravarResposta(nome, ".err", assinado ? Resposta303(e) : Resposta302(e.what()));
    } catch (const std::exception& falha) {
        janela.AdicionarLog("erro",
                            "Falha ao gravar o retorno de " + caminho + ": " + SemQuebras(falha.what()));
    }
    PassarAdiante(caminho);
}

void MonitorDePasta::PassarAdiante(const std::string& caminho) {
    Identidade identidade;
    if (IdentidadeDe(caminho, identidade)) {
        recusados[caminho] = Recusa{identidade, std::nullopt, std::chrono::seconds(0)};
    }
}

void MonitorDePasta::Adiar(const std::string& caminho, const std::exception& /*e*/) {
    Identidade identidade;
    if (!IdentidadeDe(caminho, identidade)) {
        return;
    }
    const auto anterior = recusados.find(caminho);
    // The same file failing again for the place waits twice as long, up to the longest wait.
    std::chrono::seconds espera = EsperaInicial;
    if (anterior != recusados.end() && anterior->second.novaTentativa &&
        anterior->second.identidade == identidade) {
        espera = std::min(anterior->second.espera * 2, std::chrono::seconds(EsperaMaxima));
    }
    recusados[caminho] = Recusa{identidade, relogio() + espera, espera};
}

// A signed file still in the signed sub-folder was never answered, or was answered but not
// moved on: the cycle was cut short. It is sent again (a resend may reach the service twice,
// which is better than no answer) or just moved on; one such file per cycle. nomes are the
// regular files of the signed sub-folder.
bool MonitorDePasta::RetomarAssinado(const std::vector<std::string>& nomes) {
    const std::string assinados = PastaAssinados();
    // One with an answer kept or delivered is never sent again.
    const auto pendente = std::ranges::find_if(nomes, [&](const std::string& nome) {
        return !Recusado(Caminho(assinados, nome)) && !TemCompanheiro(nome);
    });
    if (pendente == nomes.end()) {
        return false;
    }
    const std::string& nome = *pendente;
    const std::string caminho = Caminho(assinados, nome);
    try {
        // Cut short between writing the signed file and removing the original: the original
        // is this file, not a new one of the same name.
        const std::string original = Caminho(janela.PastaEnvio(), nome);
        const auto horaOriginal = Modificacao(original);
        const auto horaAssinado = Modificacao(caminho);
        if (EArquivoRegular(original) && horaOriginal && horaAssinado && *horaOriginal <= *horaAssinado) {
            ApagarSeExistir(original);
        }
        if (JaRespondido(nome, caminho)) {
            FinalizarArquivo(nome, true);
            return true;
        }
        AnunciarExportacao(nome);
        if (!FaltaServidorOuCertificado(nome)) {
            janela.MostrarArquivo(caminho);
            janela.AplicarConfiguracoes();
            const std::string textoAssinado = Plataforma::LerArquivoRegular(caminho);
            janela.MostrarAssinado(textoAssinado);
            janela.AdicionarLog("info", "Retomando o envio do arquivo assinado: " + caminho);
            retomando = true;
            if (!Transmitir(nome, textoAssinado)) {
                return true;
            }
        }
        FinalizarArquivo(nome, true);
    } catch (const std::exception& e) {
        Recusar(caminho, nome, true, e);
    }
    return true;
}

void MonitorDePasta::ProcessarArquivo(const std::string& nome, bool& assinado) {
    const std::string caminho = Caminho(janela.PastaEnvio(), nome);
    // What the file is as it is taken; once read, what was read.
    std::optional<Plataforma::IdentidadeDeArquivo> lido;
    if (Identidade atual; IdentidadeDe(caminho, atual)) {
        lido =
            Plataforma::IdentidadeDeArquivo{atual.dispositivo, atual.inode, atual.tamanho, atual.modificacao};
    }

    AnunciarExportacao(nome);

    if (NomeDeRetorno(nome, "-ret.xml").size() > LimiteDoNome) {
        // The error file's name is as long as the file's own; a return file's would not fit.
        janela.AdicionarLog("erro", "Nome longo demais para o arquivo de retorno: " + caminho);
        GravarResposta(nome, ".err", Resposta302("Nome longo demais para o arquivo de retorno: " + nome));
    } else if (Minusculas(nome).find("-status.xml") != std::string::npos) {
        ResponderStatus(nome, lido);
    } else if (!FaltaServidorOuCertificado(nome)) {
        janela.MostrarArquivo(caminho);
        janela.MostrarAssinado("");
        janela.AplicarConfiguracoes();
        Plataforma::IdentidadeDeArquivo lidoAgora;
        std::string texto =
            LinhasComCrLf(Plataforma::LerArquivoRegular(caminho, FolgaParaAssinatura, &lidoAgora));
        lido = lidoAgora;
        const std::string elemento = ElementoDocumentoBlocoX(texto);
        // Why the file goes unsigned, for the error answer.
        std::string motivo;
        if (elemento == "ReducaoZ") {
            janela.AdicionarLog("info", "Assinando arquivo de Redu\xC3\xA7\xC3\xA3o Z: " + caminho);
        } else if (elemento == "Estoque") {
            janela.AdicionarLog("info", "Assinando arquivo de Estoque: " + caminho);
        } else {
            janela.AdicionarLog("erro", "Formato de Arquivo Desconhecido: " + caminho);
            motivo = "Formato de Arquivo Desconhecido";
        }

        std::string textoAssinado;
        if (!elemento.empty()) {
            try {
                // The text was read only to be signed: its room may take the signed text.
                textoAssinado = NormalizarQuebrasCrLf(janela.Assinar(std::move(texto), elemento));
            } catch (const std::exception& e) {
                janela.AdicionarLog("info", "Falha na Assinatura do Arquivo. " + SemQuebras(e.what()));
                textoAssinado.clear();
                motivo = e.what();
            }
            if (textoAssinado.empty() && motivo.empty()) {
                motivo = "O assinador n\xC3\xA3o devolveu o documento assinado";
            }
        }
        janela.MostrarAssinado(textoAssinado);

        if (!textoAssinado.empty()) {
            janela.AdicionarLog("info", "Arquivo Assinado!");
            Gravar(PastaAssinados(), Caminho(PastaAssinados(), nome), textoAssinado);
            assinado = true;
            RemoverLido(caminho, lidoAgora);
            if (!Transmitir(nome, textoAssinado)) {
                // The answer waits beside the signed file for the return folder.
                return;
            }
        } else {
            GravarResposta(nome, ".err", Resposta302(motivo));
        }
    }
    FinalizarArquivo(nome, assinado, assinado ? std::nullopt : lido);
}

bool MonitorDePasta::ExecutarCiclo() {
    tratouArquivo = false;
    proximaOlhada.reset();
    if (!CriarEConferirPastas()) {
        return false;
    }
    if (aoTerPastas) {
        aoTerPastas();
    }
    if (primeiroCiclo) {
        ApagarTemporariosDeixados();
        primeiroCiclo = false;
    }
    // Each folder is listed once: the kept answers are delivered, the entries that are not
    // regular files are logged, the rest are the cycle's candidates. Only when answers were
    // delivered (and signed files moved on) is the signed sub-folder listed again.
    std::vector<std::string> ocultos;
    auto entradasAssinadas = EntradasXML(PastaAssinados(), &ocultos);
    if (EntregarRespostasGuardadas(ocultos)) {
        entradasAssinadas = EntradasXML(PastaAssinados());
    }
    const std::vector<std::string> assinados = ArquivosDaPasta(PastaAssinados(), entradasAssinadas);
    const std::vector<std::string> nomes = ArquivosDaPasta(janela.PastaEnvio());

    if (RetomarAssinado(assinados)) {
        tratouArquivo = true;
        // The resumed file's original may have left the outbox meanwhile.
        janela.MostrarDiretorio(ListarArquivosXML(janela.PastaEnvio()));
        return true;
    }

    janela.MostrarDiretorio(nomes);
    const std::string nome = PrimeiroArquivoPronto(nomes);
    if (nome.empty()) {
        return true;
    }
    observados.erase(nome);
    tratouArquivo = true;
    bool assinado = false;
    try {
        ProcessarArquivo(nome, assinado);
    } catch (const std::exception& e) {
        Recusar(Caminho(assinado ? PastaAssinados() : janela.PastaEnvio(), nome), nome, assinado, e);
    }
    return true;
}

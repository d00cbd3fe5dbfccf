/*
 * Judges the state of the transmission program from what it finds on disk and reports it as text
 * or JSON. AvaliarEstado first gathers facts into one EstadoDoPrograma: folders, waiting files,
 * answers, the monitor. The Julgar functions then turn those facts into findings, each with a
 * level, a cause and a sentence. Resumir runs after them because the overall level and summary are
 * derived from the complete list. The certificate is read separately by LerSituacaoDoCertificado
 * and handed in, and TextoDoEstado and JsonDoEstado should receive the same limits the judgement
 * used, since they print them beside the results.
 */
#include "EstadoDoPrograma.h"

#include "AplicarConfiguracoesIni.h"
#include "ArquivoIni.h"
#include "AvisoDeConfiguracao.h"
#include "ChaveSenha.h"
#include "Configuracoes.h"
#include "DUZeDFeSSL.h"
#include "DUZeDFeUtil.h"
#include "LivroDoCaixa.h"
#include "MonitorDePasta.h"
#include "Plataforma.h"
#include "RepositorioCertificados.h"
#include "RespostaBlocoX.h"
#include "TabelaURL.h"
#include "TravaDoMonitor.h"
#include "VIDiZadodO.h"
#include "ValidadeDoCertificado.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using std::chrono::seconds;

namespace {

// The report texts and keys spell this window out as seven days ("7 dias", "erros_7d",
// "ultimos7Dias"), so changing the value means changing them too.
constexpr auto UmaSemana = std::chrono::hours(24 * 7);
// An error answer's first line is short; the rest (a transmission error's reason) may not be.
constexpr std::size_t LimiteDaPrimeiraLinha = 4096;
// The service's answer is a few hundred bytes; a return file much larger is not one to read.
constexpr std::size_t LimiteDaResposta = std::size_t{64} * 1024;
// Rejected files named one by one in the finding; the rest are counted.
constexpr std::size_t RejeicoesNomeadas = 5;

std::string Caminho(const std::string& pasta, const std::string& nome) {
    return pasta + Plataforma::DelimitadorDePasta + nome;
}

// The size test comes first because the subtraction is unsigned and would wrap for a text shorter
// than the ending. The comparison is case-sensitive; a caller that wants otherwise lowers the text
// beforehand.
bool TerminaCom(const std::string& texto, const std::string& fim) {
    return texto.size() >= fim.size() && texto.compare(texto.size() - fim.size(), fim.size(), fim) == 0;
}

// Gives the modification time on the system clock, so that it can be compared with the caller's
// "agora". A file that vanishes between the listing and this call gives nullopt instead of an
// exception, and the callers must allow for that.
std::optional<Instante> HoraDe(const fs::directory_entry& entrada) {
    std::error_code erro;
    const auto hora = entrada.last_write_time(erro);
    if (erro) {
        return std::nullopt;
    }
    return std::chrono::time_point_cast<Instante::duration>(std::chrono::file_clock::to_sys(hora));
}

std::optional<Instante> HoraDe(const std::string& caminho) {
    std::error_code erro;
    const fs::directory_entry entrada(caminho, erro);
    return erro ? std::nullopt : HoraDe(entrada);
}

// A clock running behind a writer's never makes an age negative.
seconds Idade(Instante agora, Instante hora) {
    return std::max(seconds(0), std::chrono::duration_cast<seconds>(agora - hora));
}

// Regular, visible entries of a folder, links not followed: what the cycle itself writes there.
std::vector<fs::directory_entry> ArquivosComuns(const std::string& pasta) {
    // A folder that cannot be opened, for instance because it does not exist yet, gives an empty
    // list: to the callers it looks the same as an empty folder.
    std::vector<fs::directory_entry> arquivos;
    std::error_code erro;
    fs::directory_iterator iterador(pasta, erro);
    if (erro) {
        return arquivos;
    }
    for (const auto& entrada : iterador) {
        const std::string nome = entrada.path().filename().string();
        std::error_code erroTipo;
        // is_regular_file looks at a link's target, so without the is_symlink test a link to an
        // ordinary file would be accepted.
        if (!nome.empty() && nome.front() != '.' && !entrada.is_symlink(erroTipo) &&
            entrada.is_regular_file(erroTipo)) {
            arquivos.push_back(entrada);
        }
    }
    return arquivos;
}

// Reads at most limite bytes. The buffer is allocated at full size and then cut to what was really
// read, so a short file leaves no trailing zero bytes and a file that does not open gives an empty
// string.
std::string InicioDoArquivo(const std::string& caminho, std::size_t limite) {
    std::ifstream arquivo(caminho, std::ios::binary);
    std::string inicio(limite, '\0');
    arquivo.read(inicio.data(), static_cast<std::streamsize>(inicio.size()));
    inicio.resize(static_cast<std::size_t>(std::max<std::streamsize>(arquivo.gcount(), 0)));
    return inicio;
}

std::string PrimeiraLinha(const std::string& caminho) {
    const std::string inicio = InicioDoArquivo(caminho, LimiteDaPrimeiraLinha);
    // Without a line break find_first_of returns npos, and substr then keeps the whole text read.
    // Stopping at either character handles both "\n" and "\r\n" endings.
    return inicio.substr(0, inicio.find_first_of("\r\n"));
}

// Needed before parent_path: the parent of "/a/b/" is "/a/b", while that of "/a/b" is "/a". The
// size test leaves a lone "/" as it is.
std::string SemBarrasNoFim(std::string caminho) {
    while (caminho.size() > 1 &&
           (caminho.back() == '/' || caminho.back() == Plataforma::DelimitadorDePasta)) {
        caminho.pop_back();
    }
    return caminho;
}

// An error while looking, such as a parent folder that may not be entered, counts as "does not
// exist".
bool PastaExiste(const std::string& caminho) {
    std::error_code erro;
    return fs::is_directory(caminho, erro);
}

// Classifies a folder without touching the disk's contents. paiSeraCriado says that the parent is
// itself missing but can be made, in which case the sub-folder can be made along with it.
SituacaoDaPasta OlharPasta(const std::string& papel, const std::string& caminho, bool paiSeraCriado) {
    SituacaoDaPasta s{papel, caminho};
    // A folder that can be written exists: the usual case costs one look fewer.
    s.gravavel = Plataforma::PastaGravavel(caminho);
    s.existe = s.gravavel || PastaExiste(caminho);
    std::error_code erro;
    // symlink_status does not follow the link, so a link whose target is gone still counts as
    // something occupying the name. Here the name is taken by something that is not a folder.
    s.ocupada = !s.existe && fs::exists(fs::symlink_status(caminho, erro));
    if (!s.existe && !s.ocupada) {
        // The cycle makes a missing folder with its parents: the nearest one that exists decides.
        fs::path pai = fs::path(SemBarrasNoFim(caminho)).parent_path();
        // Climbs until something exists. With only "/dados" present, "/dados/loja/envio" starts at
        // "/dados/loja" and stops at "/dados". The last test ends the loop at the root, whose
        // parent is itself.
        while (!pai.empty() && !fs::exists(fs::symlink_status(pai, erro)) && pai != pai.parent_path()) {
            pai = pai.parent_path();
        }
        // The nearest existing ancestor must be a folder and writable; a plain file in the middle
        // of the path rules creation out.
        s.podeSerCriada = paiSeraCriado || (!pai.empty() && PastaExiste(pai.string()) &&
                                            Plataforma::PastaGravavel(pai.string()));
    }
    return s;
}

// The newest waiting file's age and how many wait, over the outbox and the signed sub-folder.
struct Espera {
    std::size_t quantidade = 0;
    // The smallest modification time met so far, that is, the file that has waited longest. It
    // stays unset while no waiting file has a readable time, even if quantidade is above zero.
    std::optional<Instante> maisAntiga;
    // Holds the path with its folder, since the file may be in either of the two folders counted.
    std::string nomeMaisAntigo;
};

// Adds one folder to the shared tally. quantidade is that folder's own counter and espera the
// running total, so the same espera must be passed for both folders.
void ContarEspera(const std::string& pasta, std::size_t& quantidade, Espera& espera) {
    for (const std::string& nome : ListarArquivosXML(pasta)) {
        ++quantidade;
        ++espera.quantidade;
        const std::string caminho = Caminho(pasta, nome);
        const auto hora = HoraDe(caminho);
        // A file whose time cannot be read is still counted but cannot become the oldest. The
        // strict comparison keeps the first one listed when two times are equal.
        if (hora && (!espera.maisAntiga || *hora < *espera.maisAntiga)) {
            espera.maisAntiga = hora;
            espera.nomeMaisAntigo = caminho;
        }
    }
}

// What the return folder tells: error answers and return files of transmissions, by name.
struct Respostas {
    std::map<std::string, Instante> erros;
    std::map<std::string, Instante> retornos;
};

// Sorts the return folder's files by the ending of their names into two maps keyed by file name.
// UltimaTransmissao, RespondidoDepois and LerRejeicoes all work from this one reading, so they see
// the same set of files and times.
Respostas LerRespostas(const std::string& pasta) {
    Respostas r;
    for (const auto& entrada : ArquivosComuns(pasta)) {
        const std::string nome = entrada.path().filename().string();
        const auto hora = HoraDe(entrada);
        if (!hora) {
            // Everything done later with these entries compares times, so an answer without one is
            // of no use.
            continue;
        }
        // The endings are matched as written, while the status test works on the lowered name, so
        // "loja-STATUS-ret.xml" is left out as well.
        if (TerminaCom(nome, ".err")) {
            r.erros[nome] = *hora;
        } else if (TerminaCom(nome, "-ret.xml") &&
                   Minusculas(nome).find("-status-ret.xml") == std::string::npos) {
            // A status request is answered without any transmission.
            r.retornos[nome] = *hora;
        }
    }
    return r;
}

// The newest completed transmission: a return file of a transmission, or a file moved to the
// backup folder whose latest answer was not an error (the point-of-sale software may have
// removed the answers it read).
std::optional<Instante> UltimaTransmissao(const Respostas& respostas, const std::string& backup) {
    std::optional<Instante> ultima;
    for (const auto& [nome, hora] : respostas.retornos) {
        // value_or seeds the maximum with the first time seen, which avoids a separate case for
        // the empty optional.
        ultima = std::max(ultima.value_or(hora), hora);
    }
    for (const auto& entrada : ArquivosComuns(backup)) {
        const std::string nome = entrada.path().filename().string();
        const auto hora = HoraDe(entrada);
        // A backup file no newer than the best time so far cannot change the result, so it is
        // dropped before the map lookups.
        if (!hora || (ultima && *hora <= *ultima) || !TerminaCom(Minusculas(nome), ".xml")) {
            continue;
        }
        const auto erro = respostas.erros.find(NomeDeRetorno(nome, ".err"));
        const auto retorno = respostas.retornos.find(NomeDeRetorno(nome, "-ret.xml"));
        // With both answers present the later one wins: an error at 10:00 and a return at 10:05 is
        // a success, an error at 10:10 is a failure. Equal times count as answered, the same rule
        // RespondidoDepois follows. With neither answer left, the presence in the backup folder is
        // enough.
        const bool falhou = erro != respostas.erros.end() &&
                            (retorno == respostas.retornos.end() || erro->second > retorno->second);
        if (!falhou) {
            ultima = hora;
        }
    }
    return ultima;
}

// Whether a return file of the same name came at the same time as the error answer erro or after
// it: the file was sent again and answered, and the error is over. The monitor removes the error
// answer when it delivers the return file; one left by an older version or copied back by hand is
// still passed over.
bool RespondidoDepois(const Respostas& respostas, const std::string& erro, Instante hora) {
    // An error answer is named after the file with each ".xml" made ".err"; its return file has
    // each ".err" made "-ret.xml", or only the last one for a file whose own name held ".err".
    const std::array<std::string, 2> nomes{SubstituirTodos(erro, ".err", "-ret.xml"),
                                           erro.substr(0, erro.size() - 4) + "-ret.xml"};
    // The two candidates differ only when ".err" occurs more than once: "a.err.err" gives
    // "a-ret.xml-ret.xml" and "a.err-ret.xml". Cutting four characters relies on the name ending
    // in ".err", which LerRespostas ensures for the keys of its erros map.
    return std::ranges::any_of(nomes, [&](const std::string& nome) {
        const auto retorno = respostas.retornos.find(nome);
        return retorno != respostas.retornos.end() && retorno->second >= hora;
    });
}

// The recent return files whose answer is a refusal, newest first.
std::vector<Rejeicao> LerRejeicoes(const Respostas& respostas, const std::string& pasta, Instante agora,
                                   const LimitesDoEstado& limites) {
    std::vector<Rejeicao> rejeicoes;
    for (const auto& [nome, hora] : respostas.retornos) {
        // The age is checked before the file is opened, so a folder full of old answers costs no
        // reads. An age equal to the limit is still recent, as it is for the error answers in
        // AvaliarEstado.
        if (Idade(agora, hora) > limites.erroRecente) {
            continue;
        }
        // An answer that cannot be interpreted gives no result and is passed over; it is not
        // reported as a rejection.
        const auto resposta = LerRespostaBlocoX(InicioDoArquivo(Caminho(pasta, nome), LimiteDaResposta));
        if (resposta && resposta->situacao == SituacaoProcessamento::Erro) {
            rejeicoes.push_back({nome, TextoDaSituacao(*resposta), resposta->mensagem, hora});
        }
    }
    // The map delivers the names in order and the stable sort keeps that order for equal times, so
    // the same folder gives the same list on each run.
    std::stable_sort(rejeicoes.begin(), rejeicoes.end(),
                     [](const Rejeicao& a, const Rejeicao& b) { return a.hora > b.hora; });
    return rejeicoes;
}

// Only exactly one takes the singular; zero reads "0 arquivos aguardando".
std::string Plural(std::size_t n, const std::string& singular, const std::string& plural) {
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

// Seconds since the epoch as "YYYY-MM-DDThh:mm:ssZ", without the platform's time functions.
std::string HoraUtc(Instante hora) {
    // floor, unlike a cast, rounds downwards also before 1970, so the time left within the day is
    // never negative. For example, 90061 seconds after the epoch is day 1 plus 1 h 1 min 1 s:
    // "1970-01-02T01:01:01Z".
    const auto dia = std::chrono::floor<std::chrono::days>(hora);
    const std::chrono::year_month_day data{dia};
    const std::chrono::hh_mm_ss<seconds> tempo{std::chrono::floor<seconds>(hora - dia)};
    const auto dois = [](long long n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    return std::to_string(static_cast<int>(data.year())) + "-" + dois(static_cast<unsigned>(data.month())) +
           "-" + dois(static_cast<unsigned>(data.day())) + "T" + dois(tempo.hours().count()) + ":" +
           dois(tempo.minutes().count()) + ":" + dois(tempo.seconds().count()) + "Z";
}

// The last return serves "backup" and also any role not listed, so a new role in AvaliarEstado
// needs its own branch here or it would be announced as the backup folder.
const char* NomeDoPapel(const std::string& papel) {
    if (papel == "envio") {
        return "Pasta de envio";
    }
    if (papel == "assinados") {
        return "Pasta dos assinados";
    }
    if (papel == "retorno") {
        return "Pasta de retorno";
    }
    return "Pasta de backup";
}

// Turns the gathered facts into findings, in the order in which the reports list them. Apart from
// appending to achados it sets only diasDoCertificado; the fields it reads must already be filled
// in.
void Julgar(EstadoDoPrograma& e, const Espera& espera, Instante agora, const DataHora& hoje,
            const LimitesDoEstado& limites) {
    // Waiting files.
    if (espera.quantidade == 0) {
        // A check that passes also leaves a finding, so the report shows that it was made and
        // Resumir has a sentence for the summary when all is well.
        e.achados.push_back({NivelDoEstado::Ok, "espera", "Nenhum arquivo aguardando"});
    } else {
        NivelDoEstado nivel = NivelDoEstado::Ok;
        std::string texto = Plural(espera.quantidade, "arquivo aguardando", "arquivos aguardando") +
                            " (envio: " + std::to_string(e.aguardandoEnvio) +
                            ", assinados: " + std::to_string(e.aguardandoAssinados) + ")";
        if (e.esperaMaisAntiga) {
            texto += ", o mais antigo h\xC3\xA1 " + DuracaoLegivel(*e.esperaMaisAntiga) + ": " +
                     espera.nomeMaisAntigo;
            // The larger limit is tested first, otherwise a critical wait would stop at the
            // warning. Both comparisons are strict: a wait equal to a limit has not passed it.
            // With no readable time there is no age to judge and the level stays Ok.
            if (*e.esperaMaisAntiga > limites.esperaCritico) {
                nivel = NivelDoEstado::Critico;
            } else if (*e.esperaMaisAntiga > limites.esperaAviso) {
                nivel = NivelDoEstado::Aviso;
            }
        }
        e.achados.push_back({nivel, "espera", texto});
    }

    // Error answers.
    const std::string janela = DuracaoLegivel(limites.erroRecente);
    if (e.errosRecentes == 0) {
        e.achados.push_back({NivelDoEstado::Ok, "erros",
                             "Nenhuma resposta de erro nas \xC3\xBAltimas " + janela +
                                 " (7 dias: " + std::to_string(e.errosDaSemana) + ")"});
    } else {
        std::string texto = Plural(e.errosRecentes, "resposta de erro", "respostas de erro") +
                            " nas \xC3\xBAltimas " + janela + " (7 dias: " + std::to_string(e.errosDaSemana) +
                            ")";
        // This branch runs only with at least one recent error, so the newest error, which is the
        // one quoted, also lies inside the window named in the sentence.
        if (e.ultimoErro) {
            texto += "; a mais recente, " + e.ultimoErro->arquivo + " h\xC3\xA1 " +
                     DuracaoLegivel(Idade(agora, e.ultimoErro->hora)) + ": " + e.ultimoErro->primeiraLinha;
        }
        // Error answers never raise more than a warning, however many there are.
        e.achados.push_back({NivelDoEstado::Aviso, "erros", texto});
    }

    // Answers that refuse a document: it reached the service, but the shop still owes it.
    if (!e.rejeicoes.empty()) {
        // Unlike the other subjects, this one adds no finding when there is nothing to tell; the
        // reports still carry the count.
        std::string texto = e.rejeicoes.size() == 1
                                ? std::string("Arquivo rejeitado pela SEFAZ")
                                : std::to_string(e.rejeicoes.size()) + " arquivos rejeitados pela SEFAZ";
        texto += " nas \xC3\xBAltimas " + janela + ": ";
        // With seven rejections the five newest are named and the text ends in " e mais 2".
        for (std::size_t i = 0; i < e.rejeicoes.size() && i < RejeicoesNomeadas; ++i) {
            const Rejeicao& r = e.rejeicoes[i];
            // The service's message may span lines, but TextoDoEstado gives each finding one line,
            // so breaks become spaces. "\r\n" is replaced first: the other way round, a stray "\r"
            // would remain.
            texto += (i == 0 ? "" : "; ") + r.arquivo + " (" + r.situacao +
                     (r.mensagem.empty()
                          ? ""
                          : ": " + SubstituirTodos(SubstituirTodos(r.mensagem, "\r\n", " "), "\n", " ")) +
                     ")";
        }
        if (e.rejeicoes.size() > RejeicoesNomeadas) {
            texto += " e mais " + std::to_string(e.rejeicoes.size() - RejeicoesNomeadas);
        }
        e.achados.push_back({NivelDoEstado::Aviso, "rejeicao", texto});
    }

    // The last transmission.
    if (!e.ultimaTransmissao) {
        // Without a recorded transmission there is no age to judge, so this stays Ok even with
        // files waiting; their own age is judged by the "espera" finding.
        e.achados.push_back({NivelDoEstado::Ok, "transmissao", "Nenhuma transmiss\xC3\xA3o registrada"});
    } else {
        const seconds idade = Idade(agora, *e.ultimaTransmissao);
        // Silence alone is no alarm, since a shop with nothing to send transmits nothing. Both
        // conditions are needed: files waiting and the last success too long ago.
        const bool parado = espera.quantidade > 0 && idade > limites.semEnvioCritico;
        e.achados.push_back({parado ? NivelDoEstado::Critico : NivelDoEstado::Ok, "transmissao",
                             std::string(parado ? "Nada transmitido h\xC3\xA1 "
                                                : "\xC3\x9Altima transmiss\xC3\xA3o h\xC3\xA1 ") +
                                 DuracaoLegivel(idade) + " (" + HoraUtc(*e.ultimaTransmissao) + ")" +
                                 (parado ? " com arquivos aguardando" : "")});
    }

    // The certificate.
    const SituacaoDoCertificado& c = e.certificado;
    if (!c.configurado) {
        e.achados.push_back({NivelDoEstado::Aviso, "certificado", "Sem Certificado digital configurado"});
    } else if (c.validade.vazia()) {
        // Every file would fail: the shop must hear of it before the first one does.
        e.achados.push_back({NivelDoEstado::Critico, "certificado",
                             "Certificado digital ileg\xC3\xADvel: " +
                                 RemoverTrecho("\n", SubstituirTodos(c.falha, "\r\n", " "))});
    } else {
        const int dias = DiasRestantes(hoje, c.validade);
        // Kept also for an expired certificate, so the reports can show the number. It stays unset
        // when no expiry date could be read, and the text report then leaves the metric out.
        e.diasDoCertificado = dias;
        const std::string data = FormatarDataBr("DD/MM/YYYY", c.validade);
        // Expiry is decided by comparing the dates and before the day count is used, so the
        // unsigned conversion below is not reached by a certificate already expired.
        if (c.validade < hoje) {
            e.achados.push_back(
                {NivelDoEstado::Critico, "certificado", "Certificado digital vencido em " + data});
        } else {
            e.achados.push_back({dias <= limites.diasDeCertificado ? NivelDoEstado::Aviso : NivelDoEstado::Ok,
                                 "certificado",
                                 "Certificado digital vence em " + data + " (" +
                                     Plural(static_cast<std::size_t>(dias), "dia", "dias") + ")"});
        }
    }

    // The folders.
    for (const SituacaoDaPasta& p : e.pastas) {
        const std::string nome = std::string(NomeDoPapel(p.papel)) + " " + p.caminho;
        if (p.existe && p.gravavel) {
            e.achados.push_back({NivelDoEstado::Ok, "pasta:" + p.papel, nome + " pode ser gravada"});
        } else if (p.existe) {
            e.achados.push_back(
                {NivelDoEstado::Critico, "pasta:" + p.papel, nome + " n\xC3\xA3o pode ser gravada"});
        } else if (p.ocupada) {
            e.achados.push_back(
                {NivelDoEstado::Critico, "pasta:" + p.papel, nome + " n\xC3\xA3o \xC3\xA9 uma pasta"});
        } else if (p.podeSerCriada) {
            // Only a warning, because the folder will appear once the monitoring runs; a folder
            // that cannot be made is critical.
            e.achados.push_back({NivelDoEstado::Aviso, "pasta:" + p.papel,
                                 nome + " n\xC3\xA3o existe (o monitoramento a criar\xC3\xA1)"});
        } else {
            e.achados.push_back({NivelDoEstado::Critico, "pasta:" + p.papel,
                                 nome + " n\xC3\xA3o existe e n\xC3\xA3o pode ser criada"});
        }
    }
}

// The reception address and the passwords: what every transmission needs before it can start.
void JulgarServico(EstadoDoPrograma& e, const ConfiguracaoDoEstado& campos) {
    const std::string esquema = EsquemaDaUrl(e.endereco);
    // Tested before the scheme, because an empty address also has no scheme and would otherwise be
    // reported as an address without TLS.
    if (e.endereco.empty()) {
        e.achados.push_back(
            {NivelDoEstado::Critico, "endereco", TextoSemEndereco(campos.uf, campos.ambiente)});
    } else if (esquema == "https") {
        e.achados.push_back({NivelDoEstado::Ok, "endereco",
                             "Endere\xC3\xA7o do servi\xC3\xA7o (" + e.chaveDoEndereco + "): " + e.endereco});
    } else if (esquema.empty() || esquema == "http") {
        // Still used, as the settings name it: the authority's own homologation address is http.
        e.achados.push_back({NivelDoEstado::Aviso, "endereco",
                             "Endere\xC3\xA7o sem TLS (" + e.chaveDoEndereco + "): " + e.endereco +
                                 " - o documento \xC3\xA9 enviado sem criptografia e sem o certificado "
                                 "digital do cliente."});
    } else {
        // Any scheme other than http and https lands here, and it is critical because nothing is
        // sent to such an address.
        e.achados.push_back({NivelDoEstado::Critico, "endereco",
                             "Endere\xC3\xA7o do servi\xC3\xA7o (" + e.chaveDoEndereco +
                                 ") com protocolo \"" + esquema +
                                 "\" recusado, s\xC3\xB3 http e https s\xC3\xA3o aceitos: " + e.endereco});
    }
    // One finding for each text, as LerCamposDeConfiguracao collected them; with none, nothing is
    // added.
    for (const std::string& texto : campos.senhasComOutraChave) {
        e.achados.push_back({NivelDoEstado::Critico, "senha", texto});
    }
}

// Whether a monitor holds the outbox: files that wait with nobody to take them never leave.
void JulgarMonitor(EstadoDoPrograma& e, const std::string& pastaEnvio, std::size_t aguardando) {
    // The failure is tested first because e.monitor is empty in that case too, and "could not find
    // out" would then read as "no monitor".
    if (!e.falhaDoMonitor.empty()) {
        e.achados.push_back({NivelDoEstado::Aviso, "monitor",
                             "N\xC3\xA3o foi poss\xC3\xADvel saber se h\xC3\xA1 monitor na pasta de envio " +
                                 pastaEnvio + ": " + e.falhaDoMonitor});
    } else if (e.monitor) {
        e.achados.push_back({NivelDoEstado::Ok, "monitor",
                             "Pasta de envio " + pastaEnvio + " monitorada " + PorQuem(*e.monitor)});
    } else if (aguardando > 0) {
        // The same absence of a monitor is critical with files waiting and Ok with an empty
        // outbox, where nothing is being held up.
        e.achados.push_back({NivelDoEstado::Critico, "monitor",
                             "Nenhum monitor na pasta de envio " + pastaEnvio + " com " +
                                 Plural(aguardando, "arquivo aguardando", "arquivos aguardando")});
    } else {
        e.achados.push_back({NivelDoEstado::Ok, "monitor", "Nenhum monitor na pasta de envio " + pastaEnvio});
    }
}

// The authority's limits: WARNING from half of a limit, CRITICAL from 80% of it, so the shop
// has time to act before the till must block itself.
NivelDoEstado NivelDoLimite(double valor, double limite) {
    // Multiplying both sides avoids the fraction 0.8 and its rounding. With a limit of 10, a value
    // of 4 is Ok, 5 a warning (10 >= 10) and 8 critical (40 >= 40). The limit must be above zero:
    // with zero even a value of zero would be critical.
    if (valor * 5 >= limite * 4) {
        return NivelDoEstado::Critico;
    }
    return valor * 2 >= limite ? NivelDoEstado::Aviso : NivelDoEstado::Ok;
}

void JulgarPendencias(EstadoDoPrograma& e) {
    const PendenciasDoCaixa& p = e.pendencias;
    const LimitesDaAutoridade& l = e.limitesDaAutoridade;
    // Adds ", atingido" once the count equals the limit, later than the critical level, which
    // starts at 80% of it.
    const auto limite = [](std::size_t n, std::size_t maximo) {
        return " (limite " + std::to_string(maximo) + (n >= maximo ? ", atingido" : "") + ")";
    };
    // The plural is written as two adjacent literals because a hex escape takes every hex digit
    // that follows: in "\xB5es" the "e" would become part of the escape.
    e.achados.push_back({NivelDoLimite(static_cast<double>(p.reducoesZ), static_cast<double>(l.reducoesZ)),
                         "pendentes:reducaoz",
                         Plural(p.reducoesZ, "Redu\xC3\xA7\xC3\xA3o Z pendente",
                                "Redu\xC3\xA7\xC3\xB5"
                                "es Z pendentes") +
                             limite(p.reducoesZ, l.reducoesZ)});
    // Whole days only, rounded down: 47 hours count as one day. Without a known age there is no
    // deadline to judge, and the finding is left out.
    if (p.idadeDaReducaoZ) {
        const auto dias = std::chrono::duration_cast<std::chrono::days>(*p.idadeDaReducaoZ).count();
        e.achados.push_back({NivelDoLimite(static_cast<double>(dias), l.diasDaReducaoZ), "pendentes:prazo",
                             "Redu\xC3\xA7\xC3\xA3o Z pendente mais antiga h\xC3\xA1 " +
                                 Plural(static_cast<std::size_t>(dias), "dia", "dias") + " (prazo " +
                                 std::to_string(l.diasDaReducaoZ) + " dias): " + p.reducaoZMaisAntiga});
    }
    e.achados.push_back(
        {NivelDoLimite(static_cast<double>(p.estoques), static_cast<double>(l.estoques)), "pendentes:estoque",
         Plural(p.estoques, "Estoque pendente", "Estoques pendentes") + limite(p.estoques, l.estoques)});
    // A ledger that cannot be read is a warning of its own beside the counts, and does not replace
    // them.
    if (!p.falhaDoLivro.empty()) {
        e.achados.push_back(
            {NivelDoEstado::Aviso, "livro", SubstituirTodos(RemoverTrecho("\r", p.falhaDoLivro), "\n", " ")});
    }
}

void Resumir(EstadoDoPrograma& e) {
    // The highest level must be known before any text is chosen, hence two passes. std::max relies
    // on the levels being declared from mildest to gravest.
    for (const Achado& a : e.achados) {
        e.nivel = std::max(e.nivel, a.nivel);
    }
    std::string resumo;
    for (const Achado& a : e.achados) {
        // When all is well, three subjects make up the summary. Otherwise only findings at the
        // worst level enter it: with one critical and two warnings it holds the critical one
        // alone, and the warnings appear only in the detailed list.
        const bool conta = e.nivel == NivelDoEstado::Ok
                               ? (a.causa == "espera" || a.causa == "transmissao" || a.causa == "certificado")
                               : a.nivel == e.nivel;
        if (conta) {
            resumo += (resumo.empty() ? "" : "; ") + a.texto;
        }
    }
    e.resumo = resumo;
}

} // namespace

// These words open the status line and fill "nivel" in the JSON, so consumers may match on them.
// There is no default label, which lets a compiler point out a new level left without a name.
const char* NomeDoNivel(NivelDoEstado nivel) {
    switch (nivel) {
    case NivelDoEstado::Ok:
        return "OK";
    case NivelDoEstado::Aviso:
        return "WARNING";
    case NivelDoEstado::Critico:
        return "CRITICAL";
    case NivelDoEstado::Desconhecido:
        break;
    }
    return "UNKNOWN";
}

// Rounds down to the largest fitting unit: 59 gives "59 s", 3599 gives "59 min", 5400 gives "1 h
// 30 min" and 7200 gives "2 h". Days begin only at 48 hours, so the count there is at least two
// and "dias" is always right. A negative duration reads as "0 s".
std::string DuracaoLegivel(seconds duracao) {
    const long long s = std::max<long long>(duracao.count(), 0);
    if (s < 60) {
        return std::to_string(s) + " s";
    }
    if (s < 3600) {
        return std::to_string(s / 60) + " min";
    }
    if (s < 48LL * 3600) {
        const long long minutos = (s % 3600) / 60;
        return std::to_string(s / 3600) + " h" + (minutos != 0 ? " " + std::to_string(minutos) + " min" : "");
    }
    return std::to_string(s / 86400) + " dias";
}

// Does not throw for a certificate that fails to read: the outcome is either an expiry date, or an
// empty one with the reason in falha. Julgar tells the two apart by validade alone.
SituacaoDoCertificado LerSituacaoDoCertificado(const ConfiguracoesDoPrograma& c) {
    SituacaoDoCertificado s;
    s.configurado = !c.Certificado.empty();
    if (!s.configurado) {
        return s;
    }
    try {
        if (c.TipoCapicom) {
            // Certificates are readable before login: the token's PIN is left for the signing.
            RepositorioPKCS11 repositorio(c.ModuloPKCS11);
            // The serial number from the settings is the only key, so the search can return none,
            // one or several certificates. Only exactly one yields an expiry date.
            const auto achados = repositorio.ComASerie(c.Certificado);
            if (achados.empty()) {
                s.falha = "Certificado Digital n\xC3\xA3o encontrado!";
                return s;
            }
            // Another token with a certificate of the same serial: signing refuses to choose, and
            // so does the check, rather than report the other one's expiry.
            if (achados.size() > 1) {
                s.falha = "H\xC3\xA1 mais de um certificado com o n\xC3\xBAmero de s\xC3\xA9rie " +
                          c.Certificado + " nos tokens presentes";
                return s;
            }
            s.validade = achados.front().Fatos.Validade;
        } else {
            TVIDiZadodO componente;
            PrepararComponenteDoPrograma(componente);
            AplicarConfiguracoes(c, componente);
            // The component knows which certificate to open only after AplicarConfiguracoes has
            // run on it, so the date is asked for last.
            s.validade = componente.SSL().CertValidade();
        }
    } catch (const std::exception& e) {
        // Clearing the date matters: an empty validade is what sends Julgar to the "unreadable"
        // branch, where falha is shown.
        s.validade = {};
        s.falha = e.what();
    }
    return s;
}

SituacaoDoCertificado LerSituacaoDoCertificado(const std::string& arquivoDeConfiguracoes) {
    try {
        return LerSituacaoDoCertificado(
            LerConfiguracoesDoPrograma(arquivoDeConfiguracoes, ChaveDeEmbaralhamentoDeSenha()));
    } catch (const std::exception& e) {
        // Settings that cannot be read name no certificate; the reason is kept all the same.
        SituacaoDoCertificado s;
        // AvaliarEstado stops early when the settings are unreadable, so Julgar does not use this
        // reason; it still reaches the JSON report under "certificado".
        s.falha = e.what();
        return s;
    }
}

// Absent and unreadable settings are kept as separate flags instead of exceptions. A caller must
// check encontrada and ilegivel before using the other fields, which may be empty or only partly
// filled.
ConfiguracaoDoEstado LerConfiguracaoDoEstado(const std::string& arquivoDeConfiguracoes) {
    ConfiguracaoDoEstado c;
    std::error_code erro;
    c.encontrada = fs::is_regular_file(arquivoDeConfiguracoes, erro);
    if (!c.encontrada) {
        return c;
    }
    try {
        const ArquivoIni ini(arquivoDeConfiguracoes);
        // Passwords that do not fit the key are gathered through the last argument, and
        // JulgarServico later turns each into a finding.
        const CamposDeConfiguracao campos =
            LerCamposDeConfiguracao(ini, ChaveDeEmbaralhamentoDeSenha(), &c.senhasComOutraChave);
        c.pastaEnvio = campos.pastaEnvio;
        c.pastaRetorno = campos.pastaRetorno;
        c.pastaBackup = campos.pastaBackup;
        c.uf = campos.uf;
        c.ambiente = campos.ambiente;
        // Read as it stands: completing the table would write the file, and a look writes nothing.
        c.chaveDoEndereco = ChaveDoEndereco(campos.uf, campos.ambiente);
        c.endereco = LerEnderecoDaTabelaURL(ini, campos.uf, campos.ambiente);
    } catch (const std::exception& falha) {
        c.ilegivel = true;
        // The reason ends up inside the one-line summary, so its line breaks are taken out.
        c.falha = RemoverTrecho("\n", RemoverTrecho("\r", falha.what()));
    }
    return c;
}

// For a caller that has not read the settings itself; one that already has them uses the other
// overload and avoids a second reading.
EstadoDoPrograma AvaliarEstado(const std::string& arquivoDeConfiguracoes, Instante agora,
                               const DataHora& hoje, const LimitesDoEstado& limites,
                               const SituacaoDoCertificado& certificado) {
    return AvaliarEstado(arquivoDeConfiguracoes, LerConfiguracaoDoEstado(arquivoDeConfiguracoes), agora, hoje,
                         limites, certificado);
}

// The time, the date, the settings and the certificate all come from the caller, so the same
// folders judged with the same arguments give the same ages. Facts are gathered first and judged
// afterwards.
EstadoDoPrograma AvaliarEstado(const std::string& arquivoDeConfiguracoes, const ConfiguracaoDoEstado& campos,
                               Instante agora, const DataHora& hoje, const LimitesDoEstado& limites,
                               const SituacaoDoCertificado& certificado) {
    EstadoDoPrograma e;
    e.arquivoDeConfiguracoes = arquivoDeConfiguracoes;
    e.certificado = certificado;
    if (!campos.encontrada) {
        // Without settings no folder is known, so nothing else is looked at. The summary doubles
        // as the only finding, and Resumir is skipped because level and summary are already final.
        e.nivel = NivelDoEstado::Desconhecido;
        e.resumo = "arquivo de configura\xC3\xA7\xC3\xB5"
                   "es n\xC3\xA3o encontrado: " +
                   arquivoDeConfiguracoes;
        e.achados.push_back({e.nivel, "configuracoes", e.resumo});
        return e;
    }
    if (campos.ilegivel) {
        e.nivel = NivelDoEstado::Desconhecido;
        e.resumo = "arquivo de configura\xC3\xA7\xC3\xB5"
                   "es ileg\xC3\xADvel: " +
                   campos.falha;
        e.achados.push_back({e.nivel, "configuracoes", e.resumo});
        return e;
    }
    e.chaveDoEndereco = campos.chaveDoEndereco;
    e.endereco = campos.endereco;

    const std::string assinados = Caminho(campos.pastaEnvio, "Assinado");
    const SituacaoDaPasta envio = OlharPasta("envio", campos.pastaEnvio, false);
    // The signed folder lies inside the outbox, so it can be made whenever the outbox can; the
    // other two folders stand alone.
    e.pastas = {envio, OlharPasta("assinados", assinados, envio.podeSerCriada),
                OlharPasta("retorno", campos.pastaRetorno, false),
                OlharPasta("backup", campos.pastaBackup, false)};

    Espera espera;
    ContarEspera(campos.pastaEnvio, e.aguardandoEnvio, espera);
    ContarEspera(assinados, e.aguardandoAssinados, espera);
    if (espera.maisAntiga) {
        // Left unset when nothing waits or no time could be read. The JSON shows null for that,
        // while the text report shows 0.
        e.esperaMaisAntiga = Idade(agora, *espera.maisAntiga);
    }

    const Respostas respostas = LerRespostas(campos.pastaRetorno);
    for (const auto& [nome, hora] : respostas.erros) {
        // An error answered since then is neither counted nor eligible as the most recent one.
        if (RespondidoDepois(respostas, nome, hora)) {
            continue;
        }
        const seconds idade = Idade(agora, hora);
        // The two counters are independent windows: with a recent window of one day, an error two
        // hours old adds to both and one three days old only to the week.
        e.errosRecentes += idade <= limites.erroRecente ? 1 : 0;
        e.errosDaSemana += idade <= UmaSemana ? 1 : 0;
        // Any unanswered error may become the last one, even one older than a week. On equal times
        // the first name in map order stays.
        if (!e.ultimoErro || hora > e.ultimoErro->hora) {
            e.ultimoErro = UltimoErro{nome, "", "", hora};
        }
    }
    if (e.ultimoErro) {
        // Only the newest error file is opened, after the loop; for the others the time stamp is
        // enough.
        e.ultimoErro->primeiraLinha = PrimeiraLinha(Caminho(campos.pastaRetorno, e.ultimoErro->arquivo));
        // The code is what stands before the first ";": "E07;sem resposta" gives "E07". Without a
        // ";" the whole line is taken.
        e.ultimoErro->codigo = e.ultimoErro->primeiraLinha.substr(0, e.ultimoErro->primeiraLinha.find(';'));
    }
    e.ultimaTransmissao = UltimaTransmissao(respostas, campos.pastaBackup);
    e.rejeicoes = LerRejeicoes(respostas, campos.pastaRetorno, agora, limites);

    // A failed check of the monitor must not cost the rest of the report, so the reason is stored
    // and judged by JulgarMonitor.
    try {
        e.monitor = MonitorDaPasta(campos.pastaEnvio);
    } catch (const std::exception& falha) {
        e.falhaDoMonitor = RemoverTrecho("\n", RemoverTrecho("\r", falha.what()));
    }

    // Julgar depends on everything gathered above. The order of these calls is also the order of
    // the findings in both reports and of the sentences in the summary.
    Julgar(e, espera, agora, hoje, limites);
    JulgarServico(e, campos);
    JulgarMonitor(e, campos.pastaEnvio, espera.quantidade);
    // Only JulgarPendencias uses the pending counts, so they need to be ready by then and no
    // sooner.
    e.pendencias = ContarPendencias(campos.pastaEnvio, ArquivoDoLivro(arquivoDeConfiguracoes), agora);
    JulgarPendencias(e);
    Resumir(e);
    return e;
}

// The first line is the status and, after " | ", performance data in the usual form for monitoring
// plugins: name=value;warning;critical;minimum;maximum. The findings follow, one to a line.
std::string TextoDoEstado(const EstadoDoPrograma& e, const LimitesDoEstado& limites) {
    std::string texto = std::string("BLOCOX ") + NomeDoNivel(e.nivel) + " - " + e.resumo;
    // With unreadable or missing settings nothing was measured, and zeros would look like real
    // values.
    if (e.nivel != NivelDoEstado::Desconhecido) {
        const auto n = [](auto valor) { return std::to_string(valor); };
        texto += " | envio=" + n(e.aguardandoEnvio) + ";;;0 assinados=" + n(e.aguardandoAssinados) + ";;;0";
        texto += " espera=" + n(e.esperaMaisAntiga.value_or(seconds(0)).count()) + "s;" +
                 n(limites.esperaAviso.count()) + ";" + n(limites.esperaCritico.count()) + ";0";
        // A warning threshold of 0 alerts on any value above it, which matches Julgar: a single
        // recent error or rejection is already a warning.
        texto += " erros_recentes=" + n(e.errosRecentes) + ";0;;0 erros_7d=" + n(e.errosDaSemana) + ";;;0";
        texto += " rejeicoes=" + n(e.rejeicoes.size()) + ";0;;0";
        if (e.diasDoCertificado) {
            // The trailing colon marks a lower bound. With diasDeCertificado at 30 this prints
            // "31:;0:", so 31 days pass, 30 warn as they do in Julgar, and a negative number is
            // critical.
            texto += " certificado_dias=" + n(*e.diasDoCertificado) + ";" + n(limites.diasDeCertificado + 1) +
                     ":;0:";
        }
        // Thresholds as the judgement has them: WARNING from half of each limit, CRITICAL from 80%.
        const LimitesDaAutoridade& l = e.limitesDaAutoridade;
        // A plain threshold alerts only above its value, while NivelDoLimite alerts from it on,
        // hence the minus one. A limit of 10 gives "4;7;0;10": 5 warns and 8 is critical. A limit
        // of 7 gives "3;5;0;7", since 3.5 and 5.6 are rounded up first.
        const auto faixa = [&n](double limite) {
            const auto de = [](double v) { return static_cast<long long>(std::ceil(v)); };
            return n(de(limite / 2) - 1) + ";" + n(de(limite * 4 / 5) - 1) + ";0;" +
                   n(static_cast<long long>(limite));
        };
        texto += " reducoesz_pendentes=" + n(e.pendencias.reducoesZ) + ";" +
                 faixa(static_cast<double>(l.reducoesZ));
        // No known age is written as 0 days, so the metric keeps its place in the line.
        texto += " reducaoz_dias=" +
                 n(e.pendencias.idadeDaReducaoZ
                       ? std::chrono::duration_cast<std::chrono::days>(*e.pendencias.idadeDaReducaoZ).count()
                       : 0) +
                 ";" + faixa(l.diasDaReducaoZ);
        texto +=
            " estoques_pendentes=" + n(e.pendencias.estoques) + ";" + faixa(static_cast<double>(l.estoques));
    }
    texto += "\n";
    for (const Achado& a : e.achados) {
        // Findings that are Ok carry no prefix; the others start with "[WARNING] " or "[CRITICAL]
        // ".
        texto += a.nivel == NivelDoEstado::Ok ? "" : std::string("[") + NomeDoNivel(a.nivel) + "] ";
        texto += a.texto + "\n";
    }
    return texto;
}

std::string JsonDoEstado(const EstadoDoPrograma& e, const LimitesDoEstado& limites) {
    using nlohmann::json;
    // Keeps a key present even without a value: an empty optional becomes null and a filled one
    // goes through its converter.
    const auto ouNulo = [](const auto& opcional, auto converter) {
        return opcional ? json(converter(*opcional)) : json(nullptr);
    };
    json j;
    j["nivel"] = NomeDoNivel(e.nivel);
    // The number is the enumerator's own value, so reordering the levels would change what
    // consumers read.
    j["status"] = static_cast<int>(e.nivel);
    j["resumo"] = e.resumo;
    j["arquivoDeConfiguracoes"] = e.arquivoDeConfiguracoes;
    j["aguardando"] = {
        {"envio", e.aguardandoEnvio},
        {"assinados", e.aguardandoAssinados},
        {"esperaMaisAntigaSegundos", ouNulo(e.esperaMaisAntiga, [](seconds s) { return s.count(); })}};
    j["erros"] = {{"recentes", e.errosRecentes},
                  {"janelaRecenteSegundos", limites.erroRecente.count()},
                  {"ultimos7Dias", e.errosDaSemana},
                  {"maisRecente", ouNulo(e.ultimoErro, [](const UltimoErro& u) {
                       return json{{"arquivo", u.arquivo},
                                   {"codigo", u.codigo},
                                   {"primeiraLinha", u.primeiraLinha},
                                   {"hora", HoraUtc(u.hora)}};
                   })}};
    // Set to an array explicitly, because a list with no entries would otherwise come out as null
    // instead of []. The same holds for "pastas" and "achados".
    j["rejeicoes"] = json::array();
    // All the recent rejections are listed here with their messages untouched, whereas the
    // finding's text names only the first few and flattens line breaks.
    for (const Rejeicao& r : e.rejeicoes) {
        j["rejeicoes"].push_back({{"arquivo", r.arquivo},
                                  {"situacao", r.situacao},
                                  {"mensagem", r.mensagem},
                                  {"hora", HoraUtc(r.hora)}});
    }
    j["ultimaTransmissao"] = ouNulo(e.ultimaTransmissao, [](Instante h) { return HoraUtc(h); });
    // "validade" and "falha" are read together: a null date with a reason means that the
    // certificate could not be read.
    j["certificado"] = {{"configurado", e.certificado.configurado},
                        {"validade", e.certificado.validade.vazia()
                                         ? json(nullptr)
                                         : json(FormatarDataBr("YYYY-MM-DD", e.certificado.validade))},
                        {"diasRestantes", ouNulo(e.diasDoCertificado, [](int d) { return d; })},
                        {"falha", e.certificado.falha.empty() ? json(nullptr) : json(e.certificado.falha)}};
    j["endereco"] = {{"chave", e.chaveDoEndereco},
                     {"url", e.endereco.empty() ? json(nullptr) : json(e.endereco)}};
    j["pastas"] = json::array();
    for (const SituacaoDaPasta& p : e.pastas) {
        j["pastas"].push_back({{"papel", p.papel},
                               {"caminho", p.caminho},
                               {"existe", p.existe},
                               {"gravavel", p.gravavel},
                               {"podeSerCriada", p.podeSerCriada},
                               {"ocupada", p.ocupada}});
    }
    // "ativo" is false both when there is no monitor and when the check failed; "falha" tells the
    // two apart. A process number of 0 stands for unknown and becomes null.
    j["monitor"] = {
        {"ativo", e.monitor.has_value()},
        {"pid", e.monitor && e.monitor->processo != 0 ? json(e.monitor->processo) : json(nullptr)},
        {"programa", e.monitor && !e.monitor->programa.empty() ? json(e.monitor->programa) : json(nullptr)},
        {"falha", e.falhaDoMonitor.empty() ? json(nullptr) : json(e.falhaDoMonitor)}};
    j["pendentes"] = {{"reducoesZ", e.pendencias.reducoesZ},
                      {"limiteReducoesZ", e.limitesDaAutoridade.reducoesZ},
                      {"estoques", e.pendencias.estoques},
                      {"limiteEstoques", e.limitesDaAutoridade.estoques},
                      {"reducaoZMaisAntigaSegundos",
                       ouNulo(e.pendencias.idadeDaReducaoZ, [](seconds s) { return s.count(); })},
                      {"reducaoZMaisAntiga", e.pendencias.reducaoZMaisAntiga.empty()
                                                 ? json(nullptr)
                                                 : json(e.pendencias.reducaoZMaisAntiga)},
                      {"prazoReducaoZDias", e.limitesDaAutoridade.diasDaReducaoZ},
                      {"falhaDoLivro",
                       e.pendencias.falhaDoLivro.empty() ? json(nullptr) : json(e.pendencias.falhaDoLivro)}};
    j["achados"] = json::array();
    for (const Achado& a : e.achados) {
        j["achados"].push_back({{"nivel", NomeDoNivel(a.nivel)}, {"causa", a.causa}, {"texto", a.texto}});
    }
    // The limits go along with the result, so a reader can see what the levels were measured
    // against.
    j["limites"] = {{"esperaAvisoSegundos", limites.esperaAviso.count()},
                    {"esperaCriticoSegundos", limites.esperaCritico.count()},
                    {"erroRecenteSegundos", limites.erroRecente.count()},
                    {"diasDeCertificado", limites.diasDeCertificado},
                    {"semEnvioCriticoSegundos", limites.semEnvioCritico.count()}};
    // A path that is not UTF-8 must not cost the whole answer.
    return j.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

/*
 * Keeps attempts to send documents as rows of an SQLite table. Control goes first through Abrir,
 * which opens and sets up the connection on demand and leaves it in base for later calls.
 * ComecarEnvio inserts the row before the send and returns its id; the caller gives that id to
 * AnotarResposta or AnotarFalha once the outcome is known, while AnotarCopia finds its row by
 * name. Statements with values go through Comando, which holds the first error until the method
 * calls Falhar, and that closes the connection and throws. Listar reads the rows back.
 */
#include "LivroDoCaixa.h"

#include "DUZeDFeException.h"
#include "Owners.h"
#include "RespostaBlocoX.h"

#include <filesystem>
#include <sqlite3.h>

namespace fs = std::filesystem;

namespace {

using ComandoSqlite = std::unique_ptr<sqlite3_stmt, FreeWith<sqlite3_finalize>>;

// Long enough for the other process's transaction (one row) even on a loaded machine.
constexpr int EsperaPorOutroProcesso = 10000; // ms

// Version 1: one table of attempts. A later version adds to it, never rewrites it.
constexpr const char* Esquema = "CREATE TABLE IF NOT EXISTS envios ("
                                " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                " nome TEXT NOT NULL,"
                                " tipo TEXT NOT NULL,"
                                " resumo TEXT NOT NULL,"
                                " assinado_em INTEGER,"
                                " enviado_em INTEGER NOT NULL,"
                                " respondido_em INTEGER,"
                                " resultado TEXT NOT NULL,"
                                " reenvio INTEGER NOT NULL DEFAULT 0,"
                                " recibo TEXT,"
                                " situacao INTEGER,"
                                " descricao TEXT,"
                                " mensagem TEXT,"
                                " arquivo_resposta TEXT,"
                                " copia TEXT,"
                                " falha TEXT);"
                                "CREATE INDEX IF NOT EXISTS envios_nome ON envios(nome);"
                                "PRAGMA user_version = 1;";

// Copies the column, because SQLite's pointer lasts only until the statement moves on or is
// finalized. NULL becomes an empty text.
std::string Texto(sqlite3_stmt* comando, int coluna) {
    const unsigned char* texto = sqlite3_column_text(comando, coluna);
    return texto == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(texto));
}

} // namespace

void LivroDoCaixa::Fechar::operator()(sqlite3* aberta) const noexcept {
    // _v2: statements still alive (none should be) do not keep the file from closing later.
    sqlite3_close_v2(aberta);
}

// Does not touch the file: the connection opens at the first method that needs it. An empty
// relogioDoLivro falls back to the system clock.
LivroDoCaixa::LivroDoCaixa(std::string arquivo, bool apenasLeitura, Relogio relogioDoLivro)
    : caminho(std::move(arquivo)), somenteLeitura(apenasLeitura),
      relogio(relogioDoLivro ? std::move(relogioDoLivro) : Relogio(&std::chrono::system_clock::now)) {}

LivroDoCaixa::~LivroDoCaixa() = default;

// Whole seconds, the fraction dropped: 1700000000.9 s gives 1700000000. Listar's SQL reads these
// numbers back with 'unixepoch', so the unit must stay seconds.
std::int64_t LivroDoCaixa::Agora() const {
    return std::chrono::duration_cast<std::chrono::seconds>(relogio().time_since_epoch()).count();
}

// Closing rolls back a transaction left open by the failure.
void LivroDoCaixa::Falhar(const std::string& operacao) {
    // The message belongs to the connection, so it is copied before the reset below. base is empty
    // here only when SQLite could not even allocate a handle.
    std::string motivo = base ? sqlite3_errmsg(base.get()) : "sem mem\xC3\xB3ria";
    base.reset();
    throw EDUZeDFeException("Falha ao " + operacao + " o livro do caixa " + caminho + ": " + motivo);
}

void LivroDoCaixa::Executar(const std::string& sql) {
    // One call may carry several statements separated by semicolons; they run in order and stop at
    // the first that fails.
    if (sqlite3_exec(base.get(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        Falhar("gravar");
    }
}

sqlite3& LivroDoCaixa::Abrir() {
    // After Falhar base is empty, so the next call passes this test and opens the file anew.
    if (base) {
        return *base;
    }
    sqlite3* aberta = nullptr;
    const int modo = somenteLeitura ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // Owned even when the open fails: SQLite hands out a handle that carries the reason.
    const int resultado = sqlite3_open_v2(caminho.c_str(), &aberta, modo, nullptr);
    base.reset(aberta);
    if (resultado != SQLITE_OK) {
        Falhar("abrir");
    }
    // Set before the first statement, so that the setup below also waits for a lock held by
    // another process.
    sqlite3_busy_timeout(base.get(), EsperaPorOutroProcesso);
    if (!somenteLeitura) {
        // WAL: a reader never waits for the writer, and a kill mid-write leaves the last commit
        // whole. FULL: a commit is on the disk before the send it records goes out.
        Executar("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;");
        Executar(std::string("BEGIN IMMEDIATE;") + Esquema + "COMMIT;");
    }
    return *base;
}

namespace {

// A statement with its arguments bound in order; texts and numbers, an empty optional as NULL.
class Comando {
public:
    // A failed prepare does not throw: its code stays in resultado and the statement is empty, so
    // callers ask Preparado before they rely on a step.
    Comando(sqlite3& base, const char* sql) : db(base) {
        sqlite3_stmt* preparado = nullptr;
        resultado = sqlite3_prepare_v2(&db, sql, -1, &preparado, nullptr);
        comando.reset(preparado);
    }
    [[nodiscard]] bool Preparado() const { return resultado == SQLITE_OK; }
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so a temporary may be passed. indice
    // grows before each use because parameters count from 1; calls must therefore follow the order
    // of ?1, ?2 and so on.
    Comando& Texto(const std::string& valor) {
        Conferir(sqlite3_bind_text(comando.get(), ++indice, valor.c_str(), static_cast<int>(valor.size()),
                                   SQLITE_TRANSIENT));
        return *this;
    }
    Comando& Numero(std::optional<std::int64_t> valor) {
        Conferir(valor ? sqlite3_bind_int64(comando.get(), ++indice, *valor)
                       : sqlite3_bind_null(comando.get(), ++indice));
        return *this;
    }
    // SQLITE_ROW or SQLITE_DONE; anything else is a failure (also of a bind before).
    int Passo() {
        // An earlier failure is returned without running the statement, so a row is never written
        // with a value that did not bind. After SQLITE_DONE a further call also stops here and
        // does not start the statement again.
        if (resultado != SQLITE_OK && resultado != SQLITE_ROW) {
            return resultado;
        }
        resultado = sqlite3_step(comando.get());
        return resultado;
    }
    [[nodiscard]] sqlite3_stmt* Bruto() const { return comando.get(); }

private:
    void Conferir(int codigo) {
        // Keeps only the first error; later binds in the same chain cannot hide it.
        if (resultado == SQLITE_OK && codigo != SQLITE_OK) {
            resultado = codigo;
        }
    }
    sqlite3& db;
    ComandoSqlite comando;
    int resultado = SQLITE_OK;
    int indice = 0;
};

} // namespace

std::int64_t LivroDoCaixa::ComecarEnvio(const std::string& nome, const std::string& tipo,
                                        const std::string& resumo, std::int64_t assinadoEm, bool retomada) {
    sqlite3& db = Abrir();
    // Taking the write lock before the lookup keeps another process from adding or changing an
    // attempt between the SELECT and the INSERT. The mark on the old row and the new row are
    // committed together or not at all.
    Executar("BEGIN IMMEDIATE;");
    bool reenvio = retomada;
    {
        // Only the newest attempt with both this name and this digest counts: the same name with a
        // different document is not a resend, nor is one whose newest attempt was answered. The
        // block finalizes the SELECT before the COMMIT, as an unfinished one would keep its read
        // transaction open.
        Comando anterior(db, "SELECT id, resultado FROM envios WHERE nome = ?1 AND resumo = ?2 "
                             "ORDER BY id DESC LIMIT 1;");
        anterior.Texto(nome).Texto(resumo);
        const int passo = anterior.Preparado() ? anterior.Passo() : SQLITE_ERROR;
        if (passo == SQLITE_ROW) {
            const std::string resultado = Texto(anterior.Bruto(), 1);
            if (resultado == ResultadoDoEnvio::Enviando || resultado == ResultadoDoEnvio::Interrompido) {
                reenvio = true;
            }
            // If row 7 was left "enviando", it becomes "interrompido" here and the new row is
            // inserted with reenvio 1. A row already "interrompido" needs no change but still
            // makes the new one a resend.
            if (resultado == ResultadoDoEnvio::Enviando) {
                Comando marcar(db, "UPDATE envios SET resultado = ?1 WHERE id = ?2;");
                marcar.Texto(ResultadoDoEnvio::Interrompido)
                    .Numero(sqlite3_column_int64(anterior.Bruto(), 0));
                if (!marcar.Preparado() || marcar.Passo() != SQLITE_DONE) {
                    Falhar("gravar");
                }
            }
        } else if (passo != SQLITE_DONE) {
            Falhar("ler");
        }
    }
    Comando novo(db, "INSERT INTO envios (nome, tipo, resumo, assinado_em, enviado_em, resultado, reenvio) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7);");
    novo.Texto(nome).Texto(tipo).Texto(resumo).Numero(assinadoEm).Numero(Agora());
    novo.Texto(ResultadoDoEnvio::Enviando).Numero(reenvio ? 1 : 0);
    if (!novo.Preparado() || novo.Passo() != SQLITE_DONE) {
        Falhar("gravar");
    }
    // The id is kept per connection, so an insert by another process cannot change it.
    const std::int64_t id = sqlite3_last_insert_rowid(&db);
    // From here the row is on the disk as "enviando", and it stays so if the process dies before
    // an outcome is noted.
    Executar("COMMIT;");
    return id;
}

void LivroDoCaixa::AnotarResposta(std::int64_t id, const std::optional<RespostaBlocoX>& resposta,
                                  const std::string& arquivoResposta) {
    sqlite3& db = Abrir();
    // Holds when there is no answer document, or one with neither an error situation nor a
    // receipt. The error is tested first, so an answer with situation 2 and a receipt is still
    // "rejeitado". An absent situation never equals Erro.
    const char* resultado = ResultadoDoEnvio::Respondido;
    if (resposta && resposta->situacao == SituacaoProcessamento::Erro) {
        resultado = ResultadoDoEnvio::Rejeitado;
    } else if (resposta && !resposta->recibo.empty()) {
        resultado = ResultadoDoEnvio::Recebido;
    }
    Comando c(db, "UPDATE envios SET resultado = ?1, respondido_em = ?2, recibo = ?3, situacao = ?4, "
                  "descricao = ?5, mensagem = ?6, arquivo_resposta = ?7 WHERE id = ?8;");
    c.Texto(resultado).Numero(Agora());
    if (resposta) {
        c.Texto(resposta->recibo);
        // An absent situation is stored as NULL, which Listar gives back as an empty optional.
        c.Numero(resposta->situacao ? std::optional<std::int64_t>(*resposta->situacao) : std::nullopt);
        c.Texto(resposta->descricao).Texto(resposta->mensagem);
    } else {
        c.Texto("").Numero(std::nullopt).Texto("").Texto("");
    }
    c.Texto(arquivoResposta).Numero(id);
    if (!c.Preparado() || c.Passo() != SQLITE_DONE) {
        Falhar("gravar");
    }
}

// Stores resultado as given, without checking it against the known words. respondido_em is filled
// here too, as the moment the attempt ended; the receipt and the answer's texts are left as they
// were.
void LivroDoCaixa::AnotarFalha(std::int64_t id, const std::string& resultado, const std::string& motivo,
                               const std::string& arquivoResposta) {
    sqlite3& db = Abrir();
    Comando c(db, "UPDATE envios SET resultado = ?1, respondido_em = ?2, falha = ?3, arquivo_resposta = ?4 "
                  "WHERE id = ?5;");
    c.Texto(resultado).Numero(Agora()).Texto(motivo).Texto(arquivoResposta).Numero(id);
    if (!c.Preparado() || c.Passo() != SQLITE_DONE) {
        Falhar("gravar");
    }
}

// With rows 4 and 6 of this name both lacking a copy, the first call fills row 6 and the next one
// row 4. When none lacks it, MAX gives NULL, no row matches and the call still succeeds.
void LivroDoCaixa::AnotarCopia(const std::string& nome, const std::string& copia) {
    sqlite3& db = Abrir();
    Comando c(db, "UPDATE envios SET copia = ?1 WHERE id = (SELECT MAX(id) FROM envios WHERE nome = ?2 "
                  "AND copia IS NULL);");
    c.Texto(copia).Texto(nome);
    if (!c.Preparado() || c.Passo() != SQLITE_DONE) {
        Falhar("gravar");
    }
}

std::vector<RegistroDeEnvio> LivroDoCaixa::Listar(const std::string& desde) {
    std::vector<RegistroDeEnvio> registros;
    // A read-only open cannot create the file and would raise, so a missing one is answered here
    // with an empty list.
    if (somenteLeitura && !base) {
        std::error_code erro;
        if (!fs::exists(caminho, erro)) {
            return registros;
        }
    }
    sqlite3& db = Abrir();
    // The local day is the machine's, as SQLite reads the time zone.
    Comando c(db, "SELECT id, nome, tipo, resumo, COALESCE(assinado_em, 0), enviado_em, "
                  "COALESCE(respondido_em, 0), resultado, reenvio, COALESCE(recibo, ''), situacao, "
                  "COALESCE(descricao, ''), COALESCE(mensagem, ''), COALESCE(arquivo_resposta, ''), "
                  "COALESCE(copia, ''), COALESCE(falha, ''), "
                  "COALESCE(datetime(assinado_em, 'unixepoch', 'localtime'), ''), "
                  "datetime(enviado_em, 'unixepoch', 'localtime'), "
                  "COALESCE(datetime(respondido_em, 'unixepoch', 'localtime'), '') "
                  "FROM envios WHERE ?1 = '' OR date(enviado_em, 'unixepoch', 'localtime') >= ?1 "
                  "ORDER BY enviado_em DESC, id DESC;");
    // The day is compared as text, which agrees with date order only when zero-padded: "2024-1-5"
    // would sort wrongly against "2024-01-05". Listar does not check this; DataValida does. The
    // value is bound once and fills both uses of ?1.
    c.Texto(desde);
    if (!c.Preparado()) {
        Falhar("ler");
    }
    int passo = SQLITE_ROW;
    while ((passo = c.Passo()) == SQLITE_ROW) {
        sqlite3_stmt* linha = c.Bruto();
        // The numbers below are positions in the SELECT list, counted from 0, so the two must
        // change together.
        RegistroDeEnvio r;
        r.id = sqlite3_column_int64(linha, 0);
        r.nome = Texto(linha, 1);
        r.tipo = Texto(linha, 2);
        r.resumo = Texto(linha, 3);
        r.assinadoEm = sqlite3_column_int64(linha, 4);
        r.enviadoEm = sqlite3_column_int64(linha, 5);
        r.respondidoEm = sqlite3_column_int64(linha, 6);
        r.resultado = Texto(linha, 7);
        r.reenvio = sqlite3_column_int(linha, 8) != 0;
        r.recibo = Texto(linha, 9);
        // The type is asked first because reading NULL as an integer gives 0, which would pass for
        // a real situation.
        if (sqlite3_column_type(linha, 10) != SQLITE_NULL) {
            r.situacao = sqlite3_column_int(linha, 10);
        }
        r.descricao = Texto(linha, 11);
        r.mensagem = Texto(linha, 12);
        r.arquivoResposta = Texto(linha, 13);
        r.copia = Texto(linha, 14);
        r.falha = Texto(linha, 15);
        r.assinadoEmLocal = Texto(linha, 16);
        r.enviadoEmLocal = Texto(linha, 17);
        r.respondidoEmLocal = Texto(linha, 18);
        registros.push_back(std::move(r));
    }
    // The loop also ends on an error; raising here keeps a partial list from passing for a
    // complete one.
    if (passo != SQLITE_DONE) {
        Falhar("ler");
    }
    return registros;
}

// Replaces only the last extension: "loja/caixa.ini" gives "loja/caixa-livro.sqlite".
std::string ArquivoDoLivro(const std::string& arquivoDeConfiguracoes) {
    const fs::path configuracoes(arquivoDeConfiguracoes);
    return (configuracoes.parent_path() / (configuracoes.stem().string() + "-livro.sqlite")).string();
}

bool DataValida(const std::string& data) {
    if (data.size() != 10 || data[4] != '-' || data[7] != '-') {
        return false;
    }
    // Checking each digit first keeps std::stoi from throwing, and from accepting signs or spaces.
    for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (data[i] < '0' || data[i] > '9') {
            return false;
        }
    }
    const std::chrono::year_month_day dia{
        std::chrono::year(std::stoi(data.substr(0, 4))),
        std::chrono::month(static_cast<unsigned>(std::stoi(data.substr(5, 2)))),
        std::chrono::day(static_cast<unsigned>(std::stoi(data.substr(8, 2))))};
    // The calendar decides, leap years included: "2024-02-29" passes, while "2023-02-29" and
    // "2024-00-10" do not.
    return dia.ok();
}

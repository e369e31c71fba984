/*
 * Moves result sets into SQLite tables and reads SQLite queries back as JSON, going through the
 * SQLite C API for the writes and reads. Both CopiarParaSqlite overloads prepare one Insercao and
 * feed it row by row: bind every column, then Gravar. A MySQL source is streamed by CopiarDeMySql,
 * other sessions go through CopiarEmLotes, and a table already in memory is converted cell by
 * cell. The column list drives all of it by position, so its order must match the source's columns
 * and the target table's.
 */
#include "servidor/methods/xnm/copia_sqlite.hpp"

#include "common/json.hpp"
#include "common/texto.hpp"

#include <soci/mysql/soci-mysql.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <boost/json.hpp>

#include <charconv>
#include <cmath>
#include <memory>
#include <string_view>

namespace orvalis {

namespace {

using namespace sqlite_api;  // SOCI's SQLite header declares the C API inside this namespace

// The backend name is checked first because the static_cast verifies nothing itself; on another
// backend it would yield a meaningless pointer.
sqlite3* ConexaoSqlite(soci::session& s) {
    if (s.get_backend_name() != "sqlite3") throw std::logic_error("cópia em memória: destino não é SQLite");
    return static_cast<soci::sqlite3_session_backend*>(s.get_backend())->conn_;
}

// Call it right after the failing call: sqlite3_errmsg describes the connection's most recent
// error, and another API call may replace it.
[[noreturn]] void FalhaSqlite(sqlite3* banco) { throw soci::soci_error(sqlite3_errmsg(banco)); }

// The in-memory tables hold integers, reals and texts; the switches below know no other type.
void ConferirColunas(const std::vector<ColunaMemoria>& colunas) {
    for (const ColunaMemoria& c : colunas)
        if (c.tipo == TipoCampo::Booleano || c.tipo == TipoCampo::DataHora)
            throw std::logic_error(std::string("cópia em memória: tipo sem lugar na coluna ") + c.nome);
}

// A prepared statement of the SQLite database, finalized when it goes.
class ComandoSqlite {
public:
    // When the preparation fails, SQLite leaves st_ null, so throwing from the constructor, which
    // skips the destructor, leaks no statement.
    ComandoSqlite(sqlite3* banco, const std::string& sql) : banco_(banco) {
        if (sqlite3_prepare_v2(banco, sql.c_str(), int(sql.size()), &st_, nullptr) != SQLITE_OK) FalhaSqlite(banco);
    }
    ~ComandoSqlite() { sqlite3_finalize(st_); }
    ComandoSqlite(const ComandoSqlite&) = delete;
    ComandoSqlite& operator=(const ComandoSqlite&) = delete;

    sqlite3_stmt* operator*() const { return st_; }
    // One step: true while it yields rows.
    bool Passo() {
        // Three outcomes: a row is ready, the statement has finished, or an error, which is
        // raised. An insert takes the second path and returns false, which is success there.
        int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) FalhaSqlite(banco_);
        return false;
    }

private:
    sqlite3* banco_;
    sqlite3_stmt* st_ = nullptr;
};

// The insert of one row into a table: each column bound as its type, then Gravar(). A text is
// bound in place (it must live until Gravar), cut to its column's size.
class Insercao {
public:
    // The column list is kept by reference and must outlive this object. The statement is prepared
    // before the types are checked; if the check throws, the member's destructor finalizes it.
    Insercao(soci::session& destino, const char* tabela, const std::vector<ColunaMemoria>& colunas)
        : colunas_(colunas), comando_(ConexaoSqlite(destino), Texto(tabela, colunas.size())) {
        ConferirColunas(colunas);
    }

    // SQLite counts parameters from 1 while columns here count from 0, hence the + 1 in each bind.
    void Nulo(size_t c) { sqlite3_bind_null(*comando_, int(c) + 1); }
    void Inteiro(size_t c, long long v) { sqlite3_bind_int64(*comando_, int(c) + 1, v); }
    void Real(size_t c, double v) { sqlite3_bind_double(*comando_, int(c) + 1, v); }
    void Texto(size_t c, std::string_view v) {
        // a null data pointer would bind SQL null, not an empty text
        if (colunas_[c].tamanho > 0) v = PrimeirosCaracteres(v, size_t(colunas_[c].tamanho));
        // SQLITE_STATIC tells SQLite to keep the pointer without copying, so a buffer freed or
        // reused before Gravar would change what is stored.
        sqlite3_bind_text(*comando_, int(c) + 1, v.data() ? v.data() : "", int(v.size()), SQLITE_STATIC);
    }
    void Gravar() {
        // The reset makes the statement ready for the next row but keeps the old bindings. Each
        // row must therefore bind every column, nulls included, or the value of the row before
        // would be written again.
        comando_.Passo();
        sqlite3_reset(*comando_);
    }

private:
    // Three columns give "insert into T values (?, ?, ?)". No column names are written, so values
    // land by the table's own column order. The table name is joined as it is and must come from
    // the program itself.
    static std::string Texto(const char* tabela, size_t n) {
        std::string sql = std::string("insert into ") + tabela + " values (";
        for (size_t c = 0; c < n; ++c) sql += c ? ", ?" : "?";
        return sql + ")";
    }
    const std::vector<ColunaMemoria>& colunas_;
    ComandoSqlite comando_;
};

// A number the MySQL client sent as text, read whole (leading blanks and a plus sign allowed).
template <class T>
T Numero(std::string_view t) {
    // " +42" gives 42. The plus is skipped by hand because from_chars does not accept one, but
    // "+-5" keeps it and fails. A blank text leaves an empty range and fails too, as does anything
    // after the number, such as "12x".
    size_t i = t.find_first_not_of(" \t\n\r\f\v");
    if (i != std::string_view::npos && t[i] == '+' && i + 1 < t.size() && t[i + 1] != '-') ++i;
    T v{};
    auto [fim, erro] = std::from_chars(t.data() + std::min(i, t.size()), t.data() + t.size(), v);
    if (erro != std::errc() || fim != t.data() + t.size()) throw soci::soci_error("Cannot convert data.");
    return v;
}

// Streams the rows of a MySQL/MariaDB statement straight from the client library.
void CopiarDeMySql(MYSQL* origem, const std::string& sql, Insercao& insercao, const std::vector<ColunaMemoria>& colunas) {
    if (mysql_real_query(origem, sql.data(), sql.size()) != 0) throw soci::soci_error(mysql_error(origem));
    // Rows come unbuffered from the server, so the connection can run no other query until they
    // are read. If a conversion or an insert throws midway, the deleter's mysql_free_result
    // discards the remaining rows.
    std::unique_ptr<MYSQL_RES, void (*)(MYSQL_RES*)> resultado(mysql_use_result(origem), mysql_free_result);
    if (!resultado) {
        // No result has two meanings: with a field count of zero the statement simply returns no
        // rows, otherwise reading the result failed.
        if (mysql_field_count(origem) == 0) return;  // a statement without rows
        throw soci::soci_error(mysql_error(origem));
    }
    // Extra source columns are ignored, but with fewer the loop below would read past the end of
    // the row.
    if (mysql_num_fields(resultado.get()) < colunas.size()) throw soci::soci_error("cópia em memória: colunas a menos na origem");
    while (MYSQL_ROW linha = mysql_fetch_row(resultado.get())) {
        // The explicit lengths let a text hold zero bytes. The row's memory stays valid until the
        // next fetch, and Gravar runs before that, so binding the text in place works.
        const unsigned long* tamanhos = mysql_fetch_lengths(resultado.get());
        for (size_t c = 0; c < colunas.size(); ++c) {
            if (!linha[c]) {
                insercao.Nulo(c);
                continue;
            }
            const std::string_view v(linha[c], tamanhos[c]);
            switch (colunas[c].tipo) {
                case TipoCampo::Inteiro:
                case TipoCampo::Inteiro64: insercao.Inteiro(c, Numero<long long>(v)); break;
                case TipoCampo::Real: insercao.Real(c, Numero<double>(v)); break;
                case TipoCampo::Texto: insercao.Texto(c, v); break;
                default: break;
            }
        }
        insercao.Gravar();
    }
    // mysql_fetch_row returns null both at the end and on a lost connection; without this test a
    // truncated copy would pass for a complete one.
    if (mysql_errno(origem) != 0) throw soci::soci_error(mysql_error(origem));
}

// Rows per batch. A numeric column takes 8192 times 8 bytes, 64 KiB, in its value vector.
constexpr size_t kLote = 8192;

// Typed vectors for one batch of rows fetched through SOCI.
struct Lote {
    // Every column gets an entry in all four lists, empty where its type does not use it, so the
    // same index c works in each of them.
    explicit Lote(const std::vector<ColunaMemoria>& colunas) : colunas(colunas) {
        for (const ColunaMemoria& c : colunas) {
            nulos.emplace_back(kLote);
            inteiros.emplace_back(c.tipo == TipoCampo::Inteiro || c.tipo == TipoCampo::Inteiro64 ? kLote : 0);
            reais.emplace_back(c.tipo == TipoCampo::Real ? kLote : 0);
            textos.emplace_back(c.tipo == TipoCampo::Texto ? kLote : 0);
        }
    }
    // SOCI keeps references to these vectors. The lists must not grow after this call, and the
    // batch must outlive the statement, as the order of declaration in CopiarEmLotes ensures.
    void Ligar(soci::details::prepare_temp_type& consulta) {
        for (size_t c = 0; c < colunas.size(); ++c) {
            switch (colunas[c].tipo) {
                case TipoCampo::Inteiro:
                case TipoCampo::Inteiro64: consulta, soci::into(inteiros[c], nulos[c]); break;
                case TipoCampo::Real: consulta, soci::into(reais[c], nulos[c]); break;
                case TipoCampo::Texto: consulta, soci::into(textos[c], nulos[c]); break;
                default: break;
            }
        }
    }
    // SOCI shrinks the bound vectors to the rows it fetched, so the size of the first indicator
    // vector is the size of the current batch.
    size_t Linhas() const { return nulos.empty() ? 0 : nulos[0].size(); }
    void Redimensionar(size_t n) {
        for (size_t c = 0; c < colunas.size(); ++c) {
            nulos[c].resize(n);
            if (colunas[c].tipo == TipoCampo::Texto) textos[c].resize(n);
            else if (colunas[c].tipo == TipoCampo::Real) reais[c].resize(n);
            else inteiros[c].resize(n);
        }
    }
    // The indicator is looked at first, since the value beside a null means nothing. Texts are
    // bound in place from the batch, which does not change until all its rows are written.
    void Inserir(Insercao& insercao) const {
        for (size_t l = 0; l < Linhas(); ++l) {
            for (size_t c = 0; c < colunas.size(); ++c) {
                if (nulos[c][l] == soci::i_null) insercao.Nulo(c);
                else if (colunas[c].tipo == TipoCampo::Texto) insercao.Texto(c, textos[c][l]);
                else if (colunas[c].tipo == TipoCampo::Real) insercao.Real(c, reais[c][l]);
                else insercao.Inteiro(c, inteiros[c][l]);
            }
            insercao.Gravar();
        }
    }

    const std::vector<ColunaMemoria>& colunas;
    std::vector<std::vector<soci::indicator>> nulos;
    std::vector<std::vector<long long>> inteiros;
    std::vector<std::vector<double>> reais;
    std::vector<std::vector<std::string>> textos;
};

// Any other source: batches of typed vectors through SOCI.
void CopiarEmLotes(soci::session& origem, const std::string& sql, Insercao& insercao, const std::vector<ColunaMemoria>& colunas) {
    Lote lote(colunas);
    soci::details::prepare_temp_type consulta = (origem.prepare << sql);
    lote.Ligar(consulta);
    soci::statement leitura(consulta);
    // Passing true also fetches the first batch. With 10000 rows the loop writes 8192, fetches
    // again, writes 1808 and stops at that short batch.
    bool mais = leitura.execute(true);
    while (lote.Linhas() > 0) {
        lote.Inserir(insercao);
        // A short batch is the last one (SOCI's Firebird backend would hand the rows of a first
        // short batch over again).
        if (!mais || lote.Linhas() < kLote) break;
        lote.Redimensionar(kLote);
        mais = leitura.fetch();
        if (!mais) break;
    }
}

}  // namespace

// SQLite gives a connection a mutex only in serialized mode; a null pointer means that threads
// must not use the connection at the same time.
bool SqliteSerializado(soci::session& banco) { return sqlite3_db_mutex(ConexaoSqlite(banco)) != nullptr; }

void CopiarParaSqlite(soci::session& origem, const std::string& sql, soci::session& destino, const char* tabela,
                      const std::vector<ColunaMemoria>& colunas) {
    // Prepared before the source is queried, so a missing table or an unsupported column type
    // fails before any row is read.
    Insercao insercao(destino, tabela, colunas);
    if (origem.get_backend_name() == "mysql")
        CopiarDeMySql(static_cast<soci::mysql_session_backend*>(origem.get_backend())->conn_, sql, insercao, colunas);
    else
        CopiarEmLotes(origem, sql, insercao, colunas);
}

void CopiarParaSqlite(const Tabela& fonte, soci::session& destino, const char* tabela, const std::vector<ColunaMemoria>& colunas) {
    Insercao insercao(destino, tabela, colunas);
    std::vector<std::string> textos(colunas.size());  // bound in place until the row is written
    for (size_t l = 0; l < fonte.Linhas(); ++l) {
        for (size_t c = 0; c < colunas.size(); ++c) {
            // A source with fewer columns than the list yields nulls for the missing ones, where
            // the streamed MySQL copy raises an error.
            const Valor v = c < fonte.Colunas().size() ? fonte.Obter(l, c) : Valor();
            std::optional<Valor> conv;
            switch (colunas[c].tipo) {
                case TipoCampo::Inteiro:
                case TipoCampo::Inteiro64:
                    conv = ConverterValor(v, TipoCampo::Inteiro64);
                    if (conv && std::holds_alternative<int64_t>(*conv)) insercao.Inteiro(c, std::get<int64_t>(*conv));
                    else insercao.Nulo(c);
                    break;
                case TipoCampo::Real:
                    conv = ConverterValor(v, TipoCampo::Real);
                    if (conv && std::holds_alternative<double>(*conv)) insercao.Real(c, std::get<double>(*conv));
                    else insercao.Nulo(c);
                    break;
                case TipoCampo::Texto:
                    if (std::holds_alternative<std::monostate>(v)) insercao.Nulo(c);
                    else insercao.Texto(c, textos[c] = ValorComoTexto(v));
                    break;
                default: break;
            }
        }
        insercao.Gravar();
    }
}

boost::json::value ConsultarSqliteJson(soci::session& banco, const std::string& sql, const std::string& nome,
                                       const std::vector<ColunaMemoria>& colunas) {
    // Without this check a column of another type would fall to the switch's default and add no
    // cell, shifting the rest of the row to the left.
    ConferirColunas(colunas);
    Tabela vazia(nome);
    for (const ColunaMemoria& c : colunas) vazia.AdicionarColuna(c.nome, c.tipo, c.tamanho);
    boost::json::value tabela = TabelaParaJson(vazia);  // the name and the columns, as every table travels
    // A reference into the value returned at the end: rows are appended in place to the array that
    // the empty table already carries.
    boost::json::array& linhas = tabela.as_object()["rows"].as_array();
    ComandoSqlite consulta(ConexaoSqlite(banco), sql);
    if (sqlite3_column_count(*consulta) < int(colunas.size())) throw soci::soci_error("consulta em memória: colunas a menos");
    while (consulta.Passo()) {
        boost::json::array& linha = linhas.emplace_back(boost::json::array()).get_array();
        linha.reserve(colunas.size());
        for (size_t c = 0; c < colunas.size(); ++c) {
            const int i = int(c);
            // The type is asked before any value is read, because SQLite leaves it undefined once
            // a column access has converted the value.
            if (sqlite3_column_type(*consulta, i) == SQLITE_NULL) {
                linha.emplace_back(nullptr);
                continue;
            }
            switch (colunas[c].tipo) {
                case TipoCampo::Inteiro: linha.emplace_back(static_cast<int32_t>(sqlite3_column_int64(*consulta, i))); break;
                case TipoCampo::Inteiro64: linha.emplace_back(static_cast<int64_t>(sqlite3_column_int64(*consulta, i))); break;
                case TipoCampo::Real: {
                    // JSON has no infinity nor NaN: such a value goes out as null
                    const double d = sqlite3_column_double(*consulta, i);
                    if (std::isfinite(d)) linha.emplace_back(d);
                    else linha.emplace_back(nullptr);
                    break;
                }
                case TipoCampo::Texto: {
                    // The text is fetched before its byte count, so that the count refers to the
                    // UTF-8 form. SQLite owns the memory only until the next step, so the JSON
                    // string takes a copy.
                    const auto* texto = reinterpret_cast<const char*>(sqlite3_column_text(*consulta, i));
                    linha.emplace_back(boost::json::string_view(texto ? texto : "", size_t(sqlite3_column_bytes(*consulta, i))));
                    break;
                }
                default: break;
            }
        }
    }
    return tabela;
}

}  // namespace orvalis

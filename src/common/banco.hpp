#pragma once
// Database access over SOCI: the system database (Firebird, embedded by default) through a pool
// of connections, and single sessions on the other engines the system reads (MySQL/MariaDB,
// ODBC, SQLite), all answered as result tables.
#include "common/instalacao.hpp"
#include "common/tabela.hpp"

#include <soci/connection-pool.h>
#include <soci/session.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orvalis {

// Points the Firebird client of this process at the installation's private configuration
// (ROOT/lib/fb/firebird.conf) and shared lock folder. Must run before the first Firebird call;
// raises std::runtime_error when the configuration is missing.
void PrepararFirebird(const Instalacao& instalacao);

std::string ConexaoFirebird(const std::string& banco, const std::string& usuario, const std::string& senha);

// Time limits of a connection to another system's database, in seconds: opening it (connect,
// greeting and login), and each wait for the server while a statement runs.
struct TemposBanco {
    int conectar = 10;
    int consulta = 300;  // MySQL: each read of an answer; ODBC: each statement (SQL_ATTR_QUERY_TIMEOUT)
    int escrita = 60;    // MySQL: each write of a statement
};

// A MySQL/MariaDB server, UTF-8 text, bounded connect, read and write waits. Port 0 is the
// client's default port; an empty database name opens none (statements name their databases).
std::string ConexaoMySql(const std::string& host, int porta, const std::string& usuario, const std::string& senha,
                         const std::string& banco = {}, const TemposBanco& tempos = {});
// An ODBC connection string with the login and statement time limits placed before it, as
// attributes that unixODBC's driver manager sets on the driver's connection before it connects
// and on every statement it allocates (DMConnAttr, DMStmtAttr). The driver manager reads them
// from a DRIVER= string; a DSN= string takes them from the DSN's own section of odbc.ini instead.
// Attributes the string already holds win over these.
std::string ConexaoOdbcComTempos(const std::string& conexao, const TemposBanco& tempos);
// Creates an empty Firebird database file (UTF8, page size 8192); raises with the engine's text.
void CriarBancoFirebird(const std::string& banco, const std::string& usuario, const std::string& senha);
// Ends the embedded engine's own threads once every session is closed, before the process exits:
// left running, they can abort the process in the engine's clean-up at exit.
void EncerrarFirebird();

// One session on any engine: backend "firebird", "mysql", "odbc" or "sqlite3".
std::unique_ptr<soci::session> AbrirSessao(std::string_view backend, const std::string& conexao);

class PreparadosConexao;
class ConsultasGuardadas;

// Values bound by position to the statement's :name placeholders.
using ParametrosSql = std::vector<Valor>;

Tabela Consultar(soci::session& sessao, const std::string& sql, const ParametrosSql& parametros = {},
                 std::string nomeTabela = {});
// Runs a statement that returns no rows; answers the number of rows it touched, or -1 for a
// schema change.
long long Executar(soci::session& sessao, const std::string& sql, const ParametrosSql& parametros = {});
// First column of the first row, or null when there is no row.
Valor ValorUnico(soci::session& sessao, const std::string& sql, const ParametrosSql& parametros = {});

// Runs `ler` on a single session (not a pool's) in a short read, ended (committed) before this
// returns, also when `ler` raises. On Firebird it is a read-only, read-committed transaction put
// where SOCI would otherwise start a snapshot at the first statement and keep it until something
// ends it: such a snapshot sees nothing committed after it began and holds back the engine's
// garbage collection. On the other engines it is the session's own begin and commit. Work left
// uncommitted on a Firebird session is rolled back first.
void LeituraCurta(soci::session& sessao, const std::function<void()>& ler);
// Opens a single session (not a pool's) again, after its connection was lost. On Firebird a
// transaction still open on the lost connection is let go first: SOCI would commit it while
// closing the old connection, and that failure, inside a destructor, would end the process.
void Reabrir(soci::session& sessao);

// The system database: a pool of connections, so that concurrent calls never share a
// half-finished statement or transaction, sized on its own (`[banco] conexoes`): a few
// connections serve many threads because no lease is held across a device call.
//
// Two kinds of lease. ObterLeitura() is for work that only reads: on Firebird each connection
// keeps one read-only, read-committed transaction open between leases, so a read costs no
// transaction start, no page write, and every statement sees what was committed before it ran
// (such a transaction does not hold back the engine's oldest-transaction marker). A write in it
// is refused by the engine. Obter() is for work that writes: a short read-write transaction of its
// own, which ends when the lease is returned: work not committed with Commit() is rolled back.
// On Firebird each connection also keeps the statements Consultar and Executar run on it
// prepared (by text and types of values), so a call's statements are parsed once per connection;
// they are freed before the connection closes.
class PoolBanco {
public:
    PoolBanco(std::string backend, std::string conexao, size_t tamanho = 8);
    ~PoolBanco();
    PoolBanco(const PoolBanco&) = delete;
    PoolBanco& operator=(const PoolBanco&) = delete;

    class Sessao {
    public:
        Sessao(Sessao&& outra) noexcept;
        Sessao& operator=(Sessao&&) = delete;
        ~Sessao();
        soci::session& operator*() const { return *sessao_; }
        soci::session* operator->() const { return sessao_; }
        void Commit();
        bool SomenteLeitura() const { return leitura_; }

    private:
        friend class PoolBanco;
        Sessao(PoolBanco& pool, size_t posicao, bool leitura);
        PoolBanco* pool_;
        size_t posicao_;
        soci::session* sessao_;
        bool leitura_;
        int excecoes_;  // exceptions in flight when the lease was taken
    };

    Sessao Obter();         // read-write, short transaction
    Sessao ObterLeitura();  // read-only, on the connection's kept transaction
    // A read lease when a connection comes free within `limite`; nothing otherwise.
    std::optional<Sessao> ObterLeituraAte(std::chrono::milliseconds limite);
    // Leases that had to wait for a connection to come free, since the start (for the metrics).
    uint64_t Esperas() const { return esperas_.load(std::memory_order_relaxed); }
    size_t Tamanho() const { return tamanho_; }
    // Leases currently out (for tests and the debug check that no device call holds one).
    size_t EmUso() const;
    // Opens a fresh connection and closes it again: raises when the database cannot be opened.
    void Testar() const;
    // Closes every idle connection (for example before the file is replaced).
    void Fechar();
    // Statements kept prepared on the connection at that position (for tests).
    size_t Preparados(size_t posicao) const;
    // Results of listings kept while their tables are unchanged (common/consultas_guardadas.hpp).
    ConsultasGuardadas& Guardadas() { return *guardadas_; }

private:
    std::string backend_;
    std::string conexao_;
    size_t tamanho_;
    soci::connection_pool pool_;
    // Per connection: whether its kept read-only transaction is the one open now.
    std::unique_ptr<std::atomic<bool>[]> leituraAberta_;
    std::atomic<size_t> emUso_{0};
    std::atomic<uint64_t> esperas_{0};
    size_t Arrendar();  // a free connection's position, counting a wait when none is free
    // Per connection; destroyed before the connections (declared after pool_).
    std::vector<std::unique_ptr<PreparadosConexao>> preparados_;
    std::unique_ptr<ConsultasGuardadas> guardadas_;
};

// The text of an error for the log: a database error without the statement and the values
// bound to it (which the library appends, and which can be megabytes a caller sent).
inline std::string MensagemSemValores(const std::exception& e) {
    if (auto* banco = dynamic_cast<const soci::soci_error*>(&e)) return banco->get_error_message();
    return e.what();
}

// Debug builds: raises when the calling thread holds a lease of the system database. Called
// before a device call or a management database's connect, which may block for seconds and must
// not keep a connection from others.
void ConferirSemLeaseBanco();

}  // namespace orvalis

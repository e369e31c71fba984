#pragma once
// The collector's database work: the leases by which collectors sharing a database divide its
// OLTs, the list of assigned OLTs and the replacement of one OLT's rows of onus_snmp_coleta.
#include "coletor/saida_walk.hpp"
#include "common/tabela.hpp"

#include <soci/session.h>
#include <soci/statement.h>
#include <soci/transaction.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvalis {

struct OltColeta {
    std::string ip, community, nome;
};

// Every OLT assigned to at least one user, each address once, in name order; rows without an
// address (a grant of a deleted OLT) are left out. Read in a short read of its own, so each call
// sees the grants as they are now and no transaction stays open after it.
std::vector<OltColeta> ListarOltsColeta(soci::session& sessao);

// The leases by which any number of collectors of one database divide its OLTs, one row per OLT
// (by its address) naming the collector that walks it and until when (coletor_concessoes), and
// one row per collector alive (coletores_ativos), all timed by the database's clock. A lease is
// taken or renewed by one conditional statement, so of two collectors trying at once one gets
// it; it is kept while its collector lives (renewed well before it expires) and taken over by
// another once it expires (its collector died or lost the database). Every call runs in a short
// transaction of its own on a connection kept for the leases, so a lease is seen by the others at
// once while the OLTs' own transactions stay open on the other connections; calls from several
// threads take turns.
class ConcessoesOlts {
public:
    // `dono` names this collector ("host:pid:random"); `duracao` is how long a lease lasts unrenewed.
    ConcessoesOlts(std::unique_ptr<soci::session> sessao, std::string dono, std::chrono::seconds duracao);

    // Reads both tables once: raises when the database does not have them yet.
    void Conferir();

    struct Situacao {
        size_t coletores = 1;           // collectors alive, this one included
        std::set<std::string> minhas;   // the OLTs whose lease this collector holds
    };
    // At the start of a run: renews this collector's presence and leases, and says how many
    // collectors divide the OLTs and which ones are this collector's.
    Situacao Anunciar();
    // Takes the OLT's lease, or renews it when it is already this collector's. False when another
    // collector holds it unexpired (or took it at this same moment).
    bool Tomar(const std::string& ip);
    // Renews one lease only while it is still this collector's: checked before an OLT's rows are
    // committed, so that an OLT taken over meanwhile is not written by two collectors.
    bool Renovar(const std::string& ip);
    // Renews this collector's presence and every lease it holds (a thread of its own, at a
    // fraction of the lease's length, also while the OLTs are walked).
    void RenovarTodas();
    // Gives one lease up (this collector holds more than its share), or all of them and the
    // presence (a clean stop): the others take those OLTs at their next run.
    void Liberar(const std::string& ip);
    void LiberarTodas();

private:
    template <typename F>
    auto Transacao(F&& f) -> decltype(f());
    DataHora Agora();
    DataHora Expira(const DataHora& agora) const;
    void AtualizarPresenca(const DataHora& expira);
    void RenovarPresenca();

    std::mutex mutex_;
    std::unique_ptr<soci::session> sessao_;
    std::string dono_;
    std::chrono::seconds duracao_;
};

struct ResultadoGravacao {
    size_t registros = 0, onlines = 0, offlines = 0;
};

// A commit the database refused.
struct ErroCommit : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One OLT's rows replaced in one transaction, the new rows given in pieces (while the walks
// still run): the first piece, or the end, reads the old rows; an ONU whose values did not change
// is not written, a changed one is updated in place, a new one inserted, and at the end the ONUs
// the walk no longer showed are deleted. Readers see the old rows until the commit. Destroyed
// without Concluir, it rolls back and nothing changes.
//
// Writing only the difference keeps the table's pages and index entries where they are: deleting
// and inserting every row at every cycle freed and reused the same pages over and over while the
// server read them from other processes, and the engine's page locks then deadlocked.
class SubstituicaoOnus {
public:
    // `antesApagar` and `depoisApagar` run around the reading of the old rows (they log progress).
    SubstituicaoOnus(soci::session& sessao, std::string ip, std::function<void()> antesApagar,
                     std::function<void()> depoisApagar);
    SubstituicaoOnus(const SubstituicaoOnus&) = delete;
    SubstituicaoOnus& operator=(const SubstituicaoOnus&) = delete;

    // Writes rows in batches; `parar` is read before each batch. False when it was set (the
    // caller then drops the object). A failing statement raises its error.
    bool Inserir(const std::vector<OnuColetada>& onus, const std::atomic<bool>& parar);
    // The counts so far.
    const ResultadoGravacao& Resultado() const { return resultado_; }
    // Deletes the ONUs not seen, records the collection's time and totals, runs `antesCommit` and
    // commits. A failing commit raises ErroCommit.
    void Concluir(const std::function<void(const ResultadoGravacao&)>& antesCommit);

private:
    void Abrir();
    // The time and totals of this collection (snmp_coletas, one row per OLT), in the same
    // transaction as the rows: a reader sees both or neither.
    void RegistrarColeta();
    // Runs `sql` once per row of `c` (bound as arrays); nothing when `c` is empty.
    struct Colunas {
        std::vector<std::string> ips, oids, seriais, svs, hvFulls, hvs;
        std::vector<int> onlines;
        std::vector<double> sinais;
        void Limpar();
        void Adicionar(const std::string& ip, const OnuColetada& o);
    };
    void Gravar(std::unique_ptr<soci::statement>& comando, const std::string& sql, Colunas& c, bool valores);

    soci::session& sessao_;
    std::string ip_;
    std::function<void()> antesApagar_, depoisApagar_;
    std::unique_ptr<soci::transaction> transacao_;  // rolls back when destroyed uncommitted
    // The old rows by OID (null when a row holds one OID twice: then every row is replaced),
    // and whether the walk showed each.
    struct Antiga {
        OnuColetada valores;
        bool completa = false;  // no column null
        bool vista = false;
    };
    std::optional<std::unordered_map<std::string, Antiga>> antigas_;
    // Statements prepared once for every batch, and the columns they bind (refilled per batch).
    Colunas novas_, alteradas_, sumidas_;
    std::unique_ptr<soci::statement> insercao_, atualizacao_, remocao_;
    ResultadoGravacao resultado_;
};

}  // namespace orvalis

#pragma once
// The collector's database work: one collector per database, the list of assigned OLTs and the
// replacement of one OLT's rows of onus_snmp_coleta.
#include "coletor/saida_walk.hpp"

#include <soci/session.h>
#include <soci/statement.h>
#include <soci/transaction.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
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

// Keeps one collector per database, without a transaction left open: the session marks itself
// as this collector's (`marca`, "host:pid") and looks for another collector. Firebird: a context
// variable of the attachment, seen by the others through the monitoring tables, where the lowest
// attachment id comes first (two collectors started at once agree on which one goes on). MySQL: a
// named lock of the connection. Either one ends with the connection, also when the process is
// killed, and is set again on a new connection by the next call. Answers empty when this session
// is the database's collector, otherwise the other collector's mark (or its connection).
std::string OutroColetor(soci::session& sessao, const std::string& marca);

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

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
#include <stdexcept>
#include <string>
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
// still run): the first piece, or the end, deletes the old rows, and readers see the old rows
// until the commit. Destroyed without Concluir, it rolls back and nothing changes.
class SubstituicaoOnus {
public:
    // `antesApagar` and `depoisApagar` run around the delete (they log progress).
    SubstituicaoOnus(soci::session& sessao, std::string ip, std::function<void()> antesApagar,
                     std::function<void()> depoisApagar);
    SubstituicaoOnus(const SubstituicaoOnus&) = delete;
    SubstituicaoOnus& operator=(const SubstituicaoOnus&) = delete;

    // Inserts rows in batches; `parar` is read before each batch. False when it was set (the
    // caller then drops the object). A failing statement raises its error.
    bool Inserir(const std::vector<OnuColetada>& onus, const std::atomic<bool>& parar);
    // The counts so far.
    const ResultadoGravacao& Resultado() const { return resultado_; }
    // Deletes the old rows if no piece did, runs `antesCommit` and commits. A failing commit
    // raises ErroCommit.
    void Concluir(const std::function<void(const ResultadoGravacao&)>& antesCommit);

private:
    void Apagar();

    soci::session& sessao_;
    std::string ip_;
    std::function<void()> antesApagar_, depoisApagar_;
    std::unique_ptr<soci::transaction> transacao_;  // rolls back when destroyed uncommitted
    // The insert, prepared once for every batch, and the columns it binds (refilled per batch).
    struct Colunas {
        std::vector<std::string> ips, oids, seriais, svs, hvFulls, hvs;
        std::vector<int> onlines;
        std::vector<double> sinais;
    } colunas_;
    std::unique_ptr<soci::statement> insercao_;
    ResultadoGravacao resultado_;
};

}  // namespace orvalis

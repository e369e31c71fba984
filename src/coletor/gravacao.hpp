#pragma once
// The collector's database work: the list of assigned OLTs and the replacement of one OLT's
// rows of onus_snmp_coleta.
#include "coletor/saida_walk.hpp"

#include <soci/session.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvalis {

struct OltColeta {
    std::string ip, community, nome;
};

// Every OLT assigned to at least one user, each address once, in name order; rows without an
// address (a grant of a deleted OLT) are left out.
std::vector<OltColeta> ListarOltsColeta(soci::session& sessao);

struct ResultadoGravacao {
    bool interrompido = false;  // the stop came first: nothing changed
    size_t registros = 0, onlines = 0, offlines = 0;
};

// A commit the database refused.
struct ErroCommit : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Deletes the OLT's rows and inserts `onus` in one transaction, so readers see either the old
// rows or the complete new ones. `parar` is read before every row; when it is set the
// transaction is rolled back and nothing changes. `depoisApagar` runs after the delete and
// `antesCommit` just before the commit (they log progress). A failing statement raises its
// error; a failing commit raises ErroCommit.
ResultadoGravacao SubstituirOnus(soci::session& sessao, const std::string& ip, const std::vector<OnuColetada>& onus,
                                 const std::atomic<bool>& parar,
                                 const std::function<void()>& depoisApagar,
                                 const std::function<void(const ResultadoGravacao&)>& antesCommit);

}  // namespace orvalis

#pragma once
// Results of read statements kept while the tables they read are unchanged.
//
// Each use first asks the database for the tables' fingerprint (one row the engine computes
// from every row's id and record version) and reads the rows again only when it differs from
// the fingerprint they were kept under. The fingerprint is read before the rows, on a
// read-committed transaction, so a change committed by anyone (another instance, a collector,
// isql) is seen by the next call exactly as without keeping. Rows are kept only when the
// fingerprint read again after them is unchanged: rows newer than their fingerprint would be
// answered after a change that brought the fingerprint back (an OLT added and removed again).
// What is saved is the engine's per-row fetch, the dominant cost of listing a small table.
#include "common/banco.hpp"
#include "common/tabela.hpp"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvalis {

class ConsultasGuardadas {
public:
    // Bounded by results and by rows kept in all (the memory of a few thousand rows): a result
    // of more rows than that is answered, not kept.
    explicit ConsultasGuardadas(size_t maximo = 256, size_t maximoLinhas = 20000) : maximo_(maximo), maximoLinhas_(maximoLinhas) {}

    // The rows of `sql` with `parametros`, named `nomeTabela`. `impressao` is a statement without
    // parameters answering one row that changes whenever a table `sql` reads changes.
    std::shared_ptr<const Tabela> Consultar(soci::session& sessao, const std::string& impressao, const std::string& sql,
                                            const ParametrosSql& parametros, const std::string& nomeTabela);
    // Drops everything kept (when the connections are closed, the file may be replaced).
    void Esquecer();
    size_t Guardadas() const;  // results kept now (for tests)
    size_t Linhas() const;     // their rows (for tests)
    uint64_t Lidas() const;    // times the rows were read from the database (for tests)

private:
    struct Guardada {
        std::vector<Valor> impressao;
        std::shared_ptr<const Tabela> tabela;
    };
    size_t maximo_;  // results kept at most: one per statement and set of parameters
    size_t maximoLinhas_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Guardada> guardadas_;
    size_t linhas_ = 0;  // rows of the results kept
    uint64_t lidas_ = 0;
};

}  // namespace orvalis

#pragma once
// Removing many rows in batches: a long delete would hold its transaction (and the rows it
// touches) for minutes, so each batch is a statement ending in "rows N", committed on its own.
#include "common/banco.hpp"

namespace orvalis {

// Runs the batch statement until a batch removes fewer than `lote` rows; answers how many went.
inline long long ApagarEmLotes(PoolBanco& banco, const std::string& sql, const ParametrosSql& parametros, long long lote) {
    long long total = 0;
    for (;;) {
        auto s = banco.Obter();
        long long n = Executar(*s, sql, parametros);
        s.Commit();
        total += n;
        if (n < lote) return total;
    }
}

}  // namespace orvalis

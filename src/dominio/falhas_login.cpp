/*
 * Stores failed logins as rows and hands their times back; how many are too many is left to the
 * caller. Each failure is written under two keys, so the pair and the address can be counted
 * separately. A successful login clears by address and login, while old rows go by age in batches.
 */
#include "dominio/falhas_login.hpp"

#include "dominio/lotes.hpp"
#include "sql/sistema.hpp"

#include <algorithm>

namespace orvalis {

void RegistrarFalhaLogin(PoolBanco& banco, const std::string& login, const std::string& endereco, int64_t momentoMs) {
    // inserts only: failures counted on two instances at once never conflict over a row
    auto s = banco.Obter();
    Executar(*s, sql::sistema::falhas_login::incluir, {endereco, login, momentoMs});
    // A null LOGIN marks the address's own row. Both inserts share one commit, so a failure is not
    // counted under one key alone.
    Executar(*s, sql::sistema::falhas_login::incluir, {endereco, Valor{}, momentoMs});
    s.Commit();
}

std::vector<int64_t> FalhasLogin(PoolBanco& banco, const std::string& endereco, const std::optional<std::string>& login,
                                 size_t linhas) {
    auto s = banco.ObterLeitura();
    Tabela t = login ? Consultar(*s, sql::sistema::falhas_login::do_par, {endereco, *login, int64_t(linhas)})
                     : Consultar(*s, sql::sistema::falhas_login::do_endereco, {endereco, int64_t(linhas)});
    std::vector<int64_t> r;
    r.reserve(t.Linhas());
    for (size_t i = 0; i < t.Linhas(); ++i) r.push_back(t.Inteiro(i, "MOMENTO"));
    // The rows come newest first, so that the row limit keeps the latest; callers expect the
    // oldest first.
    std::reverse(r.begin(), r.end());
    return r;
}

void EsquecerFalhasLogin(PoolBanco& banco, const std::string& login, const std::string& endereco) {
    auto s = banco.Obter();
    Executar(*s, sql::sistema::falhas_login::par_apagar, {endereco, login});
    s.Commit();
}

long long ApagarFalhasLoginAntigas(PoolBanco& banco, int64_t antesDeMs) {
    return ApagarEmLotes(banco, sql::sistema::falhas_login::antigas_apagar, {antesDeMs}, 5000);  // the batch of antigas_apagar.sql
}

}  // namespace orvalis

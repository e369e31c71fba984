/*
 * Works out which OLTs of a management server an identity may see, and wraps that answer as the
 * access check for methods that receive the server's id.
 */
#include "servidor/methods/xnm/acesso_xnm.hpp"

#include "servidor/methods/acesso/acesso.hpp"
#include "sql/sistema.hpp"
#include "servidor/rpc/container.hpp"

namespace orvalis {

std::optional<std::set<long long>> OltsVisiveis(soci::session& sistema, const Identidade& quem, int idServidor) {
    if (quem.administrador) return std::nullopt;
    std::set<long long> olts;
    ParametrosSql p = ParametrosOltsVisiveis(quem);
    // The server id follows the parameters of the visible-OLT clause; p must keep the order in
    // which the statement takes them.
    p.push_back(idServidor);
    Tabela t = Consultar(sistema, ComOltsVisiveis(sql::sistema::visiveis::olts_do_servidor), p);
    for (size_t l = 0; l < t.Linhas(); ++l)
        if (!t.Nulo(l, "ANM2K_OLT_ID")) olts.insert(t.Inteiro(l, "ANM2K_OLT_ID"));
    return olts;
}

Acesso AcessoAoServidor(std::string parametro) {
    return Acesso::Por([parametro](TServerContainer1& c, const Identidade& quem, const Entradas& e) {
        std::optional<int> id = e.Inteiro(parametro);
        if (!id) return false;
        auto s = c.BancoSistema().Obter();
        auto olts = OltsVisiveis(*s, quem, *id);
        // A missing set means no limit and passes; an empty set is refused.
        return !olts || !olts->empty();
    }, {parametro});
}

}  // namespace orvalis

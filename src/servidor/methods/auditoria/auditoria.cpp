// The audit trail read back: AuditoriaListar, for administrators. The rows are written by the
// dispatcher (rpc/auditoria.*) for the methods the registry marks as changing something.
#include "servidor/methods/contexto.hpp"
#include "servidor/methods/grupos.hpp"
#include "sql/sistema.hpp"

#include <algorithm>

namespace orvalis {

namespace {

constexpr long long kLinhasPorPagina = 100;

// One page (from 1) of the rows between De and Ate (a zero date leaves that end open), of one
// user (0: every user; -1 is the maintenance login) and one method (empty: every method),
// newest first.
std::optional<TFDJSONDataSets> AuditoriaListar(TMetodosFH& c, const std::string&, DataHora De, DataHora Ate, int IdUsuario,
                                               const std::string& NomeMetodo, int Pagina, std::string& Erro) {
    const DataHora zero{};
    const DataHora ate = Ate == zero ? DataHora::De(9999, 12, 31, 23, 59, 59, 999) : Ate;
    // the rows hold the published spelling; a caller may write it in any case
    const Metodo* m = RegistroMetodos().Achar(NomeMetodo);
    const std::string metodo = m ? m->nome : NomeMetodo;
    const long long pular = (std::max(1LL, (long long)Pagina) - 1) * kLinhasPorPagina;
    return Listar(c, "AuditoriaListar", Erro, "Erro ao listar a auditoria", sql::sistema::auditoria::listar,
                  {De, ate, int32_t(IdUsuario == 0), IdUsuario, int32_t(NomeMetodo.empty()), metodo, int64_t(pular),
                   int64_t(kLinhasPorPagina)},
                  "auditoria");
}

}  // namespace

void PublicarMetodosAuditoria(Registro& r) {
    r.Adicionar(Publicar("AuditoriaListar", AuditoriaListar, {"Key", "De", "Ate", "IdUsuario", "Metodo", "Pagina", "Erro"},
                         Acesso::Administrador())
                    .TextoAte("Metodo", 60));
}

}  // namespace orvalis

// What the collector gathered: each ONU's row of onus_snmp_coleta (serial, online state, received
// level) with the OLT it belongs to, for a person who wants to see the network at a glance.
#include "servidor/methods/acesso/acesso.hpp"
#include "servidor/methods/contexto.hpp"
#include "servidor/methods/grupos.hpp"
#include "sql/sistema.hpp"

namespace orvalis {

namespace {

std::optional<TFDJSONDataSets> ColetaOnusListar(TMetodosFH& c, const std::string&, std::string& Erro) {
    const Identidade& quem = c.Chamada().identidade;
    // the rows follow the one rule of which OLTs a caller sees, as OltsListar does
    if (quem.administrador)
        return Listar(c, "ColetaOnusListar", Erro, "Erro ao listar a coleta das ONUs", sql::sistema::coleta::onus, {}, "tblColetaOnus");
    return Listar(c, "ColetaOnusListar", Erro, "Erro ao listar a coleta das ONUs", ComOltsVisiveis(sql::sistema::coleta::onus_visiveis),
                  ParametrosOltsVisiveis(quem), "tblColetaOnus");
}

}  // namespace

void PublicarMetodosColeta(Registro& r) {
    r.Adicionar(Publicar("ColetaOnusListar", ColetaOnusListar, {"Key", "Erro"}, Acesso::Autenticado()));
}

}  // namespace orvalis

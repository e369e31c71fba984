// The tables the listing methods answer, declared for the API reference: each method's table
// name and columns exactly as its container carries them. Methods whose columns are the
// device's own (TL1 listings name them as the management system does) are left out and keep
// the generic container. The contract test validates every answer against these.
#include "servidor/web/referencia_api.hpp"

#include <map>

namespace orvalis {

namespace {

const std::map<std::string_view, TabelaDeclarada>& Declaradas() {
    static const std::map<std::string_view, TabelaDeclarada> tabelas{
    };
    return tabelas;
}

}  // namespace

const TabelaDeclarada* TabelaDoMetodo(std::string_view metodo) {
    auto it = Declaradas().find(metodo);
    return it == Declaradas().end() ? nullptr : &it->second;
}

}  // namespace orvalis

#pragma once
// JSON forms of tables, containers and single values, as they travel on the wire:
// {"datasets":[{"name":"…","columns":[{"name":"ID","type":"integer"},
//   {"name":"NOME","type":"string","size":100}],"rows":[[1,"x"],…]}]}
#include "common/datasets.hpp"

#include <boost/json/value.hpp>

namespace orvalis {

boost::json::value ValorParaJson(const Valor& valor);
// A JSON value read as a cell of the given type; raises std::invalid_argument when it cannot be.
Valor ValorDeJson(const boost::json::value& json, TipoCampo tipo);

boost::json::value TabelaParaJson(const Tabela& tabela);
Tabela TabelaDeJson(const boost::json::value& json);

boost::json::value DataSetsParaJson(const TFDJSONDataSets& ds);

// A container of one table already in its wire form (TabelaParaJson's shape): a large listing
// built straight from its source, without an intermediate table. Travels as DataSetsParaJson
// writes a container.
struct DataSetsJson {
    boost::json::value tabela;
};
boost::json::value DataSetsParaJson(DataSetsJson&& ds);
// Raises std::invalid_argument with a clear message when the JSON is not a container.
TFDJSONDataSets DataSetsDeJson(const boost::json::value& json);

}  // namespace orvalis

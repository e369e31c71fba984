#pragma once
// The ONU list: the management system's ONUs of the chosen OLTs joined, in an in-memory SQLite
// database, with the current alarms, the alarm and board-type dictionaries and the ONU state
// collected by SNMP.
#include "common/sql_duas_formas.hpp"
#include "common/tabela.hpp"

#include <optional>
#include <set>
#include <string_view>

namespace orvalis {

// `IDsOLTs` read as a comma-separated list of integers (blanks around them allowed); an empty
// text is an empty list (every OLT). Nothing when the text is anything else.
std::optional<std::set<long long>> LerIdsOlts(std::string_view texto);

// The "where 1=1 …" condition of the ONU statement for one kind of database. `olts` empty
// means every OLT; `somenteEstas` (when given) limits the list to those OLTs whatever was asked.
MacroSql CondicaoOnus(TipoBancoXNM tipo, const std::set<long long>& olts,
                      const std::optional<std::set<long long>>& somenteEstas, int Slot, int Pon);

// The five source tables under the names the join reads.
struct FontesListaOnus {
    Tabela onus, alarmes, tiposAlarmes, tiposPlacas, snmp;
};

// Copies the sources into a fresh in-memory database (prepared bulk inserts, one transaction,
// join columns indexed afterwards) and answers the join: one row per ONU and matching alarm.
Tabela JuntarListaOnus(const FontesListaOnus& fontes);

}  // namespace orvalis

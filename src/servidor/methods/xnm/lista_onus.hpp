#pragma once
// The ONU list: the management system's ONUs of the chosen OLTs joined, in an in-memory SQLite
// database, with the current alarms, the alarm and board-type dictionaries and the ONU state
// collected by SNMP.
#include "common/sql_duas_formas.hpp"
#include "common/tabela.hpp"

#include <boost/json/value.hpp>
#include <soci/session.h>
#include <soci/transaction.h>

#include <memory>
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

// The in-memory database of one ONU list: the five tables under the names the join reads,
// filled straight from the source statements (one prepared insert per table, values bound as
// their types, all in one transaction; see copia_sqlite.hpp), then indexed on the join columns
// and joined.
class ListaOnusMemoria {
public:
    ListaOnusMemoria();
    ~ListaOnusMemoria();
    ListaOnusMemoria(const ListaOnusMemoria&) = delete;
    ListaOnusMemoria& operator=(const ListaOnusMemoria&) = delete;

    // Whether the copies below may run on different threads at once (the in-memory database's
    // connection serializes its own use).
    bool CopiasParalelas();
    // Each runs its statement on the source (`tipoServidor` bound) and copies every row.
    void Onus(soci::session& origem, const std::string& sql);
    void Alarmes(soci::session& origem, const std::string& sql);
    void TiposAlarmes(soci::session& origem, const std::string& sql, const std::string& tipoServidor);
    void TiposPlacas(soci::session& origem, const std::string& sql, const std::string& tipoServidor);
    void Snmp(soci::session& origem, const std::string& sql);
    // Commits the copies, indexes the join columns and answers the join, in the wire form of
    // table "tblListaOnus": one row per ONU and matching alarm.
    boost::json::value JuntarJson();
    // The same join as a table.
    Tabela Juntar();

private:
    std::unique_ptr<soci::session> banco_;
    std::unique_ptr<soci::transaction> transacao_;
};

}  // namespace orvalis

#pragma once
// Saving a record that a client sent (the first row of the first table of a container) into a
// table of the system database, column by column. Client column names are only ever matched
// against the table's real columns, read from the catalog: they never become SQL text.
#include "common/banco.hpp"
#include "common/datasets.hpp"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvalis {

struct RegrasGravacao {
    // Columns to copy, in upper case; empty = every column the client sent.
    std::vector<std::string> somente;
    // With `somente`: a listed column missing from the record is an error.
    bool exigirColunas = false;
    // Columns stored scrambled (upper case).
    std::set<std::string> senhas;
    // An empty incoming password keeps the stored one (edits).
    bool senhaVaziaMantem = false;
};

// The incoming record: row 0 of table 0; raises when the container holds none.
const Tabela& RegistroRecebido(const TFDJSONDataSets& dados);
// The record's integer column (0 when missing, null or blank); any other value that is not a
// whole number raises ValorRecusado naming the column.
int InteiroDoRegistro(const Tabela& registro, std::string_view coluna);

// The record's values of the named columns, each converted to what the table's column of that
// name takes, for a query on the record's keys (a missing column gives null). A value its column
// cannot take raises ValorRecusado naming the field.
ParametrosSql ValoresParaColunas(soci::session& sessao, const std::string& tabela, const Tabela& registro,
                                 std::initializer_list<const char*> colunas);

// Inserts (idExistente empty) or updates the row with that ID; answers the row's ID. Unknown
// columns and blank texts in columns that are not text are skipped; "ID" is never copied. A
// value its column cannot take raises ValorRecusado naming the field, before anything is
// written.
int GravarRegistro(soci::session& sessao, const std::string& tabela, const Tabela& registro,
                   std::optional<int> idExistente, const RegrasGravacao& regras = {});

}  // namespace orvalis

#pragma once
// Result sets copied into the tables of an SQLite database, and an SQLite query read back in the
// wire form of a table: the bulk path of the in-memory ONU list. Values are bound as their SQLite types
// through one prepared insert per table; a MySQL/MariaDB source is streamed row by row from the
// client library (the values arrive as text and are converted once, here), any other source is
// read in batches through SOCI.
#include "common/tabela.hpp"

#include <boost/json/value.hpp>
#include <soci/session.h>

#include <string>
#include <vector>

namespace orvalis {

// A column of an in-memory table: integers, reals and texts only.
struct ColunaMemoria {
    const char* nome;
    TipoCampo tipo;
    int tamanho = 0;  // longest text kept, in characters (0 = any)
};

// Whether the SQLite session's connection serializes its use by several threads (then copies into
// different tables may run at once).
bool SqliteSerializado(soci::session& banco);

// Runs `sql` on `origem` and inserts every row into `tabela` of the SQLite session `destino`;
// the statement's columns are taken in the order of `colunas`, texts cut to their column's size.
// A source value a numeric column cannot take raises soci::soci_error.
void CopiarParaSqlite(soci::session& origem, const std::string& sql, soci::session& destino, const char* tabela,
                      const std::vector<ColunaMemoria>& colunas);
// The same for rows already read into a table; a value a column cannot take is stored as null.
void CopiarParaSqlite(const Tabela& fonte, soci::session& destino, const char* tabela, const std::vector<ColunaMemoria>& colunas);

// Runs a query on the SQLite session and answers its rows straight in the wire form of table
// `nome` with `colunas` (as TabelaParaJson writes it), without an intermediate table.
boost::json::value ConsultarSqliteJson(soci::session& banco, const std::string& sql, const std::string& nome,
                                       const std::vector<ColunaMemoria>& colunas);

}  // namespace orvalis

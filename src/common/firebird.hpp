#pragma once
// What only Firebird needs: keys from sequences and the catalogue. Everything the programs do
// that depends on the engine's own tables is here, so another engine touches this file alone.
#include "common/tabela.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace soci {
class session;
}

namespace orvalis {

// A new key from the table's Firebird sequence ("GEN_<TABELA>_ID"); the table name must be an
// identifier (letters, digits, '_').
int32_t ProximoId(soci::session& sessao, std::string_view tabela);

// A column of a table as the catalogue describes it.
struct ColunaCatalogo {
    std::string nome;
    TipoCampo tipo;
    int tamanho;  // characters of a text column
};
// The columns of a table in their order; empty when there is no such table.
std::vector<ColunaCatalogo> ColunasDoCatalogo(soci::session& sessao, std::string_view tabela);

// Whether an object of the kind ("TRIGGER", "SEQUENCE", "GENERATOR", "TABLE", "VIEW", "INDEX",
// "PROCEDURE", "EXCEPTION") and name exists; nothing for another kind.
std::optional<bool> ObjetoExiste(soci::session& sessao, std::string_view tipo, const std::string& nome);

}  // namespace orvalis

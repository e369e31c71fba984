#pragma once
// The audit trail in the system database: an append-only table (auditoria) with one row per
// call that changed something, written after the call's outcome is known, never updated (a
// trigger refuses updates), removed only by age.
#include "common/banco.hpp"

#include <optional>
#include <string>

namespace orvalis {

struct LinhaAuditoria {
    DataHora data;
    int idUsuario = 0;       // usuarios.ID; -1 for the maintenance login
    std::string tipoChave;   // "sessao", "api" or "manutencao"
    std::string ip;          // the client's address
    std::string metodo;      // the method's published name
    std::string alvo;        // what the call acted on ("OLT 5 ONU 1/2/7", "Mikrotik 3", "usuário 12")
    std::string argumentos;  // the inputs as a JSON object, secrets masked, cut
    int status = 0;          // the HTTP status of the answer
    std::string resultado;   // the out parameters and return value as a JSON object, cut
    std::string erro;        // the error text (the answer's error or the method's Erro), cut
};

// The longest texts a row keeps, in characters (the columns' sizes); longer ones are cut.
inline constexpr size_t kMaxAlvoAuditoria = 200;
inline constexpr size_t kMaxArgumentosAuditoria = 4000;
inline constexpr size_t kMaxResultadoAuditoria = 1000;
inline constexpr size_t kMaxErroAuditoria = 1000;

// Appends one row, cutting each text to its column; raises on a database error.
void GravarAuditoria(PoolBanco& banco, const LinhaAuditoria& linha);
// The OLT of a grant (usuarios_olts.ID), when the grant exists.
std::optional<int> OltDaConcessao(PoolBanco& banco, int idGrant);
// Removes the rows older than `antesDe`, in batches; answers how many went.
long long ApagarAuditoriaAntiga(PoolBanco& banco, const DataHora& antesDe);
// `texto` cut to `maximo` characters (UTF-8), its last character then an ellipsis.
std::string CortarTexto(std::string_view texto, size_t maximo);

}  // namespace orvalis

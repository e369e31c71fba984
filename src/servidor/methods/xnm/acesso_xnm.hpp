#pragma once
// What a caller may see of a management server: every OLT for administrators, otherwise the
// OLTs of his grants (an API key: the OLT of its own grant), as management-system OLT ids.
#include "common/banco.hpp"
#include "dominio/identidade.hpp"
#include "servidor/rpc/registro.hpp"

#include <optional>
#include <set>

namespace orvalis {

// Nothing = no limit (administrator); otherwise the OLT ids the caller may see on the server.
std::optional<std::set<long long>> OltsVisiveis(soci::session& sistema, const Identidade& quem, int idServidor);

// Administrators, or a key that may see at least one OLT of the server named by the parameter.
Acesso AcessoAoServidor(std::string parametro);

}  // namespace orvalis

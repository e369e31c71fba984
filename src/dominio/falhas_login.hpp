#pragma once
// Failed logins kept in the system database (LOGIN_FALHAS), so that every instance of the server
// on that database holds a guesser back alike, whichever instance his tries reach. One row per
// failure and key: the login and address pair, and the address alone. Times are milliseconds
// since 1970 (UTC) by the writer's clock: instances on one database share a clock or keep theirs
// in step (NTP), as they already must for the keys' lifetimes.
#include "common/banco.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvalis {

// Writes one failure of the login from the address: the pair's row and the address's row.
void RegistrarFalhaLogin(PoolBanco& banco, const std::string& login, const std::string& endereco, int64_t momentoMs);
// The latest `linhas` failures of the login from the address (`login` given) or of the address
// (no login), oldest first.
std::vector<int64_t> FalhasLogin(PoolBanco& banco, const std::string& endereco, const std::optional<std::string>& login,
                                 size_t linhas);
// Forgets the failures of the login from the address (a successful login).
void EsquecerFalhasLogin(PoolBanco& banco, const std::string& login, const std::string& endereco);
// Removes the failures older than `antesDeMs`, in batches; answers how many went.
long long ApagarFalhasLoginAntigas(PoolBanco& banco, int64_t antesDeMs);

}  // namespace orvalis

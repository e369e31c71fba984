#pragma once
// Access keys looked up in the system database: whose a session key or an API key is, and who
// owns a grant. The server keeps maintenance keys and a short cache in front of this (rpc/).
#include "common/banco.hpp"
#include "dominio/identidade.hpp"

#include <string>

namespace orvalis {

// How long a session key lives: `inativaHoras` after its last use and `maxDias` after its login,
// whichever ends first.
struct ValidadeChaves {
    long long inativaHoras = 12;
    long long maxDias = 7;
};

// A session key of an existing user, within its lifetime, or an API key (exactly 32 characters)
// bound to a grant of an existing user; anyone else is no one (Tipo::Nenhuma). A session key's
// use is written to its row at most once a minute, which keeps it alive.
// `restanteMs`, when given, gets how long a session key has left before it ends unused.
// `registrarUso` false only looks (a check that the key still holds is not a use of it: an open
// callback listener must not keep its key alive past its idle limit).
Identidade IdentidadeDaChave(PoolBanco& banco, const std::string& chave, const ValidadeChaves& validade = {},
                             long long* restanteMs = nullptr, bool registrarUso = true);
// Removes the rows of expired session keys, in batches; answers how many went.
long long ApagarChavesVencidas(PoolBanco& banco, const ValidadeChaves& validade);
// The user of a grant (usuarios_olts.ID), or -1.
int DonoDaConcessao(PoolBanco& banco, int idGrant);
// Whether the user holds a grant on the router (usuarios_mikrotiks).
bool TemConcessaoMikrotik(PoolBanco& banco, int idUsuario, int idMikrotik);

}  // namespace orvalis

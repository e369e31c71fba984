#pragma once
// Access keys looked up in the system database: whose a session key or an API key is, and who
// owns a grant. The server keeps maintenance keys and a short cache in front of this (rpc/).
#include "common/banco.hpp"
#include "dominio/identidade.hpp"

#include <string>

namespace orvalis {

// A session key of an existing user, or an API key (exactly 32 characters) bound to a grant of
// an existing user; anyone else is no one (Tipo::Nenhuma).
Identidade IdentidadeDaChave(PoolBanco& banco, const std::string& chave);
// The user of a grant (usuarios_olts.ID), or -1.
int DonoDaConcessao(PoolBanco& banco, int idGrant);

}  // namespace orvalis

#pragma once
// Adding a user to the system database: the one way both the server's user methods and
// orvalis-db's first administrator take.
#include <soci/session.h>

#include <string>

namespace orvalis {

// Inserts the user with the password scrambled; answers its new ID, or 0 when the login is
// already in use (nothing is written). The caller commits.
int IncluirUsuario(soci::session& sessao, const std::string& nome, const std::string& login, const std::string& senha,
                   bool administrador);

}  // namespace orvalis

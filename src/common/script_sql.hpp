#pragma once
// SQL scripts in the isql form: statements ended by the current terminator, which
// "SET TERM x ;" changes (so trigger bodies can hold ";"), and "--" comment lines.
#include <soci/session.h>

#include <string>
#include <string_view>
#include <vector>

namespace orvalis {

std::vector<std::string> ComandosScript(std::string_view script);
// Runs every statement in order, committing each (schema statements must be committed before
// later ones can use what they created); raises on the first failure.
void ExecutarScript(soci::session& sessao, std::string_view script);

// The shipped schemas: the current one (version 102) and the older shape used by upgrade tests.
std::string_view EsquemaAtual();
std::string_view EsquemaPre101();

// Creates a new Firebird database file and runs the given schema script on it.
void CriarBancoSistema(const std::string& caminho, const std::string& usuario, const std::string& senha,
                       std::string_view esquema);

}  // namespace orvalis

#pragma once
// The columns of an ONU's port VLAN listing and the parser of the OLT's "show onufe_service"
// output, a fixed-width table. Pure: no session, no socket.
#include "common/tabela.hpp"

#include <string>
#include <vector>

namespace orvalis::cli {

// Defines the columns of the port VLAN table, in their fixed order.
void DefinirColunasVlan(Tabela& tabela);

// Appends one row per table line: the lines after the first one holding "SL/LI/ONU" (the
// header) up to the prompt (a line with "#"). Blank lines are skipped. Fields are read by their
// character positions; a number that does not read gives 0 for the address columns and -1 for
// the VLAN values.
void LerListaVlan(const std::vector<std::string>& linhas, Tabela& tabela);

}  // namespace orvalis::cli

#pragma once
// The columns of an ONU's port VLAN listing and the parser of the OLT's "show onufe_service"
// output, a fixed-width table. Pure: no session, no socket.
#include "drivers/cli/leitura.hpp"

#include <string>
#include <vector>

namespace orvalis::cli {

// The port VLAN table: its columns in their fixed order, sorted by "NO".
extern const FormaTabela kFormaVlanPorta;

// Appends one row per table line: the lines after the first one holding "SL/LI/ONU" (the
// header) up to the prompt (a line with "#"). Blank lines are skipped. Fields are read by their
// character positions; a number that does not read gives 0 for the address columns and -1 for
// the VLAN values.
void LerListaVlan(const LinhasSaida& linhas, Tabela& tabela);

}  // namespace orvalis::cli

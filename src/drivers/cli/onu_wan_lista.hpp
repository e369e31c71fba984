#pragma once
// The columns of an ONU's WAN listing and the parser of the OLT's "show onu_service" output.
// Pure: no session, no socket.
#include "drivers/cli/leitura.hpp"

#include <string>
#include <vector>

namespace orvalis::cli {

// The WAN list table: its columns in their fixed order, sorted by "id".
extern const FormaTabela kFormaWan;

// A line cut into pieces that alternate name and value: blanks and line breaks joined, then
// split at every ":" and every blank. "ID:1 NAME:x" gives "ID", "1", "NAME", "x".
std::vector<std::string> PecasWan(const std::string& linha);

// Appends one row per connection block of the listing (the lines as the OLT sent them; blank
// lines are skipped). Each block opens with a line holding "ID:" and "NAME:"; the lines after
// it carry the VLAN, the address mode with its fields, and the bound ports. A value missing
// from a short line reads as empty. A block cut short by the end of the output, or holding a
// TPID that is not a number, ends the parsing: the blocks read before it stay.
void LerListaWan(const LinhasSaida& linhas, Tabela& tabela);

}  // namespace orvalis::cli

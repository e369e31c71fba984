#pragma once
// Pure readers of an ONU's Ethernet ports and of its LAN address and DHCP server.
#include "drivers/cli/cli.hpp"
#include "drivers/cli/leitura.hpp"

namespace orvalis::cli {

extern const FormaTabela kFormaPortas, kFormaLanIP;

// One row per "PORT ID" block of eight lines; true when at least one row. A block cut short
// gives false, keeping the complete rows.
bool LerPortas(const LinhasSaida& linhas, Tabela& tabela);
// One row per "lan ip" block of nine lines; a block cut short ends the reading quietly and the
// result is true once a row is complete. RP1000 prints DNS 1 before the type.
bool LerLanIP(const LinhasSaida& linhas, TVersao versao, Tabela& tabela);

}  // namespace orvalis::cli

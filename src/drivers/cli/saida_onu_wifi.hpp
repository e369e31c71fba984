#pragma once
// Pure reader of an ONU's Wi-Fi: radio sections and the SSIDs that follow each, one row an SSID
// carrying the values of the radio section read last.
#include "drivers/cli/leitura.hpp"

namespace orvalis::cli {

extern const FormaTabela kFormaWifi;

// True when at least one SSID row; a block cut short gives false, keeping the complete rows.
bool LerWifi(const LinhasSaida& linhas, Tabela& tabela);

}  // namespace orvalis::cli

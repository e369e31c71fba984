#pragma once
// Pure readers of the status answers about one ONU: round-trip value, last on and off times,
// active state, optical levels, and where a serial number is registered.
#include "drivers/cli/leitura.hpp"

#include <optional>

namespace orvalis::cli {

// The value of the last "ONU RTT VALUE" line; 0 when there is none.
int LerDistancia(const LinhasSaida& linhas);

struct UltimoOnOff {
    DataHora online, offline;
};
// Nothing unless the answer names LAST_OFF_TIME.
std::optional<UltimoOnOff> LerLastOnOff(const LinhasSaida& linhas);

bool LerLigada(const LinhasSaida& linhas);

extern const FormaTabela kFormaNivelSinal;
// One row per "TYPE" block of seven lines; true when at least one row was read. A block cut
// short ends the reading with false, keeping the complete rows.
bool LerNivelSinal(const LinhasSaida& linhas, Tabela& tabela);

struct OnuRegistrada {
    bool reconhecida = false;  // the OLT answered with a statement we know
    bool cadastrada = false;
    std::optional<int> slot, pon, numero;
    std::string modelo;
};
OnuRegistrada LerOnuCadastrada(const LinhasSaida& linhas);

}  // namespace orvalis::cli

#pragma once
// Pure readers of the OLT-wide answers: cards, receive power and versions of the ONUs of a PON
// port, registered and online totals, and a port's authorisation list.
#include "drivers/cli/leitura.hpp"

namespace orvalis::cli {

extern const FormaTabela kFormaPlacas, kFormaSinalPortaPon, kFormaVersoesOnu, kFormaListaOnus;

// Each reader appends to a table of its shape and answers false when the answer lacks its
// header words.
bool LerPlacas(const LinhasSaida& linhas, Tabela& tabela);
bool LerSinalPortaPon(const LinhasSaida& linhas, int slot, int pon, Tabela& tabela);
bool LerVersoesOnu(const LinhasSaida& linhas, int slot, int pon, Tabela& tabela);
bool LerListaOnus(const LinhasSaida& linhas, int slot, int pon, Tabela& tabela);

struct TotaisOnus {
    int total = 0, onlines = 0;
};
// Both 0 when the answer names neither count.
TotaisOnus LerOnusTotal(const LinhasSaida& linhas);

}  // namespace orvalis::cli

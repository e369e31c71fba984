#pragma once
// TOLT: OLT-wide questions: cards, the receive power, versions and authorisation list of the ONUs
// of a PON port, and the registered and online totals.
#include "common/tabela.hpp"

namespace orvalis::cli {

class TCLI;

class TOLT {
    TCLI& FCLI;

public:
    explicit TOLT(TCLI& cli) : FCLI(cli) {}

    bool ListarPlacas(Tabela& Tabela);
    bool SinalPortaPon(int Slot, int Pon, Tabela& Tabela);
    bool ListaVersoesOnu(int Slot, int Pon, Tabela& Tabela);
    // True once the command succeeded, also when the answer names neither total (both 0).
    bool OnusTotal(int& Total, int& Onlines);
    bool ListaOnus(int Slot, int Pon, Tabela& Tabela);
};

}  // namespace orvalis::cli

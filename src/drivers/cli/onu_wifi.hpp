#pragma once
// An ONU's Wi-Fi radio and SSIDs, as the OLT reports them.
#include "common/tabela.hpp"

#include <string>

namespace orvalis::cli {

class TCLI;

class TOnuWIFI {
public:
    explicit TOnuWIFI(TCLI& cli) : FCLI(cli) {}
    // One row an SSID, with the values of its radio.
    bool Listar(int Slot, int Pon, int Numero, Tabela& Tabela);

private:
    TCLI& FCLI;
};

}  // namespace orvalis::cli

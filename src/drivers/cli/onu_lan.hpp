#pragma once
// An ONU's Ethernet ports and its LAN address and DHCP server, as the OLT reports them.
#include "common/tabela.hpp"

#include <string>

namespace orvalis::cli {

class TCLI;

class TOnuLan {
public:
    explicit TOnuLan(TCLI& cli) : FCLI(cli) {}
    // Ports with their link, flow control, state, negotiation, rate, mode and loopback.
    bool ListarPortas(int Slot, int Pon, int Numero, Tabela& Tabela);
    // The LAN address, gateway, DHCP server switch, range, lease, type and DNS servers.
    bool ListarIP(int Slot, int Pon, int Numero, Tabela& Tabela);

private:
    TCLI& FCLI;
};

}  // namespace orvalis::cli

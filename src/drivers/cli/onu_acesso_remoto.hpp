#pragma once
// Which local and remote management accesses (telnet, web) of an ONU are open, and switching them.
#include "common/tabela.hpp"

#include <string>

namespace orvalis::cli {

class TCLI;

class TOnuAcessoRemoto {
public:
    explicit TOnuAcessoRemoto(TCLI& cli) : FCLI(cli) {}
    bool Listar(int Slot, int Pon, int Numero, Tabela& Tabela);
    // Opens or closes each access; the console stays enabled. True when the OLT took the command.
    bool AtivaAcessoRemoto(int Slot, int Pon, int Numero, bool Config, bool TelnetLocal, bool TelnetRemoto, bool WebLocal,
                           bool WebRemoto, int PortaWeb);

private:
    TCLI& FCLI;
};

}  // namespace orvalis::cli

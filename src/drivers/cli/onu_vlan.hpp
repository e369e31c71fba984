#pragma once
// TOnuVLAN: the VLAN service of an ONU's LAN ports through the OLT's command line: listing,
// configuration (tag, untag or transparent, optionally with a QinQ outer VLAN) and deletion.
#include "common/tabela.hpp"
#include "drivers/cli/onu_servico.hpp"

#include <string>

namespace orvalis::cli {

class TOnuVLAN : public TServicoOnu {
public:
    using TServicoOnu::TServicoOnu;

    // Fills `Tabela` (columns defined here, see onu_vlan_lista.hpp) ordered by "NO". False when
    // the command fails or the answer holds no port table.
    bool Listar(int Slot, int Pon, int Numero, Tabela& Tabela);
    // One service on the port: VLAN mode `Tag` with `Cos` (-1: none) and `Vlan`; with `QinQ`, the
    // outer VLAN `SVlan` under the OLT's QinQ profile `Profile`. Applied to the ONU at the end.
    // Stops with false at the first failed step; a refused value sends nothing.
    bool Configurar(int Slot, int Pon, int Numero, int Porta, int Vlan, int Cos, const std::string& Tag, bool QinQ, int SVlan,
                    const std::string& Profile);
    // Takes the port's VLAN service away.
    bool Deleta(int Slot, int Pon, int Numero, int Porta);
};

}  // namespace orvalis::cli

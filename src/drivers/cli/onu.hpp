#pragma once
// TOnu: the status questions about one ONU (distance, last on and off times, active state,
// optical levels, where a serial is registered), and the ONU's service objects.
#include "common/tabela.hpp"
#include "drivers/cli/onu_acesso_remoto.hpp"
#include "drivers/cli/onu_lan.hpp"
#include "drivers/cli/onu_usuarios.hpp"
#include "drivers/cli/onu_vlan.hpp"
#include "drivers/cli/onu_voip.hpp"
#include "drivers/cli/onu_wan.hpp"
#include "drivers/cli/onu_wifi.hpp"

#include <string>

namespace orvalis::cli {

class TCLI;

class TOnu {
    TCLI& FCLI;

public:
    explicit TOnu(TCLI& cli) : FCLI(cli), VoIP(cli), Wan(cli), Vlan(cli), Lan(cli), WIFI(cli), Usuarios(cli), AcessoRemoto(cli) {}

    // The round-trip value; 0 when the OLT does not give one.
    int Distancia(int Slot, int Pon, int Numero);
    bool LastOnOff(int Slot, int Pon, int Numero, DataHora& DataOnline, DataHora& DataOffline);
    bool Ligada(int Slot, int Pon, int Numero);
    // True when at least one row of optical levels was read.
    bool NivelSinal(int Slot, int Pon, int Numero, Tabela& Tabela);
    // True when the OLT answered with a statement it makes about serials; the position and model
    // are written only when the answer gives them.
    bool OnuCadastrada(const std::string& Serial, bool& Cadastrada, int& Slot, int& Pon, int& Numero, std::string& Modelo);

    TOnuVoIP VoIP;
    TOnuWan Wan;
    TOnuVLAN Vlan;
    TOnuLan Lan;
    TOnuWIFI WIFI;
    TOnuUsuarios Usuarios;
    TOnuAcessoRemoto AcessoRemoto;
};

}  // namespace orvalis::cli

#pragma once
// TOnuWan: an ONU's WAN connections through the OLT's command line: listing, deletion, and
// configuration from a table of requested connections.
#include "common/tabela.hpp"
#include "drivers/cli/onu_servico.hpp"

#include <chrono>
#include <string>

namespace orvalis::cli {

class TOnuWan : public TServicoOnu {
public:
    using TServicoOnu::TServicoOnu;

    // Fills `Tabela` (columns defined here, see onu_wan_lista.hpp) with the ONU's connections,
    // ordered by "id". False when the command fails or the OLT answers without a WAN configuration.
    bool Listar(int Slot, int Pon, int Numero, Tabela& Tabela);
    // Deletes connection `Index`, or every connection when it is 0, highest first. True when the
    // listing taken afterwards no longer shows it; false when the ONU cannot be listed.
    bool Deleta(int Slot, int Pon, int Numero, int Index);
    // Replaces the ONU's connections by the rows of `DadosWan` ("MODO", "TIPO", "VLAN", "PORTAS",
    // "NAT", "PPPoE_Usuario", "PPPoE_Senha", "IP", "Gateway", "Mascara", "dns1", "dns2", "qinq",
    // "svlan"), row n becoming connection n. A row that cannot be built is not sent: its reason
    // goes into `LogErros`, as does every failed step, and the result is false. True when every
    // row was sent, at least one configuration and one binding took, and both apply steps took.
    bool ConfiguraWAN(int Slot, int Pon, int Numero, const Tabela& DadosWan, std::string& LogErros);

    // The OLT needs this long to take in a change before the next step.
    std::chrono::milliseconds Pausa{1000};

private:
    void Pausar() const;
};

}  // namespace orvalis::cli

/*
 * Fills tables with an ONU's Ethernet ports and LAN settings, each through one Listar call that
 * joins command, shape and parser.
 */
#include "drivers/cli/onu_lan.hpp"

#include "drivers/cli/cli.hpp"
#include "drivers/cli/operacao.hpp"
#include "drivers/cli/saida_onu_lan.hpp"

namespace orvalis::cli {

bool TOnuLan::ListarPortas(int Slot, int Pon, int Numero, Tabela& Tabela) {
    return Listar(FCLI, comandos::PortasLan, {cli::Numero("Slot", Slot), cli::Numero("Pon", Pon), cli::Numero("Numero", Numero)},
                  kFormaPortas, Tabela, LerPortas);
}

bool TOnuLan::ListarIP(int Slot, int Pon, int Numero, Tabela& Tabela) {
    // LerLanIP needs the firmware version besides the lines, so the lambda carries a copy of it.
    const TVersao versao = FCLI.VersaoFirmware;
    return Listar(FCLI, comandos::IPLan, {cli::Numero("Slot", Slot), cli::Numero("Pon", Pon), cli::Numero("Numero", Numero)},
                  kFormaLanIP, Tabela, [versao](const LinhasSaida& l, orvalis::Tabela& t) { return LerLanIP(l, versao, t); });
}

}  // namespace orvalis::cli

/*
 * Fetches one ONU's Wi-Fi rows by giving the shared listing routine the command, the three address
 * values, the column shape and the reader.
 */
#include "drivers/cli/onu_wifi.hpp"

#include "drivers/cli/cli.hpp"
#include "drivers/cli/operacao.hpp"
#include "drivers/cli/saida_onu_wifi.hpp"

namespace orvalis::cli {

bool TOnuWIFI::Listar(int Slot, int Pon, int Numero, Tabela& Tabela) {
    // The cli:: prefix is needed because the method and its parameter Numero hide the free
    // functions of the same names.
    return cli::Listar(FCLI, comandos::Wifi, {cli::Numero("Slot", Slot), cli::Numero("Pon", Pon), cli::Numero("Numero", Numero)},
                       kFormaWifi, Tabela, LerWifi);
}

}  // namespace orvalis::cli

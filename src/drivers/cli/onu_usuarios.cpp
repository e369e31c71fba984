/*
 * Lists an ONU's web users by running one OLT command and handing its answer to a reader chosen by
 * firmware version, which fills the caller's table.
 */
#include "drivers/cli/onu_usuarios.hpp"

#include "drivers/cli/cli.hpp"
#include "drivers/cli/operacao.hpp"
#include "drivers/cli/saida_onu_usuarios.hpp"

namespace orvalis::cli {

bool TOnuUsuarios::Listar(int Slot, int Pon, int Numero, Tabela& Tabela) {
    const TVersao versao = FCLI.VersaoFirmware;
    // The parameters `Numero` and `Tabela` hide the function and the type of those names, hence
    // `cli::Numero` and `orvalis::Tabela`. The lambda holds its own copy of the version.
    return cli::Listar(FCLI, comandos::UsuariosWeb, {cli::Numero("Slot", Slot), cli::Numero("Pon", Pon), cli::Numero("Numero", Numero)},
                       kFormaUsuarios, Tabela, [versao](const LinhasSaida& l, orvalis::Tabela& t) { return LerUsuarios(l, versao, t); });
}

}  // namespace orvalis::cli

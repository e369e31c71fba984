/*
 * Fills a table with the OLT's service VLANs by running one listing command and parsing its lines
 * for the session's firmware; a parse error ends up in LastError.
 */
#include "drivers/cli/vlan.hpp"

#include "drivers/cli/cli.hpp"
#include "drivers/cli/operacao.hpp"
#include "drivers/cli/saida_vlan.hpp"

namespace orvalis::cli {

bool TVlan::LocalAndServiceOutter(Tabela& Tabela) {
    TCLI& sessao = FCLI;
    return Listar(FCLI, comandos::LocalAndServiceOutter, {}, kFormaServiceVlan, Tabela, [&sessao](const LinhasSaida& l, orvalis::Tabela& t) {
        LeituraVlans r = LerServiceVlans(l, sessao.VersaoFirmware, t);
        if (!r.erro.empty()) sessao.LastError = r.erro;
        return r.ok;
    });
}

}  // namespace orvalis::cli

/*
 * Picks an operation's command for the session's firmware family, runs it, and turns the answer
 * left in FRetorno into a sorted table.
 */
#include "drivers/cli/operacao.hpp"

#include "drivers/cli/cli.hpp"

namespace orvalis::cli {

const ComandoOLT& OperacaoOLT::Para(TVersao versao) const {
    switch (versao) {
        case TVersao::RP0500: return rp0500;
        case TVersao::RP0700: return rp0700;
        case TVersao::RP1000: return rp1000;
        // A family without a case of its own gets the rp0000 command.
        default: return rp0000;
    }
}

bool Executar(TCLI& cli, const OperacaoOLT& op, std::initializer_list<Valor> valores) {
    const ComandoOLT& c = op.Para(cli.VersaoFirmware);
    return cli.ExecutaComando(std::string(c.diretorio), c.modelo, valores, op.timeout);
}

bool Listar(TCLI& cli, const OperacaoOLT& op, std::initializer_list<Valor> valores, const FormaTabela& forma, Tabela& tabela,
            const LeitorTabela& ler) {
    Preparar(tabela, forma);
    if (!Executar(cli, op, valores)) return false;
    const bool ok = ler(cli.FRetorno, tabela);
    // Sorted even when the reader answers false, so the rows it kept before failing are in order
    // too.
    Ordenar(tabela, forma);
    return ok;
}

}  // namespace orvalis::cli

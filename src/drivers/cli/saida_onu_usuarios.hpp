#pragma once
// Pure reader of the accounts of an ONU's web administration page, a report in fixed columns
// whose widths depend on the firmware family.
#include "drivers/cli/cli.hpp"
#include "drivers/cli/leitura.hpp"

namespace orvalis::cli {

extern const FormaTabela kFormaUsuarios;

// False when the answer has no "NAME"; otherwise true once any line besides the prompt is there.
bool LerUsuarios(const LinhasSaida& linhas, TVersao versao, Tabela& tabela);

}  // namespace orvalis::cli

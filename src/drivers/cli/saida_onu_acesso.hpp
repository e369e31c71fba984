#pragma once
// Pure reader of which local and remote management accesses of an ONU are open.
#include "drivers/cli/leitura.hpp"

namespace orvalis::cli {

extern const FormaTabela kFormaAcessoRemoto;

// The answer as the reader compares it: lower case, blanks as "_", no ":", and each "__" once
// made "_" (one pass, so "___" becomes "__").
LinhasSaida ReescreverAcessoRemoto(const LinhasSaida& linhas);
// Reads the rewritten answer into one row; false when it does not name onu_local_manage_config.
bool LerAcessoRemoto(const LinhasSaida& reescritas, Tabela& tabela);

}  // namespace orvalis::cli

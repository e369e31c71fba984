#pragma once
// Pure reader of the OLT's service VLANs: fixed columns on RP1000, blocks of "name : value" lines
// on the other families.
#include "drivers/cli/cli.hpp"
#include "drivers/cli/leitura.hpp"

namespace orvalis::cli {

extern const FormaTabela kFormaServiceVlan;

struct LeituraVlans {
    bool ok = false;
    std::string erro;  // a block cut short: the operation fails with this text
};
LeituraVlans LerServiceVlans(const LinhasSaida& linhas, TVersao versao, Tabela& tabela);

}  // namespace orvalis::cli

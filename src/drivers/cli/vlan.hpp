#pragma once
// TVlan: the OLT's service VLANs.
#include "common/tabela.hpp"

namespace orvalis::cli {

class TCLI;

class TVlan {
    TCLI& FCLI;

public:
    explicit TVlan(TCLI& cli) : FCLI(cli) {}

    // False with the reason in LastError when a VLAN's block is cut short; the rows read before
    // it stay in the table.
    bool LocalAndServiceOutter(Tabela& Tabela);
};

}  // namespace orvalis::cli

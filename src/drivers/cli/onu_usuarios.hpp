#pragma once
// The accounts of an ONU's web administration page, as the OLT reports them.
#include "common/tabela.hpp"

#include <string>

namespace orvalis::cli {

class TCLI;

class TOnuUsuarios {
public:
    explicit TOnuUsuarios(TCLI& cli) : FCLI(cli) {}
    bool Listar(int Slot, int Pon, int Numero, Tabela& Tabela);

private:
    TCLI& FCLI;
};

}  // namespace orvalis::cli

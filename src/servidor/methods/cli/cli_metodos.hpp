#pragma once
// The parts of the command-line method group, each publishing its own methods.
#include "servidor/rpc/registro.hpp"

namespace orvalis {

void PublicarMetodosCLIVoz(Registro& r);  // voice line provisioning
void PublicarMetodosCLIApi(Registro& r);  // ONU lookup by serial and the API-key entry

}  // namespace orvalis

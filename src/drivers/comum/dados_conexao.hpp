#pragma once
// The connection data every driver starts from: where the device is and how to log in. Each
// driver adds its own fields and its protocol's usual port.
#include <string>

namespace orvalis {

template <int PortaPadrao>
struct DadosConexaoDispositivo {
    std::string Host;
    int Porta = PortaPadrao;
    std::string Login;
    std::string Senha;
};

}  // namespace orvalis

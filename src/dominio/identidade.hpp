#pragma once
// Who is calling: the owner of the key a call carries.
#include <string>

namespace orvalis {

struct Identidade {
    enum class Tipo { Nenhuma, Sessao, ApiKey, Manutencao };
    Tipo tipo = Tipo::Nenhuma;
    int idUsuario = -1;    // usuarios.ID (-1 for the maintenance login)
    bool administrador = false;
    int idGrant = 0;       // usuarios_olts.ID an API key is bound to

    bool Valida() const { return tipo != Tipo::Nenhuma; }
};

}  // namespace orvalis

/*
 * Builds the registry on the first call, running each group's publisher once; static
 * initialization makes concurrent first calls wait, and later calls share the same constant
 * object.
 */
#include "servidor/rpc/metodos_fh.hpp"
#include "servidor/rpc/registro.hpp"

namespace orvalis {

const Registro& RegistroMetodos() {
    static const Registro registro = [] {
        Registro r;
        PublicarMetodosAcesso(r);
        PublicarMetodosUsuarios(r);
        PublicarMetodosInventario(r);
        PublicarMetodosXNM(r);
        PublicarMetodosAlarmes(r);
        PublicarMetodosTL1(r);
        PublicarMetodosMikrotik(r);
        PublicarMetodosConfiguracoes(r);
        return r;
    }();
    return registro;
}

}  // namespace orvalis

#pragma once
// The method groups. A group is a folder under methods/ with its code and its SQL, and one
// registration function that adds its methods to the registry; registro_metodos.cpp calls each.
#include "servidor/rpc/estado_sessao.hpp"
#include "servidor/rpc/registro.hpp"

namespace orvalis {

class TServerContainer1;

void PublicarMetodosAcesso(Registro& r);
void PublicarMetodosUsuarios(Registro& r);
void PublicarMetodosInventario(Registro& r);
void PublicarMetodosTL1(Registro& r);
void PublicarMetodosCLI(Registro& r);
void PublicarMetodosMikrotik(Registro& r);
void PublicarMetodosConfiguracoes(Registro& r);
void PublicarMetodosXnm(Registro& r);
void PublicarMetodosAlarmes(Registro& r);
void PublicarMetodosCallback(Registro& r);
void PublicarMetodosColeta(Registro& r);
void PublicarMetodosAuditoria(Registro& r);

// The registry of every published method (of the class TMetodosFH on the wire), built once.
const Registro& RegistroMetodos();
// Makes a new client session's state (a TMetodosFH on the container).
FabricaSessao FabricaMetodos(TServerContainer1& container);

}  // namespace orvalis

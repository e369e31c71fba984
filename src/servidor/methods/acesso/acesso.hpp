#pragma once
// What other groups use of the access group: keys and grants turned into ids.
#include "servidor/methods/contexto.hpp"

#include <string>

namespace orvalis {

// The user of a session key, or -1.
int getIdUsuarioByKey(TMetodosFH& c, const std::string& Key);
// The OLT of a grant (usuarios_olts.ID), or -1.
int getIdOltByID(TMetodosFH& c, int ID);
bool PermissoesVerifica(TMetodosFH& c, const std::string& Key, int idOLT, const std::string& Menu);

// Which OLTs a caller who is not an administrator may see (and with them their management
// servers, settings, VLAN plans and routers): written once, in visiveis/olts.sql, which a
// filtered statement reads as the common table olts_visiveis. ComOltsVisiveis puts it in front
// of such a statement; ParametrosOltsVisiveis gives its first parameters for the caller.
std::string ComOltsVisiveis(const std::string& consulta);
ParametrosSql ParametrosOltsVisiveis(const Identidade& quem);

}  // namespace orvalis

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

}  // namespace orvalis

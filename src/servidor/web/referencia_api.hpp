#pragma once
// The API reference, generated from the method registry: an HTML page for people and an
// OpenAPI 3.1 document for tools. Nothing here is written by hand per method.
#include "servidor/rpc/registro.hpp"

#include <string>

namespace orvalis {

std::string ReferenciaHtml(const Registro& registro);
std::string ReferenciaOpenApi(const Registro& registro);

}  // namespace orvalis

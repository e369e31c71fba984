#pragma once
// The JavaScript client proxy of the published interface, generated from the method registry.
#include "servidor/rpc/registro.hpp"

#include <filesystem>
#include <string>

namespace orvalis {

std::string GerarProxyJs(const Registro& registro);
// Writes the proxy at `arquivo` (its folder created), through a file beside it renamed into
// place; answers whether it was written.
bool GravarProxyJs(const Registro& registro, const std::filesystem::path& arquivo);
// At start: writes the proxy only when it is missing and its folder can be written (an
// installation normally ships it, built with the server).
bool ProxyJsSeFaltar(const Registro& registro, const std::filesystem::path& arquivo);

}  // namespace orvalis

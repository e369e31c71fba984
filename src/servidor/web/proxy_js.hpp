#pragma once
// The JavaScript client proxy of the published interface, generated from the method registry.
#include "servidor/rpc/registro.hpp"

#include <filesystem>
#include <string>

namespace orvalis {

std::string GerarProxyJs(const Registro& registro);
// Writes the proxy at `arquivo` when it is missing or older than `executavel`; answers whether
// it was written.
bool AtualizarProxyJs(const Registro& registro, const std::filesystem::path& arquivo, const std::filesystem::path& executavel);

}  // namespace orvalis

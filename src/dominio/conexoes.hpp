#pragma once
// Device connections from the system database: the connection record a driver needs, read from
// the grant (TL1) or the router (RouterOS) it belongs to, the password unscrambled. Every
// program that talks to a device (server methods, collector, refinor) builds it here.
#include "common/banco.hpp"
#include "common/codepage.hpp"
#include "drivers/cli/cli.hpp"
#include "drivers/routeros/mikrotik_api.hpp"
#include "drivers/tl1/tl1.hpp"

#include <optional>
#include <string>

namespace orvalis {

// The TL1 interface of the management server behind a grant (usuarios_olts.ID), with the OLT's
// address for "[OLT]"; nothing when the grant does not exist.
std::optional<tl1::TDadosConexaoTL1> ConexaoTL1DaConcessao(PoolBanco& banco, int uoID);
// The API of a router (mikrotiks.ID), its name in Nome; nothing when there is no such router.
std::optional<routeros::TDadosConexao> ConexaoDoMikrotik(PoolBanco& banco, int id);

// Fills the session's connection record from the grant and logs in. On failure `Erro` holds the
// operator's text ("Servidor não localizado!", the driver's error, or "Erro ao conectar TL1"
// when reading the database failed, which is logged).
bool ConectaTL1(PoolBanco& banco, const CodePage& codePage, int uoID, tl1::TTL1& TL1, std::string& Erro);
// The same for a router: "Mikrotik não localizado!", the API's error, or "Erro ao conectar como
// Mikrotik".
bool ConectaMikrotik(PoolBanco& banco, const CodePage& codePage, int id, routeros::TMikrotikAPI& API, std::string& Erro);

// The OLT's own command line (telnet) of a grant, or of an OLT (olts.ID); nothing when there is
// no such grant or OLT.
std::optional<cli::TDadosConexao> ConexaoCLIDaConcessao(PoolBanco& banco, int uoID);
std::optional<cli::TDadosConexao> ConexaoCLIDaOlt(PoolBanco& banco, int idOlt);
// Fills the session's connection record from the grant; it does not connect (TestaConexao does).
// "OLT não localizadao!" for an unknown grant, "Erro ao conectar CLI OLT" when reading the
// database failed, which is logged.
bool ConectaCLI(PoolBanco& banco, const CodePage& codePage, int uoID, cli::TCLI& CLI, std::string& Erro);

}  // namespace orvalis

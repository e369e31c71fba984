#pragma once
// Brings the system database's schema up to the current version: the server runs it at start.
#include "common/banco.hpp"

#include <string>
#include <vector>

namespace orvalis {

struct ScriptUpgrade {
    std::string nome;                   // "101"
    std::string versao;                 // label logged on success: "3.6.1"
    int ate;                            // applies to databases at this version or below
    std::vector<std::string> comandos;  // run in order; the first failure stops the script
};

const std::vector<ScriptUpgrade>& ScriptsUpgrade();

// Runs every script the database still needs, in one transaction. Answers an empty text on
// success or when nothing had to be done; on failure the text of the error (already logged
// when a script statement failed) and nothing is changed.
std::string UpgradeBanco(PoolBanco& banco);

}  // namespace orvalis

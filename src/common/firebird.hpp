#pragma once
// What only Firebird needs: keys from sequences and the catalogue. Everything the programs do
// that depends on the engine's own tables is here, so another engine touches this file alone.
#include "common/tabela.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace soci {
class session;
}

namespace orvalis {

// A system database name as `[banco] caminho` gives it: a file opened by the embedded engine of
// the process ("/srv/orvalis/db/dados.fdb"), or a database on a Firebird server in the client's
// classic form "host:/path" or "host/port:/path" (an IPv6 host in brackets: "[::1]/3050:/path").
struct EnderecoBanco {
    std::string servidor;  // "host" or "host/port"; empty for a file of the embedded engine
    std::string arquivo;   // the file, on the server's own file system when there is a server

    bool Remoto() const { return !servidor.empty(); }
    // What the client library attaches to: the database, and that server's services manager.
    std::string Banco() const { return Remoto() ? servidor + ":" + arquivo : arquivo; }
    std::string GerenteServicos() const { return Remoto() ? servidor + ":service_mgr" : "service_mgr"; }
    // Another file in the same place (on the same server).
    EnderecoBanco ComArquivo(std::string outro) const { return {servidor, std::move(outro)}; }
};
EnderecoBanco DividirEnderecoBanco(const std::string& caminho);

// Whether the database exists: a local file is looked for on disk; a database on a server is
// attached to, and "no such file" from the server means it does not exist. Any other failure
// (server down, login refused) raises with the engine's text.
bool BancoExiste(const std::string& caminho, const std::string& usuario, const std::string& senha);

// A new key from the table's Firebird sequence ("GEN_<TABELA>_ID"); the table name must be an
// identifier (letters, digits, '_').
int32_t ProximoId(soci::session& sessao, std::string_view tabela);

// A column of a table as the catalogue describes it.
struct ColunaCatalogo {
    std::string nome;
    TipoCampo tipo;
    int tamanho;  // characters of a text column
};
// The columns of a table in their order; empty when there is no such table.
std::vector<ColunaCatalogo> ColunasDoCatalogo(soci::session& sessao, std::string_view tabela);

// Whether an object of the kind ("TRIGGER", "SEQUENCE", "GENERATOR", "TABLE", "VIEW", "INDEX",
// "PROCEDURE", "EXCEPTION") and name exists; nothing for another kind.
std::optional<bool> ObjetoExiste(soci::session& sessao, std::string_view tipo, const std::string& nome);

}  // namespace orvalis

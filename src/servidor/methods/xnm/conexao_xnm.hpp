#pragma once
// The connection of a client session to the database of a vendor management server: ANM2000
// (Informix, reached through unixODBC) or UNM2000 (MySQL/MariaDB), read-only.
#include "common/banco.hpp"
#include "common/parametros.hpp"
#include "common/sql_duas_formas.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvalis {

// An ODBC attribute value in braces with every "}" doubled: whatever it holds (";", "=", "}"),
// it stays one value and cannot add attributes.
std::string ValorOdbc(std::string_view valor);
// Fills the placeholders {servidor}, {usuario} and {senha} of the template with quoted values;
// every other character of the template is kept as written.
std::string ConexaoInformix(std::string_view modelo, const std::string& servidor, const std::string& usuario,
                            const std::string& senha);

// The kind of a management server by its TIPO_SERVIDOR ("ANM", "UNM"), or nothing.
std::optional<TipoBancoXNM> TipoDoServidor(std::string_view tipoServidor);
// TIPO_SERVIDOR of a management server; empty for an unknown id.
std::string getTipoServidor(soci::session& sistema, int idServidor);

// The time limits of every connection to a management database, from the settings.
TemposBanco TemposXNM(const Configuracao& config);

// Where the database of one management server is, as its inventory row says: all a connection
// needs, so that the system database is left before the management database is reached.
struct DestinoXNM {
    TipoBancoXNM tipo = TipoBancoXNM::Informix;
    std::string backend;  // "odbc" or "mysql"
    std::string conexao;  // with the time limits of the settings
};

// Reads management server idServidor's row. Nothing, with `Erro` set, when there is no such row
// ("Registro não localizado!") or its kind is unknown; a failing read raises.
std::optional<DestinoXNM> LerDestinoXNM(soci::session& sistema, const Configuracao& config, int idServidor, std::string& Erro);

class ConexaoXNM {
public:
    // Connects to the destination, reusing the open connection when it already leads there with
    // the same settings. False with `Erro` set to the database's own message when it refuses the
    // connection or does not answer within the time limit. The caller must hold no lease of the
    // system database (checked in debug builds): the wait can last the whole time limit.
    bool Conectar(const DestinoXNM& destino, std::string& Erro);
    bool Aberta() const { return sessao_ != nullptr; }
    soci::session& Sessao() { return *sessao_; }
    TipoBancoXNM Tipo() const { return tipo_; }
    // Drops the connection (after a failed statement, so the next call starts afresh).
    void Fechar();

private:
    std::unique_ptr<soci::session> sessao_;
    std::string conexao_;
    TipoBancoXNM tipo_ = TipoBancoXNM::Informix;
};

// The table with the named columns (without regard to case) turned to the given types, so that a
// method answers the same shape whichever engine and driver produced the rows (an ODBC driver may
// describe computed columns as text). A value the type cannot take becomes null.
Tabela ComTipos(const Tabela& t, std::initializer_list<std::pair<std::string_view, TipoCampo>> tipos);

// An error's text for Erro or the log: a database error without the statement and values SOCI
// adds as context.
std::string MensagemErro(const std::exception& e);

// Opens a connection for a test and closes it; false with the database's message. Like
// Conectar, never with a lease of the system database held.
bool TestarConexao(std::string_view backend, const std::string& conexao, std::string& Erro);

}  // namespace orvalis

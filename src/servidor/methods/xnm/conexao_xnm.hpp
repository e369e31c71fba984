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

class ConexaoXNM {
public:
    // Connects to the database of management server `idServidor`, reusing the open connection
    // when it already leads there with the same settings. False with `Erro` set when the server
    // is unknown or the database refuses the connection (the database's own message).
    bool Conectar(soci::session& sistema, std::string_view modeloOdbc, int idServidor, std::string& Erro);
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

// Opens a connection for a test and closes it; false with the database's message.
bool TestarConexao(std::string_view backend, const std::string& conexao, std::string& Erro);

}  // namespace orvalis

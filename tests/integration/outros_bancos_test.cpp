// The same small database layer over the other engines the system reads: MariaDB (a private
// server), ODBC (the SQLite ODBC driver) and SQLite.
#include "common/banco.hpp"
#include "support/mariadb.hpp"

#include <gtest/gtest.h>
#include <soci/soci.h>

#include <filesystem>

namespace orvalis {
namespace {

// Creates a table, writes rows with bound values (a quote among them) and reads them back.
void IdaEVolta(soci::session& s, const std::string& tipoTexto) {
    Executar(s, "create table onus (id integer, mac " + tipoTexto + ", sinal double precision)");
    Executar(s, "insert into onus (id, mac, sinal) values (:id, :mac, :sinal)", {1, std::string("FHTT'0001"), -21.5});
    Executar(s, "insert into onus (id, mac, sinal) values (:id, :mac, :sinal)", {2, std::string("ação"), Valor{}});
    Tabela t = Consultar(s, "select id, mac, sinal from onus where id >= :min order by id", {1}, "onus");
    ASSERT_EQ(t.Linhas(), 2u);
    EXPECT_EQ(t.Inteiro(0, "ID"), 1);
    EXPECT_EQ(t.Texto(0, "mac"), "FHTT'0001");
    EXPECT_EQ(t.Texto(1, "MAC"), "ação");
    EXPECT_TRUE(t.Nulo(1, "SINAL"));
    EXPECT_EQ(ValorComoTexto(ValorUnico(s, "select count(*) from onus where mac = :m", {std::string("x' or '1'='1")})), "0");
}

TEST(OutrosBancos, SqliteAndOdbc) {
    auto pasta = std::filesystem::temp_directory_path() / ("orvalis-sqlite-" + std::to_string(::getpid()));
    std::filesystem::create_directories(pasta);
    {
        auto sqlite = AbrirSessao("sqlite3", "db=:memory:");
        IdaEVolta(*sqlite, "varchar(40)");
        auto odbc = AbrirSessao("odbc", "DRIVER=SQLite3;Database=" + (pasta / "odbc.db").string());
        IdaEVolta(*odbc, "varchar(40)");
    }
    std::filesystem::remove_all(pasta);
    EXPECT_THROW(AbrirSessao("oracle", ""), std::invalid_argument);
}

TEST(OutrosBancos, MariaDB) {
    teste::ServidorMariaDB mariadb;
    ASSERT_TRUE(mariadb.Pronto());
    auto s = AbrirSessao("mysql", mariadb.Conexao("integratecfgdb") + " charset=utf8mb4");
    IdaEVolta(*s, "varchar(40)");
}

}  // namespace
}  // namespace orvalis

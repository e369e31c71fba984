#pragma once
// The two vendor management databases for tests: a UNM2000 dataset on a private MariaDB server
// (user "orvalis", password "teste123") and an ANM2000 dataset in an SQLite file reached through
// the SQLite ODBC driver, standing in for Informix. The ODBC template puts the unscrambled
// password into the file name, so a wrong password finds no database.
#include "common/banco.hpp"
#include "common/script_sql.hpp"
#include "support/mariadb.hpp"

#include <soci/soci.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace orvalis::teste {

inline std::string LerTexto(const std::filesystem::path& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class BancosXNM {
public:
    static constexpr const char* kServidorInformix = "anm1";
    static constexpr const char* kSenhaInformix = "s3nha";

    explicit BancosXNM(bool comDados = true) {
        std::random_device rd;
        pastaAnm_ = std::filesystem::temp_directory_path() / ("orvalis-anm-" + std::to_string(rd()));
        std::filesystem::create_directories(pastaAnm_);
        if (!mariadb_.Pronto()) return;
        if (comDados) {
            auto unm = AbrirSessao("mysql", mariadb_.Conexao("integratecfgdb"));
            ExecutarScript(*unm, LerTexto(ORVALIS_FONTE "/tests/integration/dados/unm2000.sql"));
            auto anm = AbrirSessao("sqlite3", "db=" + ArquivoAnm());
            for (const std::string& comando : ComandosScript(LerTexto(ORVALIS_FONTE "/tests/integration/dados/anm2000.sql")))
                *anm << comando;
        }
        pronto_ = true;
    }
    ~BancosXNM() {
        std::error_code ec;
        std::filesystem::remove_all(pastaAnm_, ec);
    }

    bool Pronto() const { return pronto_; }
    ServidorMariaDB& MariaDB() { return mariadb_; }
    unsigned short PortaUnm() const { return mariadb_.Porta(); }
    // The [informix] section that leads the server to the SQLite file.
    std::string SecaoInformix() const {
        return "[informix]\nodbc=DRIVER=SQLite3;NoCreat=1;Database=" + pastaAnm_.string() + "/{servidor}-{senha}.db\n";
    }
    // The file the template names for server kServidorInformix and password kSenhaInformix.
    std::string ArquivoAnm() const { return (pastaAnm_ / "{anm1}-{s3nha}.db").string(); }

private:
    ServidorMariaDB mariadb_;
    std::filesystem::path pastaAnm_;
    bool pronto_ = false;
};

}  // namespace orvalis::teste

#pragma once
// A private MariaDB server for tests: a data folder in /tmp, listening on 127.0.0.1 at a free
// port and on a socket of its own, with a user and password for TCP logins; stopped at the end.
#include "support/processo.hpp"
#include "support/rede_local.hpp"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <thread>

namespace orvalis::teste {

class ServidorMariaDB {
public:
    ServidorMariaDB() : porta_(PortaLivre()) {
        std::random_device rd;
        pasta_ = std::filesystem::temp_directory_path() / ("orvalis-mariadb-" + std::to_string(rd()));
        // a temporary folder of its own: internal temporary tables of one server must not meet
        // those of another test's server, nor whatever else cleans the machine's /tmp
        std::filesystem::create_directories(pasta_ / "tmp");
        const std::string dados = (pasta_ / "dados").string(), socket = (pasta_ / "mysqld.sock").string();
        std::string instalar = "mariadb-install-db --user=root --datadir=" + dados +
                               " --auth-root-authentication-method=socket --skip-test-db > " + (pasta_ / "install.log").string() + " 2>&1";
        // once more on a failure (seen once among many servers set up at the same moment); the
        // second failure's log goes to the test's output
        for (int tentativa = 0; tentativa < 2 && !pronto_; ++tentativa) {
            std::error_code ec;
            std::filesystem::remove_all(dados, ec);
            pronto_ = std::system(instalar.c_str()) == 0;
        }
        if (!pronto_) {
            std::ifstream log(pasta_ / "install.log");
            std::cerr << "mariadb-install-db falhou:\n" << log.rdbuf() << "\n";
            return;
        }
        argumentos_ = {"--no-defaults", "--user=root", "--datadir=" + dados, "--socket=" + socket,
                       "--port=" + std::to_string(porta_), "--bind-address=127.0.0.1", "--tmpdir=" + (pasta_ / "tmp").string(),
                       "--log-error=" + (pasta_ / "erro.log").string(), "--pid-file=" + (pasta_ / "pid").string(),
                       "--innodb-buffer-pool-size=16M", "--skip-log-bin"};
        processo_ = std::make_unique<Processo>("/usr/sbin/mariadbd", argumentos_);
        const std::string sql = "mariadb --no-defaults -uroot --socket=" + socket + " -e \"CREATE USER 'orvalis'@'127.0.0.1' "
                                "IDENTIFIED BY 'teste123'; GRANT ALL ON *.* TO 'orvalis'@'127.0.0.1'; CREATE DATABASE integratecfgdb;\"";
        pronto_ = false;
        for (int i = 0; i < 300 && !pronto_; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            pronto_ = std::system((sql + " > /dev/null 2>&1").c_str()) == 0;
        }
    }
    ~ServidorMariaDB() {
        if (processo_) processo_->Parar();
        std::error_code ec;
        std::filesystem::remove_all(pasta_, ec);
    }
    bool Pronto() const { return pronto_; }
    pid_t Pid() const { return processo_ ? processo_->Pid() : -1; }
    // Stops the server (SIGTERM, a clean shutdown) and starts it again on the same data and
    // port; answers whether it accepts logins again.
    bool Reiniciar() {
        processo_->Parar();
        processo_ = std::make_unique<Processo>("/usr/sbin/mariadbd", argumentos_);
        const std::string ping = "mariadb --no-defaults -uroot --socket=" + (pasta_ / "mysqld.sock").string() + " -e 'select 1' > /dev/null 2>&1";
        for (int i = 0; i < 300; ++i) {
            if (std::system(ping.c_str()) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    unsigned short Porta() const { return porta_; }
    std::string Conexao(const std::string& banco) const {
        return "host=127.0.0.1 port=" + std::to_string(porta_) + " user=orvalis password=teste123 dbname=" + banco;
    }

private:
    unsigned short porta_;
    std::filesystem::path pasta_;
    std::unique_ptr<Processo> processo_;
    std::vector<std::string> argumentos_;
    bool pronto_ = false;
};

}  // namespace orvalis::teste

#pragma once
// A private Firebird 3 server for tests: Debian's /usr/sbin/firebird (package firebird3.0-server)
// run from a folder in /tmp with a configuration of its own (a free port, 127.0.0.1 only), its
// own security database with a SYSDBA password of its own, and its own lock and temporary
// folders. The system's Firebird service and its files are never used nor touched. Stopped, and
// its folder removed, when destroyed.
#include "support/processo.hpp"
#include "support/rede_local.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

namespace orvalis::teste {

class ServidorFirebird {
public:
    static constexpr const char* kPrograma = "/usr/sbin/firebird";
    static constexpr const char* kUsuario = "SYSDBA";

    ServidorFirebird() : porta_(PortaLivre()) {
        std::random_device rd;
        senha_ = "fb" + std::to_string(rd() % 1000000) + "x";
        pasta_ = std::filesystem::temp_directory_path() / ("orvalis-fbservidor-" + std::to_string(rd()) + std::to_string(rd()));
        if (::access(kPrograma, X_OK) != 0) {
            erro_ = std::string(kPrograma) + " não encontrado: instale o pacote firebird3.0-server (scripts/packages.txt)";
            return;
        }
        for (const char* p : {"lock", "tmp", "dados"}) std::filesystem::create_directories(pasta_ / p);
        const std::string seguranca = (pasta_ / "security3.fdb").string();
        // Only this folder's files may be opened as databases.
        std::ofstream(pasta_ / "firebird.conf") << "RemoteServicePort = " << porta_ << "\n"
                                                << "RemoteBindAddress = 127.0.0.1\n"
                                                << "SecurityDatabase = " << seguranca << "\n"
                                                << "DatabaseAccess = Restrict " << pasta_.string() << "\n"
                                                << "ServerMode = Super\n"
                                                << "AuthServer = Srp\n"
                                                << "UserManager = Srp\n";
        // The security database, made by the embedded engine under this configuration: SYSDBA
        // gets this server's password (the Srp plugin makes its table on the first user).
        std::ofstream(pasta_ / "seguranca.sql") << "create database '" << seguranca << "';\n"
                                                << "create or alter user SYSDBA password '" << senha_ << "' using plugin Srp;\n"
                                                << "commit;\n";
        const std::string criar = Ambiente() + " isql-fb -q -user SYSDBA -i " + (pasta_ / "seguranca.sql").string() + " > " +
                                  (pasta_ / "seguranca.log").string() + " 2>&1";
        if (std::system(criar.c_str()) != 0) {
            erro_ = "base de segurança não criada: " + Ler("seguranca.log");
            return;
        }
        // env replaces itself with the server: the child's pid is the server's
        std::vector<std::string> args;
        for (const auto& [nome, valor] : Variaveis()) args.push_back(nome + "=" + valor);
        args.push_back(kPrograma);
        processo_ = std::make_unique<Processo>("/usr/bin/env", args);
        for (int i = 0; i < 300; ++i) {
            if (!processo_->Vivo()) {
                erro_ = "o servidor Firebird terminou ao iniciar (veja /var/log/firebird)";
                return;
            }
            if (Aceita()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        erro_ = "o servidor Firebird não abriu a porta " + std::to_string(porta_) + " (veja /var/log/firebird)";
    }
    ~ServidorFirebird() {
        if (processo_) {
            // a clean stop when it comes quickly; the databases are thrown away anyway
            if (processo_->Vivo()) ::kill(processo_->Pid(), SIGTERM);
            processo_->Esperar(std::chrono::seconds(3));
        }
        std::error_code ec;
        std::filesystem::remove_all(pasta_, ec);
    }
    ServidorFirebird(const ServidorFirebird&) = delete;
    ServidorFirebird& operator=(const ServidorFirebird&) = delete;

    bool Pronto() const { return erro_.empty(); }
    const std::string& Erro() const { return erro_; }
    unsigned short Porta() const { return porta_; }
    const std::string& Senha() const { return senha_; }
    pid_t Pid() const { return processo_ ? processo_->Pid() : -1; }
    // A file of the server's data folder, and the name a client gives it ("127.0.0.1/port:/path").
    std::string Arquivo(const std::string& nome) const { return (pasta_ / "dados" / nome).string(); }
    std::string Endereco(const std::string& nome) const {
        return "127.0.0.1/" + std::to_string(porta_) + ":" + Arquivo(nome);
    }

private:
    std::vector<std::pair<std::string, std::string>> Variaveis() const {
        return {{"FIREBIRD", pasta_.string()},
                {"FIREBIRD_LOCK", (pasta_ / "lock").string()},
                {"FIREBIRD_TMP", (pasta_ / "tmp").string()},
                {"ISC_USER", ""},
                {"ISC_PASSWORD", ""}};
    }
    std::string Ambiente() const {
        std::string r = "env";
        for (const auto& [nome, valor] : Variaveis()) r += " '" + nome + "=" + valor + "'";
        return r;
    }
    bool Aceita() const {
        int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = EnderecoLoopback(porta_);
        bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        return ok;
    }
    std::string Ler(const std::string& nome) const {
        std::ifstream f(pasta_ / nome);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }

    unsigned short porta_;
    std::string senha_;
    std::filesystem::path pasta_;
    std::unique_ptr<Processo> processo_;
    std::string erro_;
};

}  // namespace orvalis::teste

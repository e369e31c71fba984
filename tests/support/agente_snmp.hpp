#pragma once
// net-snmp's agent, started on 127.0.0.1 at a free UDP port with a private configuration that
// serves a table under 1.3.6.1.4.1.5875.800.3 (community "public", v3 user "trawl" with SHA
// and AES), and stopped at the end.
#include "support/processo.hpp"
#include "support/rede_local.hpp"

#include <arpa/inet.h>
#include <algorithm>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace orvalis::teste {

inline unsigned short PortaUdpLivre() { return PortaLivre(SOCK_DGRAM); }

class AgenteSnmp {
public:
    static constexpr const char* kTabela = "1.3.6.1.4.1.5875.800.3";

    // `linhas` ONUs: column 1 their names, column 2 integers, and one empty string in column 3.
    explicit AgenteSnmp(int linhas) : AgenteSnmp(TabelaSimples(linhas)) {}

    // An agent serving the given snmpd "override" lines (OID TYPE VALUE, one per line) on
    // `endereco` (any 127.x.y.z) at `porta` (0 = a free one).
    explicit AgenteSnmp(const std::string& variaveis, const std::string& endereco = "127.0.0.1", unsigned short porta = 0)
        : AgenteSnmp(variaveis, std::vector<std::string>{endereco}, porta) {}

    // One agent process answering alike on each of `enderecos` (devices that serve the same
    // table, each at its own address), all at the same port.
    AgenteSnmp(const std::string& variaveis, const std::vector<std::string>& enderecos, unsigned short porta)
        : porta_(porta ? porta : PortaUdpLivre()) {
        std::random_device rd;
        pasta_ = std::filesystem::temp_directory_path() / ("orvalis-snmpd-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(pasta_ / "estado");
        std::ofstream c(pasta_ / "snmpd.conf");
        c << "rocommunity public 127.0.0.0/8 -V tabela\n"
          << "view tabela included ." << kTabela << "\n"
          << "createUser trawl SHA authpass123 AES privpass123\n"
          << "rouser trawl priv -V tabela\n";
        // snmpd keeps its registrations in a list searched from the start: registering them from
        // the last OID down makes each insertion immediate (thousands of variables load in seconds,
        // not minutes).
        std::vector<std::pair<std::vector<unsigned long>, std::string>> linhas;
        std::istringstream v(variaveis);
        for (std::string l; std::getline(v, l);) {
            if (l.empty()) continue;
            std::vector<unsigned long> oid;
            std::istringstream partes(l.substr(0, l.find(' ')));
            for (std::string n; std::getline(partes, n, '.');)
                if (!n.empty()) oid.push_back(std::stoul(n));
            linhas.emplace_back(std::move(oid), std::move(l));
        }
        std::sort(linhas.begin(), linhas.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [oid, l] : linhas) c << "override " << l << "\n";
        c.close();
        ::setenv("MIBS", "", 1);
        ::setenv("SNMP_PERSISTENT_DIR", (pasta_ / "estado").c_str(), 1);
        std::string log = (pasta_ / "snmpd.log").string();
        std::string escuta;
        for (const std::string& e : enderecos) escuta += (escuta.empty() ? "udp:" : ",udp:") + e + ":" + std::to_string(porta_);
        processo_ = std::make_unique<Processo>(
            "/usr/sbin/snmpd", std::vector<std::string>{"-f", "-Lf", log, "-C", "-c", (pasta_ / "snmpd.conf").string(), escuta});
        for (int i = 0; i < 1500; ++i) {  // ready once it has logged its version line
            std::ifstream f(log);
            std::string t((std::istreambuf_iterator<char>(f)), {});
            if (t.find("NET-SNMP version") != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~AgenteSnmp() {
        processo_.reset();
        std::error_code ec;
        std::filesystem::remove_all(pasta_, ec);
    }
    unsigned short Porta() const { return porta_; }
    pid_t Pid() const { return processo_->Pid(); }
    bool Vivo() { return processo_->Vivo(); }

    static std::string TabelaSimples(int linhas) {
        std::ostringstream c;
        for (int i = 1; i <= linhas; ++i) {
            c << "." << kTabela << ".1.1." << i << " octet_str \"ONU-" << i << "\"\n";
            c << "." << kTabela << ".1.2." << i << " integer " << i * 10 << "\n";
        }
        c << "." << kTabela << ".1.3.1 octet_str \"\"\n";
        return c.str();
    }

private:
    unsigned short porta_;
    std::filesystem::path pasta_;
    std::unique_ptr<Processo> processo_;
};

}  // namespace orvalis::teste

#pragma once
// A simulated provider network on 127.0.0.0/8, for tests that need more than one device and for
// long runs: telnet OLTs of several firmware families, each on its own address where net-snmp's
// agent also serves its ONU table (one shared SNMP port), a TL1 management system, RouterOS
// routers, a UNM2000 management database on MariaDB, and the real `servidor` and `coletor`
// running as processes from an installation root whose database lists all of it. Every device
// can be told at run time to answer normally, slowly, late (after the client stopped waiting),
// never (accept and stay silent) or to close mid-reply.
#include "common/banco.hpp"
#include "rede/retransmissor.hpp"
#include "sim/cli_sim.hpp"
#include "sim/routeros_sim.hpp"
#include "sim/tl1_sim.hpp"
#include "support/agente_snmp.hpp"
#include "support/firebird_servidor.hpp"
#include "support/mariadb.hpp"
#include "support/processo.hpp"
#include "support/raiz_temporaria.hpp"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvalis::rede {

// How big the network is.
struct Escala {
    int olts = 4;
    int onusPorOlt = 64;      // ONUs in each OLT's SNMP table
    int roteadores = 2;
    int onusUnm = 1000;       // ONUs in the UNM2000 database, spread over the OLTs
    int operadores = 3;       // users who are not administrators, each with grants
    int oltsEmParalelo = 2;   // the collector's setting
    // The system database on a private Firebird server instead of the embedded file: for runs
    // that kill a service, since a process killed inside the embedded engine can leave the lock
    // table it shares with the other programs on the file locked for good.
    bool sistemaEmServidorFirebird = false;
};

// The built programs the installation root receives.
struct Programas {
    std::filesystem::path servidor, coletor, trawlix;
};

enum class Comportamento { Normal, Lento, Tarde, Mudo, FechaNoMeio };

// An ONU the OLT's command line knows, with the values it answers for it.
struct OnuCli {
    int slot, pon, onu;
    std::string serial, sinal;  // sinal: the OLT's received level, as the OLT prints it
    int rtt;
};

struct OltRede {
    int id = 0;              // olts.ID
    int idNe = 0;            // its object id in the UNM2000 database
    std::string nome, ip;
    const char* firmware = "";
    std::unique_ptr<sim::SimuladorCLI> cli;
    std::unique_ptr<Retransmissor> telnet;
    std::unique_ptr<teste::AgenteSnmp> snmp;
    int geracaoSnmp = 0;     // which generation of ONU values its agent serves
    std::vector<OnuCli> onusCli;
};

struct RoteadorRede {
    int id = 0;  // mikrotiks.ID
    std::string nome, ip;
    std::unique_ptr<sim::SimuladorRouterOS> ros;
    std::unique_ptr<Retransmissor> api;
};

struct Operador {
    int id = 0;
    std::string login, senha;
};

class RedeProvedor {
public:
    // Starts every device, the management database and an installation root with its database
    // filled; the services are started apart (IniciarServidor, IniciarColetor).
    RedeProvedor(Escala escala, Programas programas);
    ~RedeProvedor();
    RedeProvedor(const RedeProvedor&) = delete;
    RedeProvedor& operator=(const RedeProvedor&) = delete;

    const Escala& Tamanho() const { return escala_; }

    // --- the services, as processes ---
    void IniciarServidor();
    // Stops it with the signal and answers its exit code (-1 when killed or hung).
    int PararServidor(int sinal = SIGTERM);
    pid_t PidServidor() const;
    unsigned short PortaHttp() const { return portaHttp_; }
    void IniciarColetor();
    int PararColetor(int sinal = SIGTERM);
    pid_t PidColetor() const;
    // A second collector on the same database; answers its exit code when it ends within the
    // limit, or nothing while it still runs (it is then stopped).
    std::optional<int> SegundoColetor(std::chrono::milliseconds limite);

    // --- the devices ---
    // The OLTs, by position; a reference stays valid while OLTs are added (NovaOlt).
    OltRede& Olt(size_t i) { return *olts_.at(i); }
    size_t NumeroOlts() const { return olts_.size(); }
    std::vector<RoteadorRede>& Roteadores() { return roteadores_; }
    sim::SimuladorTL1& Tl1() { return *tl1_; }
    void DefinirOlt(size_t i, Comportamento c);
    void DefinirTl1(Comportamento c);
    void DefinirRoteador(size_t j, Comportamento c);
    // The OLT's agent is restarted serving the next generation of its ONU values (each row's
    // software version carries the generation): a changed network the collector must follow.
    void NovaGeracaoSnmp(size_t i);

    // --- the management database (UNM2000 on MariaDB) ---
    void SilenciarBancoGestao(bool silencio);  // paused: connections are accepted, nothing answers
    void ReiniciarBancoGestao();
    int IdServidorGestao() const { return 1; }
    // A connection string to one of its databases (integratecfgdb, alarmdb), to change its rows.
    std::string ConexaoBancoGestao(const std::string& banco) const;
    // The UNM2000 ONUs of the OLT with that object id.
    int OnusUnmDaOlt(int idNe) const;

    // --- the installation and its database ---
    const std::filesystem::path& Raiz() const { return raiz_.Raiz(); }
    PoolBanco& Banco() { return *banco_; }
    // The system database shut down by the engine, as an operator's gfix does (every attachment,
    // the services' too, is broken and new ones are refused), or brought back online. This side's
    // own connections are closed first, so none is left broken; its next lease opens a new one.
    void DesligarBancoSistema(bool desligado);
    std::string LogServidor() const { return raiz_.LerArquivo("logs/servidor.log"); }
    std::string LogColetor() const { return raiz_.LerArquivo("logs/coletor.log"); }
    // Copies the services' logs into the folder (for the report of a run; the root goes away).
    void GuardarLogs(const std::filesystem::path& pasta) const;
    const std::vector<Operador>& Operadores() const { return operadores_; }
    std::string SenhaAdmin() const { return "admin-" + segredoBase_; }
    // Every secret the network's database stores (device and database passwords, users'
    // passwords), in clear: none may ever reach a log.
    std::vector<std::string> Segredos() const;
    // One more OLT on the next free address, its devices started but nothing in the database:
    // for the scenario to add through the interface. Answers its position.
    size_t NovaOlt();
    unsigned short PortaTelnet() const { return portaTelnet_; }

private:
    void PrepararBancoGestao();
    void PrepararSistema();
    std::unique_ptr<OltRede> CriarOlt(int i);
    std::unique_ptr<teste::AgenteSnmp> AgenteDaOlt(const OltRede& o) const;
    void EscreverParametros();

    Escala escala_;
    Programas programas_;
    std::string segredoBase_;
    teste::RaizTemporaria& raiz_;
    std::filesystem::path binServidor_, binColetor_;
    unsigned short portaHttp_, portaTelnet_, portaSnmp_;
    std::vector<std::unique_ptr<OltRede>> olts_;  // room reserved: NovaOlt never moves it
    std::vector<RoteadorRede> roteadores_;
    std::unique_ptr<sim::SimuladorTL1> tl1_;
    std::unique_ptr<Retransmissor> tl1Rede_;
    std::unique_ptr<teste::ServidorMariaDB> mariadb_;
    std::vector<int> onusUnmPorOlt_;
    std::vector<Operador> operadores_;
    std::unique_ptr<teste::ServidorFirebird> firebird_;  // with sistemaEmServidorFirebird
    std::string caminhoBanco_;                            // [banco] caminho of the services
    std::unique_ptr<PoolBanco> banco_;
    std::unique_ptr<teste::Processo> servidor_, coletor_;
    mutable std::mutex mutex_;
};

}  // namespace orvalis::rede

#pragma once
// An OLT command line over telnet on 127.0.0.1 for tests: real option negotiation (echo ends
// when the client answers DONT ECHO, as the telnet rules say), the login
// dialogue, a host-name prompt, the directory tree, the firmware families, unknown and failed
// commands, silence and dropped lines on demand, output cut in segments, and a record of every
// line received.
#include "sim/cli_sim_olt.hpp"
#include "sim/cli_sim_servicos.hpp"
#include "sim/cli_sim_voz.hpp"
#include "sim/servidor_teste.hpp"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvalis::sim {

class SimuladorCLI : public ServidorTeste {
public:
    SimuladorCLI() { Iniciar(); }
    ~SimuladorCLI() override { Parar(); }

    std::string usuario = "admin", senha = "adminpw", enable = "enablepw", hostname = "OLT-LAB";
    std::string firmware = "VR3.2";        // "VR3.0", "VR3.2", "V104R000" or "" (none)
    std::string pedidoLogin = "Login: ";   // the first prompt
    // Every password is answered with a new login prompt, the line kept open: an OLT that keeps
    // refusing without ever closing.
    std::atomic<bool> loginSemFim{false};
    // What the OLT holds and prints (cards, ONUs, VLANs, ...), per firmware family.
    OLTSimulada olt;
    // The WAN connections and port VLAN services of its ONUs.
    ServicosOnuSim servicos;
    VozOLT voz;  // its voice configuration and commands
    // Output of a command, by its text, in place of what the OLT would print; "% Unknown
    // command." for commands neither knows.
    std::map<std::string, std::string> respostas;
    std::string comandoMudo;               // this command gets no answer
    std::string comandoQueDerruba;         // this command makes the OLT drop the line
    std::string comandoLento;              // commands starting with this text are answered
    std::atomic<int> atrasoMs{0};          // after this many milliseconds
    std::atomic<int> pedacos{1};           // output sent in this many segments
    // Every command typed at the prompt (not the login dialogue) is answered after this many
    // milliseconds: a busy OLT, or one whose answer comes after the client stopped waiting.
    std::atomic<int> atrasoComandosMs{0};

    std::vector<std::string> Linhas();       // every line received (CR ended), as text
    std::vector<std::string> Negociacao();   // the client's answers to the negotiation, e.g. "WONT 24"

private:
    void Atender(int fd) override;
    std::mutex mutex_;
    std::vector<std::string> linhas_, negociacao_;
};

}  // namespace orvalis::sim

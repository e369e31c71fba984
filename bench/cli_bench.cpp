// 1,000 commands in one directory through TCLI::ExecutaComando against the telnet OLT simulator,
// against a bare telnet round trip of the same command to the same simulator, in this run.
#include "drivers/cli/cli.hpp"
#include "drivers/comum/socket_tcp.hpp"
#include "sim/cli_sim.hpp"

#include <chrono>
#include <cstdio>
#include <thread>

using namespace orvalis;
using Relogio = std::chrono::steady_clock;

int main() {
    constexpr int kComandos = 1000;
    sim::SimuladorCLI sim;
    sim.respostas["show onu"] = "ONU 1 online\r\nONU 2 offline\r\n";

    // bare: log in by hand, then send and read to the prompt
    SocketTcp bruto;
    std::string erro, lixo;
    bruto.Conectar({"127.0.0.1", sim.Porta(), 2000}, erro);
    for (const char* l : {"admin\r", "adminpw\r", "ENABLE\r", "enablepw\r"}) {
        bruto.Enviar(l);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    while (bruto.Receber(lixo, 100) == Transporte::Leitura::Ok) {
    }
    auto t0 = Relogio::now();
    for (int i = 0; i < kComandos; ++i) {
        bruto.Enviar("show onu\r");
        std::string r;
        while (r.find("OLT-LAB# ") == std::string::npos) bruto.Receber(r, 2000);
    }
    double tBruto = std::chrono::duration<double>(Relogio::now() - t0).count();

    cli::TCLI s;
    s.DadosConexao = {"127.0.0.1", sim.Porta(), "admin", "adminpw", "enablepw"};
    s.TestaConexao(erro);
    s.ExecutaComando("onu", "show onu", 2000);  // the navigation, once
    t0 = Relogio::now();
    int ok = 0;
    for (int i = 0; i < kComandos; ++i) ok += s.ExecutaComando("onu", "show onu", 2000);
    double tDriver = std::chrono::duration<double>(Relogio::now() - t0).count();

    std::printf("OLT command line, %d commands in one directory (%d succeeded through the driver)\n", kComandos, ok);
    std::printf("  bare telnet round trip   %7.1f us per command\n", tBruto / kComandos * 1e6);
    std::printf("  TCLI::ExecutaComando     %7.1f us per command   ratio %.2f\n", tDriver / kComandos * 1e6, tDriver / tBruto);
}

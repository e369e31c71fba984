// 32 clients calling CliOnuDistancia against an OLT command line that answers the distance after
// 200 ms, each call its own telnet session, while a 33rd client calls TesteSimples in a loop:
// TesteSimples p99 latency without and with the device load, and device calls per second against
// the ideal 32 / 0.2 s.
#include "carga_servidor.hpp"
#include "sim/cli_sim.hpp"

using namespace orvalis;

int main() {
    sim::SimuladorCLI olt;
    olt.comandoLento = "show rtt_value";
    olt.atrasoMs = 200;

    bancada::Bancada b;
    b.Preparar();
    b.Sql("insert into olts (ID, NOME, ANM2K_OLT_IP2, TELNET_PORTA, TELNET_LOGIN, TELNET_SENHA, TELNET_SENHA_EN) values "
          "(5, 'OLT', '127.0.0.1', :p, 'admin', :s, :e)",
          {int(olt.Porta()), CifrarSenha("adminpw"), CifrarSenha("enablepw")});
    b.Sql("insert into usuarios_olts (ID, ID_USUARIO, ID_OLT) values (7, 1, 5)");
    const std::string corpo = "[\"" + b.admin + "\",7,1,2,1]", esperado = "{\"result\":[\"\",1432]}";
    // One call alone: a whole telnet session (login, privileged mode, firmware question, directory
    // changes with the driver's pauses) around the 200 ms answer; the floor no load can beat.
    double sozinha = 0;
    for (int i = 0; i < 3; ++i) {
        teste::ConexaoHttp c(b.porta);
        auto t0 = bancada::Relogio::now();
        c.Pedir("POST", "/datasnap/rest/TMetodosFH/CliOnuDistancia", corpo);
        sozinha += std::chrono::duration<double>(bancada::Relogio::now() - t0).count() / 3;
    }
    const double porSegundo = bancada::MedirCarga(b, "CliOnuDistancia", corpo, esperado, 200);
    std::printf("One call alone takes %.0f ms: with 32 clients at most %.1f per second (ratio %.2f)\n", sozinha * 1000, 32 / sozinha,
                porSegundo / (32 / sozinha));
    b.Encerrar();
}

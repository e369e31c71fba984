// Commands per second through TTL1::ExecutaComando against the simulator, against a bare socket
// round trip of the same command to the same simulator, both measured here. Then the time of a
// call whose reply is followed by a blank line and a prompt (";\r\n\r\n<") against a plain
// reply in the same run: framing that missed such replies would show as a ratio far above 1.
#include "drivers/comum/socket_tcp.hpp"
#include "drivers/tl1/tl1.hpp"
#include "sim/tl1_sim.hpp"

#include <chrono>
#include <cstdio>

using namespace orvalis;
using Relogio = std::chrono::steady_clock;

int main() {
    constexpr int kComandos = 5000;
    sim::SimuladorTL1 sim;
    const std::string comando = "SHAKEHAND:::CTAG::;";

    SocketTcp bruto;
    std::string erro;
    bruto.Conectar({"127.0.0.1", sim.Porta(), 2000}, erro);
    auto t0 = Relogio::now();
    for (int i = 0; i < kComandos; ++i) {
        bruto.Enviar(comando);
        std::string r;
        while (r.size() < 4 || r.compare(r.size() - 4, 4, "\n;\r\n") != 0) bruto.Receber(r, 2000);
    }
    double tBruto = std::chrono::duration<double>(Relogio::now() - t0).count();

    tl1::TTL1 s;
    s.DadosConexao = {"127.0.0.1", sim.Porta(), "tl1", "pw", "127.0.0.41"};
    s.TestaConexao(erro);
    t0 = Relogio::now();
    int ok = 0;
    for (int i = 0; i < kComandos; ++i) ok += s.ExecutaComando(comando, "", 5000, 1);
    double tDriver = std::chrono::duration<double>(Relogio::now() - t0).count();

    std::printf("TL1 commands, %d each (%d completed through the driver)\n", kComandos, ok);
    std::printf("  bare socket round trip   %8.0f commands/s   %7.1f us each\n", kComandos / tBruto, tBruto / kComandos * 1e6);
    std::printf("  TTL1::ExecutaComando     %8.0f commands/s   %7.1f us each\n", kComandos / tDriver, tDriver / kComandos * 1e6);
    std::printf("  added by the driver      %7.1f us per command   ratio %.2f\n", (tDriver - tBruto) / kComandos * 1e6, tDriver / tBruto);

    // replies with something after their ";" line: the same cost as a plain reply
    constexpr int kChamadas = 500;
    auto medir = [&](const char* nome, const std::string& apos) {
        sim.aposResposta = apos;
        tl1::TTL1 t;
        t.DadosConexao = {"127.0.0.1", sim.Porta(), "tl1", "pw", "127.0.0.41"};
        t.TestaConexao(erro);
        auto inicio = Relogio::now();
        int certos = 0;
        for (int i = 0; i < kChamadas; ++i) certos += t.ExecutaComando(comando, "", 5000, 1);
        double s = std::chrono::duration<double>(Relogio::now() - inicio).count();
        std::printf("  %-28s %8.1f us per call (%d of %d completed)\n", nome, s / kChamadas * 1e6, certos, kChamadas);
        return s;
    };
    std::printf("TL1 replies followed by blank lines or a prompt, %d calls each\n", kChamadas);
    double normal = medir("plain \";\\r\\n\"", "");
    double branco = medir("\";\\r\\n\\r\\n\"", "\r\n");
    double prompt = medir("\";\\r\\n\\r\\n<\"", "\r\n\r\n<");
    std::printf("  ratio blank line / plain %.2f   blank line and prompt / plain %.2f\n", branco / normal, prompt / normal);
}

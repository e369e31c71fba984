// RouterOS API decoding speed from a recorded stream (against receiving the same bytes without
// decoding), and ListaClientesConectados of 10,000 PPPoE sessions against the simulator, split
// between the wire (the three queries) and building the table.
#include "drivers/routeros/mikrotik_api.hpp"
#include "sim/routeros_sim.hpp"
#include "support/rede_local.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace orvalis;
using namespace orvalis::routeros;
using Relogio = std::chrono::steady_clock;

namespace {

double Segundos(Relogio::time_point a) { return std::chrono::duration<double>(Relogio::now() - a).count(); }

// A server that answers the first request on each connection with the recorded bytes.
struct Gravacao {
    int fd;
    unsigned short porta;
    std::string bytes;
    std::thread t;
    explicit Gravacao(std::string b) : bytes(std::move(b)) {
        fd = teste::AbrirLoopback(porta);
        t = std::thread([this] {
            for (int i = 0; i < 2; ++i) {
                int c = ::accept(fd, nullptr, nullptr);
                char buf[256];
                ::recv(c, buf, sizeof buf, 0);
                ::send(c, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                ::shutdown(c, SHUT_WR);
                while (::recv(c, buf, sizeof buf, 0) > 0) {
                }
                ::close(c);
            }
        });
    }
    ~Gravacao() {
        t.join();
        ::close(fd);
    }
};

}  // namespace

int main() {
    constexpr int kSentencas = 200000;
    std::string gravado;
    auto palavra = [](const std::string& p) { return CodificarTamanho(uint32_t(p.size())) + p; };
    for (int i = 0; i < kSentencas; ++i)
        gravado += palavra("!re") + palavra("=.id=*" + std::to_string(i)) + palavra("=name=cliente" + std::to_string(i)) +
                   palavra("=address=100.64." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256)) +
                   palavra("=uptime=1d2h3m4s") + palavra(".tag=0001") + palavra("");
    gravado += palavra("!done") + palavra(".tag=0001") + palavra("");

    Gravacao servidor(gravado);
    // reference: the same bytes received without decoding
    SocketTcp bruto;
    std::string erro;
    bruto.Conectar("127.0.0.1", std::to_string(servidor.porta), 5000, erro);
    bruto.Enviar("x");
    auto t0 = Relogio::now();
    std::string tudo;
    while (bruto.LerDisponivel(tudo, 5000) == SocketTcp::Leitura::Ok) {
    }
    double tBruto = Segundos(t0);
    bruto.Fechar();

    // The recorded server does not log in: a client's first request ("/login", tag 0001) gets
    // the recorded stream as its reply, which the client reads and decodes whole before it
    // refuses the unexpected "!re" rows. That is the decoding measured here.
    TRosApiClient decodificador;
    decodificador.Timeout = 5000;
    t0 = Relogio::now();
    try {
        decodificador.Connect("127.0.0.1", "x", "y", std::to_string(servidor.porta));
    } catch (const std::exception&) {
    }
    double tDecodificar = Segundos(t0);
    std::printf("RouterOS API decoding, %d sentences (%.1f MB recorded)\n", kSentencas, gravado.size() / 1e6);
    std::printf("  receive only (reference)  %8.3f s  %10.0f sentences/s\n", tBruto, kSentencas / tBruto);
    std::printf("  receive and decode        %8.3f s  %10.0f sentences/s   ratio %.2f\n", tDecodificar, kSentencas / tDecodificar,
                tDecodificar / tBruto);

    // ListaClientesConectados of 10,000 PPPoE sessions
    sim::SimuladorRouterOS sim;
    std::vector<sim::SimuladorRouterOS::Linha> ativos, enderecos, interfaces;
    for (int i = 0; i < 10000; ++i) {
        std::string ip = "100.64." + std::to_string(i / 256) + "." + std::to_string(i % 256), nome = "cliente" + std::to_string(i);
        ativos.push_back({{"name", nome}, {"address", ip}, {"uptime", "1d2h3m4s"}, {"caller-id", "AA:BB:CC:00:00:01"}, {"session-id", "0x1"}});
        enderecos.push_back({{"interface", "<pppoe-" + nome + ">"}, {"network", ip}, {"dynamic", "true"}});
        interfaces.push_back({{"name", "<pppoe-" + nome + ">"}, {"type", "pppoe-in"}, {"rx-byte", "123456"}, {"tx-byte", "9876543"}});
    }
    sim.Tabela("/ppp/active", ativos);
    sim.Tabela("/ip/address", enderecos);
    sim.Tabela("/interface", interfaces);
    TMikrotikAPI mk;
    mk.DadosConexao = {"127.0.0.1", sim.Porta(), "admin", "s3nha", "RB", ""};
    mk.Conectar();
    t0 = Relogio::now();
    mk.API->Query({"/ppp/active/print"}, true);
    mk.API->Query({"/interface/print", "=.proplist=name,rx-byte,tx-byte", "?type=pppoe-in"}, true);
    mk.API->Query({"/ip/address/print", "=.proplist=interface,network", "?dynamic=true"}, true);
    double tFio = Segundos(t0);
    Tabela t;
    std::string e;
    t0 = Relogio::now();
    mk.ListaClientesConectados(true, false, 1, "RB", t, e);
    double tTotal = Segundos(t0);
    std::printf("ListaClientesConectados, %zu PPPoE sessions\n", t.Linhas());
    std::printf("  total            %8.3f s\n", tTotal);
    std::printf("  wire (3 queries) %8.3f s\n", tFio);
    std::printf("  table building   %8.3f s  (total minus wire)\n", tTotal - tFio);
}

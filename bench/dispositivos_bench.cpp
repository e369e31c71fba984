// 32 clients calling TL1OnuLigada against a management system that answers after 200 ms, while
// a 33rd client calls TesteSimples in a loop: TesteSimples p99 latency without and with the
// device load, and device calls per second against the ideal 32 / 0.2 s.
#include "sim/tl1_sim.hpp"
#include "support/servidor_vivo.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

using namespace orvalis;
using Relogio = std::chrono::steady_clock;

namespace {

class Bancada : public teste::ServidorVivo {
public:
    void TestBody() override {}
    void Preparar() { SetUp(); }
    void Encerrar() { TearDown(); }
    using teste::ServidorVivo::admin;
    using teste::ServidorVivo::porta;
    using teste::ServidorVivo::Sql;
};

double P99(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(v.size() * 0.99))];
}

std::vector<double> MedirTesteSimples(unsigned short porta, std::chrono::seconds duracao) {
    std::vector<double> ms;
    teste::ConexaoHttp c(porta);
    auto fim = Relogio::now() + duracao;
    while (Relogio::now() < fim) {
        auto t0 = Relogio::now();
        c.Pedir("GET", "/datasnap/rest/TMetodosFH/TesteSimples");
        ms.push_back(std::chrono::duration<double, std::milli>(Relogio::now() - t0).count());
    }
    return ms;
}

}  // namespace

int main() {
    sim::SimuladorTL1 tl1;
    tl1.verboLento = "LST-ONUSTATE";
    tl1.atrasoMs = 200;
    tl1.respostas["LST-ONUSTATE"] = sim::SimuladorTL1::Completo(sim::SimuladorTL1::Tabela({"ONUID", "OperState"}, {{"S", "UP"}}));

    Bancada b;
    b.Preparar();
    b.Sql("insert into servidores_anm2k (ID, NOME, HOST, TL1_PORTA, TL1_LOGIN, TL1_SENHA) values (1, 'NMS', '127.0.0.1', :p, 'tl1', :s)",
          {int(tl1.Porta()), CifrarSenha("pw")});
    b.Sql("insert into olts (ID, NOME, ID_SERVIDOR, ANM2K_OLT_IP2) values (5, 'OLT', 1, '10.0.0.1')");
    b.Sql("insert into usuarios_olts (ID, ID_USUARIO, ID_OLT) values (7, 1, 5)");

    auto semCarga = MedirTesteSimples(b.porta, std::chrono::seconds(3));

    std::atomic<bool> parar{false};
    std::atomic<int> chamadas{0}, falhas{0};
    std::vector<std::thread> clientes;
    const std::string corpo = "[\"" + b.admin + "\",7,1,1,\"S\"]";
    for (int i = 0; i < 32; ++i)
        clientes.emplace_back([&] {
            while (!parar) {
                teste::ConexaoHttp c(b.porta);
                auto r = c.Pedir("POST", "/datasnap/rest/TMetodosFH/TL1OnuLigada", corpo);
                if (r.corpo == "{\"result\":[\"\",true]}") ++chamadas;
                else ++falhas;
            }
        });
    std::this_thread::sleep_for(std::chrono::seconds(1));  // let the load settle
    int antes = chamadas;
    auto t0 = Relogio::now();
    auto comCarga = MedirTesteSimples(b.porta, std::chrono::seconds(6));
    double segundos = std::chrono::duration<double>(Relogio::now() - t0).count();
    int feitas = chamadas - antes;
    parar = true;
    for (auto& c : clientes) c.join();
    b.Encerrar();

    std::printf("TesteSimples latency while 32 clients wait on a 200 ms device\n");
    std::printf("  without device load  p99 %7.2f ms  (%zu calls)\n", P99(semCarga), semCarga.size());
    std::printf("  with device load     p99 %7.2f ms  (%zu calls)   ratio %.2f\n", P99(comCarga), comCarga.size(),
                P99(comCarga) / std::max(0.001, P99(semCarga)));
    std::printf("Device calls: %.1f per second against the ideal %.1f (ratio %.2f), %d failed\n", feitas / segundos, 32 / 0.2,
                feitas / segundos / 160.0, falhas.load());
}

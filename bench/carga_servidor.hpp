#pragma once
// What the server benchmarks share: a live server with its database, TesteSimples latency
// sampling, and 32 clients calling one device-backed method in a loop while the latency is sampled.
#include "support/servidor_vivo.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace orvalis::bancada {

using Relogio = std::chrono::steady_clock;

class Bancada : public teste::ServidorVivo {
public:
    void TestBody() override {}
    // the load below is 32 clients of one user, all calling devices at once
    std::string ParametrosExtras() const override { return "max_dispositivo_por_usuario=64\n"; }
    void Preparar() { SetUp(); }
    void Encerrar() { TearDown(); }
    using teste::ServidorVivo::admin;
    using teste::ServidorVivo::banco;
    using teste::ServidorVivo::porta;
    using teste::ServidorVivo::Sql;
};

inline double P99(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(v.size() * 0.99))];
}

inline std::vector<double> MedirTesteSimples(unsigned short porta, std::chrono::seconds duracao) {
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

// 32 clients call `metodo` with `corpo` (a success answers exactly `esperado`) against a device that
// answers after `atrasoMs`; prints TesteSimples p99 without and with that load and the device calls
// per second against the ideal 32 / delay. Answers the device calls per second.
inline double MedirCarga(Bancada& b, const std::string& metodo, const std::string& corpo, const std::string& esperado, int atrasoMs) {
    auto semCarga = MedirTesteSimples(b.porta, std::chrono::seconds(3));
    std::atomic<bool> parar{false};
    std::atomic<int> chamadas{0}, falhas{0};
    std::vector<std::thread> clientes;
    for (int i = 0; i < 32; ++i)
        clientes.emplace_back([&] {
            while (!parar) {
                teste::ConexaoHttp c(b.porta);
                auto r = c.Pedir("POST", "/datasnap/rest/TMetodosFH/" + metodo, corpo);
                if (r.corpo == esperado) ++chamadas;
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

    const double ideal = 32 / (atrasoMs / 1000.0);
    std::printf("TesteSimples latency while 32 clients call %s on a %d ms device\n", metodo.c_str(), atrasoMs);
    std::printf("  without device load  p99 %7.2f ms  (%zu calls)\n", P99(semCarga), semCarga.size());
    std::printf("  with device load     p99 %7.2f ms  (%zu calls)   ratio %.2f\n", P99(comCarga), comCarga.size(),
                P99(comCarga) / std::max(0.001, P99(semCarga)));
    std::printf("Device calls: %.1f per second against the ideal %.1f (ratio %.2f), %d failed\n", feitas / segundos, ideal,
                feitas / segundos / ideal, falhas.load());
    return feitas / segundos;
}

}  // namespace orvalis::bancada

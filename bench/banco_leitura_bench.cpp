// Short reads on the system database pool: a read lease (the connection's kept read-only
// transaction) against a read-write lease (a transaction per call, rolled back on return),
// measured in the same run on a fresh embedded database.
#include "common/banco.hpp"
#include "common/script_sql.hpp"
#include "support/raiz_temporaria.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace orvalis;

namespace {
template <typename F>
double PorSegundo(int n, F&& f) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) f();
    return n / std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
}  // namespace

int main() {
    const int n = std::getenv("CHAMADAS") ? std::atoi(std::getenv("CHAMADAS")) : 2000;
    auto& raiz = teste::RaizTemporaria::Compartilhada();
    std::string banco = raiz.CriarBanco(EsquemaAtual(), "leitura_bench.fdb");
    PoolBanco pool("firebird", teste::RaizTemporaria::Conexao(banco), 1);
    const std::string sql = "select administrador from usuarios where id = :id";
    auto ler = [&](bool leitura) {
        auto s = leitura ? pool.ObterLeitura() : pool.Obter();
        Consultar(*s, sql, {1});
    };
    double escrita = PorSegundo(n, [&] { ler(false); });
    double leitura = PorSegundo(n, [&] { ler(true); });
    std::printf("Pool reads, %d calls each, one connection\n", n);
    std::printf("  read-write lease (transaction per call) %10.0f calls/s\n", escrita);
    std::printf("  read lease (kept read-only transaction) %10.0f calls/s   ratio %.2f\n", leitura, leitura / escrita);
}

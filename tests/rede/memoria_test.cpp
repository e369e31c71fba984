// The server's resident memory after ONU lists. Each list copies whole tables of the management
// database into memory, joins them and writes the answer, on whichever management-database
// worker takes it; the allocator keeps what a thread freed in that thread's own arena. Once the
// lists are answered, those pages go back to the system: otherwise every worker stays at the peak
// of the largest list it ever built, and the soak run saw the server climb from 34 MB to 740 MB.
#include "rede/cliente_rpc.hpp"
#include "rede/rede_provedor.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace orvalis::rede {
namespace {

using namespace std::chrono_literals;

double ResidenteMb(pid_t pid) {
    Amostra a{};
    return LerRecursos(pid, a) ? a.rssMb : -1;
}

TEST(MemoriaListas, TheServerGivesBackWhatOnuListsTook) {
    Escala escala;  // 4 OLTs; the administrator's list holds every UNM2000 ONU
    escala.onusUnm = 20000;
    RedeProvedor rede(escala, {SERVIDOR_BIN, COLETOR_BIN, TRAWLIX_BIN});
    rede.IniciarServidor();
    Diario diario;
    EstadoServidor estado;
    estado.noAr = true;
    ClienteRpc admin(rede.PortaHttp(), diario, estado);
    const auto login = admin.Chamar("Login", {"admin", rede.SenhaAdmin()}).Resultado();
    ASSERT_GE(login.size(), 2u);
    const std::string chave(login[1].as_string());
    std::string ids;
    for (size_t i = 0; i < rede.NumeroOlts(); ++i) ids += (ids.empty() ? "" : ",") + std::to_string(rede.Olt(i).idNe);
    auto listar = [&](ClienteRpc& c) { return c.Chamar("ListarONUs2", {chave, rede.IdServidorGestao(), ids, 0, 0}); };

    // the first list warms what stays (the management database's connection, prepared statements)
    const auto primeira = listar(admin);
    ASSERT_EQ(primeira.status, 200);
    ASSERT_EQ(primeira.Resultado().size(), 2u);
    ASSERT_TRUE(primeira.Resultado()[0].as_string().empty()) << primeira.Resultado()[0];
    std::this_thread::sleep_for(3s);
    const double depoisDeUma = ResidenteMb(rede.PidServidor());

    // many lists, as many at once as the server takes (past that, 503 or the user's 429 at once),
    // so that they land on many workers
    constexpr int kClientes = 8, kListas = 6;
    std::atomic<int> respondidas{0};
    std::vector<std::thread> clientes;
    for (int k = 0; k < kClientes; ++k)
        clientes.emplace_back([&] {
            ClienteRpc c(rede.PortaHttp(), diario, estado);
            for (int n = 0; n < kListas;) {
                const auto r = listar(c);
                if (r.status == 200) ++n, ++respondidas;
                else if (r.status != 503 && r.status != 429) return;
                else std::this_thread::sleep_for(50ms);
            }
        });
    double pico = 0;
    std::atomic<bool> fim{false};
    std::thread medidor([&] {
        while (!fim) {
            pico = std::max(pico, ResidenteMb(rede.PidServidor()));
            std::this_thread::sleep_for(100ms);
        }
    });
    for (auto& t : clientes) t.join();
    fim = true;
    medidor.join();
    ASSERT_EQ(respondidas, kClientes * kListas) << diario.ResumoViolacoes();
    std::this_thread::sleep_for(3s);  // the quiet seconds in which the pages are handed back
    const double depois = ResidenteMb(rede.PidServidor());
    std::cerr << "memória residente do servidor: " << depoisDeUma << " MB depois de uma lista, " << pico << " MB no pico de "
              << respondidas << ", " << depois << " MB depois delas\n";
    // Back to what one list left, give or take what a list takes on a worker of its own.
    EXPECT_LT(depois, depoisDeUma + 0.5 * (pico - depoisDeUma)) << "pico " << pico << " MB";
    EXPECT_TRUE(diario.Violacoes().empty()) << diario.ResumoViolacoes();
}

}  // namespace
}  // namespace orvalis::rede

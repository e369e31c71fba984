// The whole system over time, on the simulated network: the short scenario of the suite.
#include "rede/cenario.hpp"
#include "rede/relatorio.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace orvalis::rede {
namespace {

using namespace std::chrono_literals;

TEST(Cenario, OneRoundOfEventsKeepsEveryInvariant) {
    Escala escala;  // 4 OLTs of the four firmware families, 2 routers, 2,000 UNM2000 ONUs
    escala.onusUnm = 2000;
    escala.sistemaEmServidorFirebird = true;  // the collector is killed once
    RedeProvedor rede(escala, {SERVIDOR_BIN, COLETOR_BIN, TRAWLIX_BIN});
    Diario diario;
    OpcoesCenario opcoes;
    opcoes.duracao = 110s;  // one round of the timeline
    RodarCenario(rede, opcoes, diario);
    ConferirAoFim(rede, diario);
    if (const char* destino = std::getenv("ORVALIS_RELATORIO")) {
        EscreverRelatorioHtml(diario, destino, CHARTJS, "cenário curto");
        rede.GuardarLogs(std::filesystem::path(destino).parent_path() / "logs-cenario");
    }
    std::cerr << Resumo(diario);

    EXPECT_TRUE(diario.Violacoes().empty()) << diario.ResumoViolacoes();
    // the run did exercise what it checks: each device and database read was answered and its
    // content found to be the answer to its own question, many times
    auto conferidas = diario.Conferidas();
    for (const char* metodo : {"CliOnuNivelSinal", "TL1OnuSinal", "MikrotikConectadosListar", "ListarONUs2"})
        EXPECT_GE(conferidas[metodo], 5) << metodo << " was checked too rarely";
}

}  // namespace
}  // namespace orvalis::rede

// The collector's metrics per OLT: levels counted into their bands from the rows written, an OLT's
// series gone once it is no longer collected.
#include "coletor/metricas_coletor.hpp"

#include <gtest/gtest.h>

namespace orvalis {
namespace {

bool Tem(const std::string& texto, const std::string& linha) { return texto.find("\n" + linha + "\n") != std::string::npos; }

TEST(MetricasColetor, NiveisPorOltEOltsQueSaem) {
    MetricasColetor m;
    NiveisOnus niveis;
    auto onu = [](int online, double sinal) {
        OnuColetada o;
        o.online = online;
        o.sinal = sinal;
        return o;
    };
    // two pieces, as the rows arrive; an offline ONU's level does not count
    niveis.Somar({onu(1, -15.01), onu(1, -27), onu(2, -40)});
    niveis.Somar({onu(1, -31.5), onu(1, -12), onu(1, 0)});
    m.OltColetada("127.0.0.10", 2.5, 6, 5, 1, niveis);
    m.OltFalhou("127.0.0.11", 300);
    m.CicloConcluido(302, 1, 1, 3, {"127.0.0.10", "127.0.0.11"});
    std::string t = m.Expor();
    for (const char* linha : {"orvalis_coletor_onus_sinal_dbm_bucket{olt=\"127.0.0.10\",le=\"-30\"} 1",
                              "orvalis_coletor_onus_sinal_dbm_bucket{olt=\"127.0.0.10\",le=\"-27\"} 2",
                              "orvalis_coletor_onus_sinal_dbm_bucket{olt=\"127.0.0.10\",le=\"-15\"} 3",
                              "orvalis_coletor_onus_sinal_dbm_bucket{olt=\"127.0.0.10\",le=\"+Inf\"} 4",
                              "orvalis_coletor_onus_online{olt=\"127.0.0.10\"} 5", "orvalis_coletor_onus_offline{olt=\"127.0.0.10\"} 1",
                              "orvalis_coletor_walk_duracao_seconds{olt=\"127.0.0.11\"} 300", "orvalis_coletor_ciclo_olts_falhas 1",
                              "orvalis_coletor_ciclo_olts_outro_coletor 3",
                              "orvalis_coletor_linhas_gravadas_total 6"})
        EXPECT_TRUE(Tem(t, linha)) << linha << "\n" << t;
    // an OLT that failed has no ONU counts (they would be a guess)
    EXPECT_EQ(t.find("orvalis_coletor_onus_online{olt=\"127.0.0.11\"}"), std::string::npos);

    // the next run no longer has 127.0.0.10: its series go
    m.CicloConcluido(1, 0, 0, 0, {"127.0.0.11"});
    t = m.Expor();
    EXPECT_EQ(t.find("127.0.0.10"), std::string::npos) << t;
    EXPECT_TRUE(Tem(t, "orvalis_coletor_ciclos_total 2"));
}

}  // namespace
}  // namespace orvalis

#pragma once
// The collector's metrics: each run (its time, the OLTs collected and failed), and per OLT (by its
// address, as the collector knows it) the time of its walks, the ONUs online and offline and how
// their received levels spread over fixed bands, as of the OLT's last collection. Per OLT, never
// per ONU: the series stay as few as the OLTs.
#include "coletor/saida_walk.hpp"
#include "common/metricas.hpp"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace orvalis {

// The bands of received levels, in dBm: at -27 or below an ONU is weak, at -30 about to drop.
inline const std::vector<double> kLimitesNivel{-30, -28, -27, -25, -20, -15};

// The levels of one OLT's online ONUs, counted as their rows are written.
struct NiveisOnus {
    void Somar(const std::vector<OnuColetada>& onus);
    std::vector<uint64_t> baldes = std::vector<uint64_t>(kLimitesNivel.size() + 1);
    double soma = 0;
};

class MetricasColetor {
public:
    using Niveis = NiveisOnus;
    MetricasColetor();

    // An OLT collected: its rows replaced, what they hold, how long its walks took.
    void OltColetada(const std::string& ip, double segundosWalk, size_t registros, size_t onlines, size_t offlines, Niveis niveis);
    // An OLT that kept its previous rows (a failed or unfinished walk, a failed write).
    void OltFalhou(const std::string& ip, double segundosWalk);
    // A run ended over these OLTs (the others' series go: no longer assigned, or left to another
    // collector); `deOutros` OLTs were left to the other collectors of the database.
    void CicloConcluido(double segundos, size_t coletadas, size_t falhas, size_t deOutros, const std::set<std::string>& olts);

    std::string Expor() const { return registro_.Expor(); }

private:
    struct Olt {
        double walk = 0;
        bool coletada = false;  // at least once: the ONU counts below are known
        size_t onlines = 0, offlines = 0;
        Niveis niveis;
    };
    metricas::Registro registro_;
    metricas::Histograma* duracaoCiclo_ = nullptr;
    metricas::Contador* ciclos_ = nullptr;
    metricas::Contador* coletadasTotal_ = nullptr;
    metricas::Contador* falhasTotal_ = nullptr;
    metricas::Contador* linhas_ = nullptr;
    metricas::Medidor* coletadasCiclo_ = nullptr;
    metricas::Medidor* falhasCiclo_ = nullptr;
    metricas::Medidor* deOutrosCiclo_ = nullptr;
    mutable std::mutex mutex_;
    std::map<std::string, Olt> olts_;
};

}  // namespace orvalis

/*
 * Feeds the collector's metrics from two sources. Run totals and last-run gauges live in the
 * registry and are updated through pointers the constructor keeps, while the per-OLT series are
 * written from olts_ by a callback registered there. The threads collecting OLTs report each
 * outcome through OltColetada or OltFalhou, and CicloConcluido then closes the run and prunes the
 * map. mutex_ guards olts_ between those threads and the callback.
 */
#include "coletor/metricas_coletor.hpp"

namespace orvalis {

MetricasColetor::MetricasColetor() {
    duracaoCiclo_ = &registro_.Histogramas("orvalis_coletor_ciclo_duracao_seconds", "Tempo de uma coleta sobre todas as OLTs.", {},
                                           {1, 5, 10, 30, 60, 120, 300, 600, 1800})
                         .Com({});
    ciclos_ = &registro_.Contadores("orvalis_coletor_ciclos_total", "Coletas concluídas.").Com({});
    coletadasTotal_ = &registro_.Contadores("orvalis_coletor_olts_coletadas_total", "OLTs coletadas (linhas substituídas).").Com({});
    falhasTotal_ = &registro_.Contadores("orvalis_coletor_olts_falhas_total", "OLTs que mantiveram as linhas anteriores.").Com({});
    coletadasCiclo_ = &registro_.Medidores("orvalis_coletor_ciclo_olts_coletadas", "OLTs coletadas na última coleta.").Com({});
    falhasCiclo_ = &registro_.Medidores("orvalis_coletor_ciclo_olts_falhas", "OLTs que falharam na última coleta.").Com({});
    deOutrosCiclo_ = &registro_.Medidores("orvalis_coletor_ciclo_olts_outro_coletor",
                                         "OLTs deixadas a outros coletores do banco na última coleta (concessão deles, ou além da parte deste).")
                          .Com({});
    linhas_ = &registro_.Contadores("orvalis_coletor_linhas_gravadas_total", "Linhas gravadas em onus_snmp_coleta.").Com({});
    // The lock is held for the whole callback, so the families written here all describe the same
    // state of olts_.
    registro_.Coleta([this](metricas::Escritor& e) {
        std::lock_guard t(mutex_);
        e.Familia("orvalis_coletor_walk_duracao_seconds", "gauge", "Tempo dos walks da última coleta da OLT.");
        for (const auto& [ip, o] : olts_) e.Amostra("orvalis_coletor_walk_duracao_seconds", {{"olt", ip}}, o.walk);
        e.Familia("orvalis_coletor_onus_online", "gauge", "ONUs online na última coleta da OLT.");
        // An OLT that has only failed so far has a walk time but no counts; skipping it avoids
        // showing zeros as if they had been measured.
        for (const auto& [ip, o] : olts_)
            if (o.coletada) e.Amostra("orvalis_coletor_onus_online", {{"olt", ip}}, double(o.onlines));
        e.Familia("orvalis_coletor_onus_offline", "gauge", "ONUs offline na última coleta da OLT.");
        for (const auto& [ip, o] : olts_)
            if (o.coletada) e.Amostra("orvalis_coletor_onus_offline", {{"olt", ip}}, double(o.offlines));
        // Not a running total: each OLT's buckets are its ONUs as of its last collection.
        e.Familia("orvalis_coletor_onus_sinal_dbm", "histogram",
                  "Nível óptico recebido das ONUs online na última coleta da OLT, em dBm.");
        for (const auto& [ip, o] : olts_)
            if (o.coletada) e.Histograma("orvalis_coletor_onus_sinal_dbm", {{"olt", ip}}, kLimitesNivel, o.niveis.baldes, o.niveis.soma);
    });
    metricas::MetricasProcesso(registro_);
    metricas::InfoBuild(registro_, "coletor", ORVALIS_VERSAO);
}

void NiveisOnus::Somar(const std::vector<OnuColetada>& onus) {
    for (const OnuColetada& o : onus) {
        // an offline ONU reports no level (0): only the ONUs online count
        if (o.online != 1 || o.sinal == 0) continue;
        // Finds the first limit not below the level, so limits are inclusive: -27 lands in index
        // 2, -26.5 in index 3, and -10 passes all six limits into the extra last slot. Each slot
        // counts its own band, not a cumulative total.
        size_t i = 0;
        while (i < kLimitesNivel.size() && o.sinal > kLimitesNivel[i]) ++i;
        ++baldes[i];
        soma += o.sinal;
    }
}

void MetricasColetor::OltColetada(const std::string& ip, double segundosWalk, size_t registros, size_t onlines, size_t offlines,
                                  Niveis niveis) {
    linhas_->Somar(registros);
    coletadasTotal_->Somar();
    std::lock_guard t(mutex_);
    Olt& o = olts_[ip];
    o.walk = segundosWalk;
    o.coletada = true;
    o.onlines = onlines;
    o.offlines = offlines;
    // Replaces the earlier distribution instead of adding to it, matching the rows just replaced
    // in the database.
    o.niveis = std::move(niveis);
}

void MetricasColetor::OltFalhou(const std::string& ip, double segundosWalk) {
    falhasTotal_->Somar();
    std::lock_guard t(mutex_);
    // Only the walk time changes: earlier counts stay, as the OLT's previous rows do. A first
    // failure creates the entry with coletada false.
    olts_[ip].walk = segundosWalk;
}

void MetricasColetor::CicloConcluido(double segundos, size_t coletadas, size_t falhas, size_t deOutros,
                                     const std::set<std::string>& olts) {
    duracaoCiclo_->Observar(segundos);
    ciclos_->Somar();
    coletadasCiclo_->Definir(double(coletadas));
    falhasCiclo_->Definir(double(falhas));
    deOutrosCiclo_->Definir(double(deOutros));
    std::lock_guard t(mutex_);
    // The set holds the OLTs whose lease this run took, even if their collection then failed; an
    // empty set clears the map.
    std::erase_if(olts_, [&](const auto& par) { return !olts.count(par.first); });
}

}  // namespace orvalis

#pragma once
// The report of a run: per method the calls, outcomes and latency percentiles (over the whole
// run and per time slice), the services' memory, descriptors and threads over time, the events
// and every broken invariant. As text for a terminal, and as one HTML page with charts that a
// browser opens without a network (the charting library is written into the page).
#include "rede/diario.hpp"

#include <filesystem>
#include <string>

namespace orvalis::rede {

struct Figuras {
    double segundos = 0, chamadasPorSegundo = 0;
    double rssInicialMb = 0, rssFinalMb = 0, rssMaximoMb = 0;
};

// Percentile p (0-100) of the values, nearest rank; 0 for none.
double Percentil(std::vector<double> valores, double p);

// The text summary (one line per method: calls, outcomes, p50/p99), and the figures.
std::string Resumo(const Diario& diario, Figuras* figuras = nullptr);

// Writes the HTML page; `chartjs` is the charting library's file, `titulo` names the run.
void EscreverRelatorioHtml(const Diario& diario, const std::filesystem::path& arquivo, const std::filesystem::path& chartjs,
                           const std::string& titulo);

// The resources of the last process of a service grew between the first and the last third of
// its life: a leak. Answers what grew, or nothing.
std::string Crescimento(const Diario& diario, const char* processo);

}  // namespace orvalis::rede

/*
 * Turns the recorded calls, samples, events and violations of a Diario into text and an HTML page,
 * and judges from the samples whether a process kept growing. Percentil is the shared arithmetic:
 * the summary and the page use it for latencies, the growth check for its medians. Resumo's text
 * goes both to its caller and into the page. The functions keep no state between calls and only
 * read the Diario; samples are taken in the order it returns them, and the first, last and
 * current-process logic depends on that order.
 */
#include "rede/relatorio.hpp"

#include <boost/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace orvalis::rede {

namespace json = boost::json;

// Taken by value because sorting reorders it, so the caller's vector keeps its order. With 10
// values, p 99 gives rank ceil(9.9) = 10, index 9, the largest; p 50 gives rank 5, index 4, the
// lower of the two middle values. Rank 0 (p = 0) maps to the smallest, and the min keeps a p above
// 100 on the last element.
double Percentil(std::vector<double> valores, double p) {
    if (valores.empty()) return 0;
    std::sort(valores.begin(), valores.end());
    const size_t rank = size_t(std::ceil(p / 100.0 * double(valores.size())));
    return valores[std::min(valores.size() - 1, rank == 0 ? 0 : rank - 1)];
}

std::string Resumo(const Diario& diario, Figuras* figuras) {
    const auto chamadas = diario.Chamadas();
    // Ordered maps, so methods print alphabetically. Both maps are filled together from each call,
    // so every method found here also has outcomes and at least one latency, which max_element
    // below needs.
    std::map<std::string, std::vector<double>> latencias;
    std::map<std::string, std::map<std::string, int>> desfechos;
    double ultimo = 0;
    for (const Chamada& c : chamadas) {
        latencias[c.metodo].push_back(c.ms);
        ++desfechos[c.metodo][c.desfecho];
        ultimo = std::max(ultimo, c.t);
    }
    std::ostringstream o;
    char linha[512];
    std::snprintf(linha, sizeof linha, "%-26s %8s %9s %9s %9s  %s\n", "método", "chamadas", "p50 ms", "p99 ms", "máx ms", "desfechos");
    o << linha;
    for (const auto& [metodo, v] : latencias) {
        std::string d;
        // Outcomes come sorted by name: two "erro" and ten "ok" print as "erro 2, ok 10".
        for (const auto& [nome, n] : desfechos[metodo]) d += (d.empty() ? "" : ", ") + nome + " " + std::to_string(n);
        std::snprintf(linha, sizeof linha, "%-26s %8zu %9.1f %9.1f %9.1f  %s\n", metodo.c_str(), v.size(), Percentil(v, 50), Percentil(v, 99),
                      *std::max_element(v.begin(), v.end()), d.c_str());
        o << linha;
    }
    Figuras f;
    f.segundos = ultimo;
    // The divisor is the time of the latest call, not the length of the run: 1200 calls with the
    // latest at 60 s give 20 per second. With no calls it is 0, and the guard avoids dividing by
    // it.
    f.chamadasPorSegundo = ultimo > 0 ? double(chamadas.size()) / ultimo : 0;
    for (const Amostra& a : diario.Amostras()) {
        if (std::string(a.processo) != "servidor") continue;
        // Zero doubles as "not set yet", so leading samples of 0 MB are passed over: readings 0,
        // 120, 150, 130 give 120 at the start, 130 at the end and 150 at most.
        if (f.rssInicialMb == 0) f.rssInicialMb = a.rssMb;
        f.rssFinalMb = a.rssMb;
        f.rssMaximoMb = std::max(f.rssMaximoMb, a.rssMb);
    }
    std::snprintf(linha, sizeof linha, "%zu chamadas em %.0f s: %.1f chamadas/s; memória residente do servidor %.1f MB no início, %.1f MB no fim, %.1f MB no máximo\n",
                  chamadas.size(), ultimo, f.chamadasPorSegundo, f.rssInicialMb, f.rssFinalMb, f.rssMaximoMb);
    o << linha;
    if (figuras) *figuras = f;
    return o.str();
}

// Empty means either no growth or too few samples to judge; the caller can't tell which. Otherwise
// each resource that grew adds its first-third maximum and last-third median, ending in "; ".
std::string Crescimento(const Diario& diario, const char* processo) {
    std::vector<Amostra> vida;
    for (const Amostra& a : diario.Amostras())
        if (std::string(a.processo) == processo) {
            if (!vida.empty() && vida.back().pid != a.pid) vida.clear();  // the last process only
            vida.push_back(a);
        }
    if (vida.size() < 30) return {};  // too short a life to tell growth from warming up
    // Thirds are counted in samples, not seconds. 100 samples give 33, so indexes 0-32 are
    // compared with 67-99 and the 34 between are ignored.
    const size_t terco = vida.size() / 3;
    auto maximo = [&](size_t de, size_t ate, auto campo) {
        double m = 0;
        for (size_t i = de; i < ate; ++i) m = std::max(m, double(campo(vida[i])));
        return m;
    };
    auto mediana = [&](size_t de, size_t ate, auto campo) {
        std::vector<double> v;
        for (size_t i = de; i < ate; ++i) v.push_back(double(campo(vida[i])));
        return Percentil(v, 50);
    };
    auto fds = [](const Amostra& a) { return a.descritores; };
    auto threads = [](const Amostra& a) { return a.threads; };
    auto rss = [](const Amostra& a) { return a.rssMb; };
    // What the last third holds most of the time (its median) against the most the first third
    // ever held: a leak keeps what it took, while a moment of work (a cycle's walks on threads of
    // their own, a burst of connections) comes and goes in either third.
    std::ostringstream o;
    const size_t fim = vida.size();
    // The fixed margin absorbs small drifts. For 90 samples holding 96 + i descriptors, the first
    // third peaks at 125 and the last third's median is 170, above 145, so it is reported.
    if (mediana(fim - terco, fim, fds) > maximo(0, terco, fds) + 20)
        o << "descritores " << maximo(0, terco, fds) << " -> " << mediana(fim - terco, fim, fds) << "; ";
    if (mediana(fim - terco, fim, threads) > maximo(0, terco, threads) + 16)
        o << "threads " << maximo(0, terco, threads) << " -> " << mediana(fim - terco, fim, threads) << "; ";
    // Memory needs a proportional margin as well as a fixed one: a first-third peak of 127 MB sets
    // the limit at 185.1 MB, one of 530 MB sets it at 709 MB.
    if (mediana(fim - terco, fim, rss) > maximo(0, terco, rss) * 1.3 + 20)
        o << "memória residente " << maximo(0, terco, rss) << " MB -> " << mediana(fim - terco, fim, rss) << " MB; ";
    return o.str();
}

void EscreverRelatorioHtml(const Diario& diario, const std::filesystem::path& arquivo, const std::filesystem::path& chartjs,
                           const std::string& titulo) {
    const auto chamadas = diario.Chamadas();
    double fim = 0;
    for (const Chamada& c : chamadas) fim = std::max(fim, c.t);
    // latency percentiles per method per time slice (about 40 slices over the run)
    const double fatia = std::max(5.0, std::ceil(fim / 40.0));
    std::map<std::string, std::map<long, std::vector<double>>> porFatia;
    // Only slices with such a call get an entry, so the chart receives no zero points.
    std::map<long, int> erros;  // calls that did not end "ok" per slice
    for (const Chamada& c : chamadas) {
        porFatia[c.metodo][long(c.t / fatia)].push_back(c.ms);
        if (c.desfecho != "ok") ++erros[long(c.t / fatia)];
    }
    json::object dados;
    json::array metodos;
    for (auto& [metodo, fatias] : porFatia) {
        json::array p50, p99;
        for (auto& [n, v] : fatias) {
            // x is the start of the slice in seconds: with 45 s slices, a call at 100 s falls in
            // slice 2, drawn at 90. The map yields slices in ascending order, which the chart
            // needs because the page's script turns off Chart.js parsing.
            p50.push_back(json::array{double(n) * fatia, Percentil(v, 50)});
            p99.push_back(json::array{double(n) * fatia, Percentil(v, 99)});
        }
        metodos.push_back(json::object{{"metodo", metodo}, {"p50", p50}, {"p99", p99}});
    }
    dados["latencias"] = metodos;
    json::array errosJson;
    for (auto& [n, k] : erros) errosJson.push_back(json::array{double(n) * fatia, k});
    dados["naoOk"] = errosJson;
    json::object recursos;
    for (const Amostra& a : diario.Amostras()) {
        auto& p = recursos[a.processo];
        // Indexing a new key inserts null, so a non-object marks the first sample of this process.
        // The three names are also the canvas ids the script loops over, and must change together.
        if (!p.is_object()) p = json::object{{"rss", json::array()}, {"fds", json::array()}, {"threads", json::array()}};
        p.as_object()["rss"].as_array().push_back(json::array{a.t, a.rssMb});
        p.as_object()["fds"].as_array().push_back(json::array{a.t, a.descritores});
        p.as_object()["threads"].as_array().push_back(json::array{a.t, a.threads});
    }
    dados["recursos"] = recursos;
    json::array eventos;
    for (const Evento& e : diario.Eventos()) eventos.push_back(json::array{e.t, e.texto});
    dados["eventos"] = eventos;
    json::array violacoes;
    for (const Violacao& v : diario.Violacoes()) violacoes.push_back(json::array{v.t, v.invariante, v.detalhe});
    dados["violacoes"] = violacoes;
    dados["resumo"] = Resumo(diario);
    dados["titulo"] = titulo;

    // If the library can't be opened the string is empty and the page is still written; its script
    // fills in the title, summary, violations and events before it first needs Chart.
    std::ifstream lib(chartjs, std::ios::binary);
    const std::string biblioteca((std::istreambuf_iterator<char>(lib)), {});
    // "</" inside the data would end its script element early
    std::string texto = json::serialize(dados);
    // JSON reads "\/" as a plain slash, so the parsed text is unchanged. The replacement no longer
    // contains the sought pair, so the loop ends.
    for (size_t p; (p = texto.find("</")) != std::string::npos;) texto.replace(p, 2, "<\\/");

    std::ofstream f(arquivo, std::ios::binary | std::ios::trunc);
    // The raw literal ends at the first closing parenthesis followed by a double quote, so the
    // page text must not contain that pair. The library and data elements come before the script
    // that uses them, and data texts are set through textContent, so markup in them shows as text.
    f << R"(<!DOCTYPE html>
<html lang="pt-BR"><head><meta charset="utf-8"><title>Orvalis — relatório de execução</title>
<style>body{font-family:sans-serif;margin:1.5em;max-width:1200px}canvas{max-height:320px}
table{border-collapse:collapse;font-size:13px}td,th{border:1px solid #ccc;padding:2px 6px;text-align:left}
pre{background:#f6f6f6;padding:8px;overflow:auto}.ruim{color:#b00}</style></head><body>
<h1 id="titulo"></h1><h2>Invariantes violados</h2><div id="violacoes"></div>
<h2>Chamadas por método</h2><pre id="resumo"></pre>
<h2>Latência por método ao longo do tempo (p99, ms)</h2><canvas id="lat99"></canvas>
<h2>Latência por método ao longo do tempo (p50, ms)</h2><canvas id="lat50"></canvas>
<h2>Chamadas que não terminaram "ok"</h2><canvas id="naoOk"></canvas>
<h2>Memória residente (MB)</h2><canvas id="rss"></canvas>
<h2>Descritores abertos</h2><canvas id="fds"></canvas>
<h2>Threads</h2><canvas id="threads"></canvas>
<h2>Eventos</h2><table id="eventos"><tr><th>s</th><th>evento</th></tr></table>
<script>)"
      << biblioteca << "</script>\n<script type=\"application/json\" id=\"dados\">" << texto << R"(</script>
<script>
const d = JSON.parse(document.getElementById('dados').textContent);
const texto = (id, t) => { document.getElementById(id).textContent = t; };
texto('titulo', d.titulo); texto('resumo', d.resumo);
const v = document.getElementById('violacoes');
if (!d.violacoes.length) v.textContent = 'nenhum';
for (const [t, inv, det] of d.violacoes) { const p = document.createElement('p'); p.className = 'ruim';
  p.textContent = t.toFixed(1) + ' s — ' + inv + ': ' + det; v.appendChild(p); }
const tab = document.getElementById('eventos');
for (const [t, e] of d.eventos) { const r = tab.insertRow(); r.insertCell().textContent = t.toFixed(1); r.insertCell().textContent = e; }
const cores = ['#1f77b4','#ff7f0e','#2ca02c','#d62728','#9467bd','#8c564b','#e377c2','#7f7f7f','#bcbd22','#17becf'];
const pontos = s => s.map(([x, y]) => ({x, y}));
const grafico = (id, series, logY) => new Chart(document.getElementById(id), {type: 'line',
  data: {datasets: series.map((s, i) => ({label: s.nome, data: pontos(s.dados), borderColor: cores[i % cores.length],
    pointRadius: 0, borderWidth: 1.5, fill: false}))},
  options: {animation: false, parsing: false, scales: {x: {type: 'linear', title: {display: true, text: 's'}},
    y: logY ? {type: 'logarithmic'} : {beginAtZero: true}}}});
grafico('lat99', d.latencias.map(m => ({nome: m.metodo, dados: m.p99})), true);
grafico('lat50', d.latencias.map(m => ({nome: m.metodo, dados: m.p50})), true);
grafico('naoOk', [{nome: 'chamadas', dados: d.naoOk}]);
for (const k of ['rss', 'fds', 'threads'])
  grafico(k, Object.entries(d.recursos).map(([p, r]) => ({nome: p, dados: r[k]})));
</script></body></html>
)";
}

}  // namespace orvalis::rede

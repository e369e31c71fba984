#pragma once
// Metrics in the Prometheus text exposition format (version 0.0.4), for both daemons. No C++
// client library is packaged for Debian 12 and the format is plain text, so this is the whole of
// it: counters, gauges and histograms with labels, values read at scrape time, the standard
// process_* metrics and a build-info gauge.
//
// Counting must cost next to nothing on a call's path: a series is found (or created) once, under
// a lock, and then kept by reference; counting on it is one or a few relaxed atomic operations.
// Label values come from ids and fixed words only (bounded cardinality): the caller of a family
// chooses them, never a client.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace orvalis::metricas {

using Rotulos = std::vector<std::pair<std::string, std::string>>;  // label name, value

// Names as Prometheus accepts them: metric [a-zA-Z_:][a-zA-Z0-9_:]*, label [a-zA-Z_][a-zA-Z0-9_]*
// (a label name starting with "__" is reserved).
bool NomeMetricaValido(std::string_view nome);
bool NomeRotuloValido(std::string_view nome);
// A label value inside its double quotes: backslash, double quote and line feed escaped.
std::string EscaparRotulo(std::string_view valor);
// A sample value: integers without exponent, "+Inf", "-Inf", "NaN".
std::string FormatarValor(double valor);

// Writes the text: each family's HELP and TYPE once, then its samples.
class Escritor {
public:
    // Raises std::logic_error for an invalid name or type.
    void Familia(std::string_view nome, std::string_view tipo, std::string_view ajuda);
    // One sample line; `nome` is the family's name or one of its suffixed names (_bucket, _sum,
    // _count). Raises std::logic_error for an invalid label name.
    void Amostra(std::string_view nome, const Rotulos& rotulos, double valor);
    // The samples of one histogram series: `baldes[i]` observations at most `limites[i]`
    // (not cumulative; the last one, past every limit, is +Inf), their sum.
    void Histograma(std::string_view nome, const Rotulos& rotulos, const std::vector<double>& limites,
                    const std::vector<uint64_t>& baldes, double soma);
    std::string& Texto() { return texto_; }

private:
    std::string texto_;
};

class Contador {
public:
    void Somar(uint64_t n = 1) { valor_.fetch_add(n, std::memory_order_relaxed); }
    uint64_t Valor() const { return valor_.load(std::memory_order_relaxed); }

private:
    std::atomic<uint64_t> valor_{0};
};

class Medidor {
public:
    void Definir(double v) { valor_.store(v, std::memory_order_relaxed); }
    void Somar(double v) { valor_.fetch_add(v, std::memory_order_relaxed); }
    double Valor() const { return valor_.load(std::memory_order_relaxed); }

private:
    std::atomic<double> valor_{0};
};

class Histograma {
public:
    explicit Histograma(const std::vector<double>& limites);
    void Observar(double v);
    // A copy of the counts (per bucket, not cumulative, the last is +Inf) and the sum.
    std::vector<uint64_t> Baldes() const;
    double Soma() const { return soma_.load(std::memory_order_relaxed); }
    const std::vector<double>& Limites() const { return limites_; }

private:
    const std::vector<double>& limites_;
    std::unique_ptr<std::atomic<uint64_t>[]> baldes_;
    std::atomic<double> soma_{0};
};

// A family of series of one kind, one per combination of label values. Com() finds or creates
// a series: keep the reference (series are never removed) and count on it.
template <class Serie>
class Familia {
public:
    Familia(std::string nome, std::string ajuda, std::vector<std::string> rotulos, std::vector<double> limites = {});
    Serie& Com(const std::vector<std::string>& valores);
    const std::string& Nome() const { return nome_; }
    void Escrever(Escritor& e) const;

private:
    std::string nome_, ajuda_;
    std::vector<std::string> rotulos_;
    std::vector<double> limites_;  // histograms only
    mutable std::mutex mutex_;
    std::map<std::vector<std::string>, std::unique_ptr<Serie>> series_;
};

// Every metric of a process. Families are declared once (at start) and live as long as it.
class Registro {
public:
    Familia<Contador>& Contadores(std::string nome, std::string ajuda, std::vector<std::string> rotulos = {});
    Familia<Medidor>& Medidores(std::string nome, std::string ajuda, std::vector<std::string> rotulos = {});
    Familia<Histograma>& Histogramas(std::string nome, std::string ajuda, std::vector<std::string> rotulos,
                                     std::vector<double> limites);
    // Values read at each scrape (pool sizes, sessions, the process): `coleta` writes whole
    // families through the writer.
    void Coleta(std::function<void(Escritor&)> coleta);
    // The whole exposition.
    std::string Expor() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void(Escritor&)>> partes_;  // in declaration order
    std::vector<std::unique_ptr<Familia<Contador>>> contadores_;
    std::vector<std::unique_ptr<Familia<Medidor>>> medidores_;
    std::vector<std::unique_ptr<Familia<Histograma>>> histogramas_;
};

// process_resident_memory_bytes, process_virtual_memory_bytes, process_open_fds,
// process_max_fds, process_threads, process_cpu_seconds_total, process_start_time_seconds,
// read from /proc/self at each scrape.
void MetricasProcesso(Registro& registro);
// orvalis_build_info{programa, versao} 1.
void InfoBuild(Registro& registro, const std::string& programa, const std::string& versao);

// The content type of the exposition.
inline constexpr const char* kTipoConteudo = "text/plain; version=0.0.4; charset=utf-8";

// Who may read the metrics: a loopback caller always, another only with
// "Authorization: Bearer <token>" when a token is set (compared in constant time).
bool AcessoPermitido(std::string_view ip, std::string_view autorizacao, std::string_view token);

// A small HTTP listener of its own, for a process without one (the collector): GET /metrics
// (as AcessoPermitido allows) and GET /health, one connection at a time, each bounded in time.
class ServidorMetricas {
public:
    // Binds `endereco`:`porta` (empty = every IPv4 address) and serves on a thread of its own;
    // raises std::runtime_error when the port cannot be bound.
    ServidorMetricas(const std::string& endereco, unsigned short porta, std::string token,
                     std::function<std::string()> expor);
    ~ServidorMetricas();
    ServidorMetricas(const ServidorMetricas&) = delete;
    ServidorMetricas& operator=(const ServidorMetricas&) = delete;
    unsigned short Porta() const { return porta_; }

private:
    void Laco();
    void Atender(int cliente, const std::string& ip);
    int escuta_ = -1;
    int parar_[2] = {-1, -1};  // a pipe: a byte written ends the loop
    unsigned short porta_ = 0;
    std::string token_;
    std::function<std::string()> expor_;
    std::unique_ptr<std::thread> thread_;
};

}  // namespace orvalis::metricas

#pragma once
// What the operations team sees of a running server: GET /metrics (Prometheus text format, see
// common/metricas.hpp), GET /health (the process answers) and GET /ready (the system database
// answers within a second and the pools are not all full), on the server's own port; and the
// counting behind them: calls by method and status with their time, calls in flight, device and
// management-database calls by what they reached and how they ended, refusals.
#include "common/banco.hpp"
#include "common/metricas.hpp"
#include "servidor/rpc/http.hpp"
#include "servidor/rpc/registro.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace orvalis {

class PoolTrabalho;
class TentativasLogin;

// What the metrics read at each scrape and /ready looks at; set once the server's parts exist.
struct FontesOperacao {
    PoolBanco* banco = nullptr;
    std::vector<std::pair<std::string, PoolTrabalho*>> pools;  // by the pool's fixed name
    TentativasLogin* tentativas = nullptr;
    std::function<size_t()> sessoes, ouvintes, canais;
};

class OperacaoServidor {
public:
    // `ativa` false ([metricas] ativas=0): nothing is counted and /metrics answers 404 (the
    // benchmark's reference); `token` ([metricas] token) lets other than loopback callers read.
    OperacaoServidor(const Registro& metodos, bool ativa, std::string token);
    ~OperacaoServidor();

    void DefinirFontes(FontesOperacao fontes);

    // /metrics, /health and /ready: answers through `responder` (taking it) and true; false for
    // any other path (the responder is left alone).
    bool Atender(const Requisicao& req, std::function<void(Resposta&&)>& responder);
    // A call under /datasnap/rest/: its responder, wrapped to count the method (one fixed label
    // for a name the registry does not know), the status and the time until the answer.
    std::function<void(Resposta&&)> Medir(const Requisicao& req, std::function<void(Resposta&&)> responder);
    // Runs the body of a device or management-database method and counts what it reached (the
    // OLT, router or server noted on the way) and how it ended: done, refused by the device,
    // time-out, connection failed.
    Resposta ExecutarExterna(const Metodo& metodo, const std::function<Resposta()>& executar);
    // A request body over the limit (413), refused by the listener before any method.
    void Recusa413();
    bool Ativa() const { return ativa_; }

    // The exposition (also for tests).
    std::string Expor() const { return registro_.Expor(); }

private:
    // A method's series, made at its first call (a server publishes a hundred methods and most
    // sites call a few), then kept: the usual call costs no lock.
    struct SeriesMetodo {
        explicit SeriesMetodo(std::string n) : nome(std::move(n)) {}
        const std::string nome;
        mutable std::atomic<metricas::Histograma*> duracao{nullptr};
        mutable std::atomic<metricas::Contador*> ok{nullptr};  // status 200
    };
    void Contar(const SeriesMetodo& s, int status, double segundos);
    void Pronto(std::function<void(Resposta&&)> responder);
    void LacoProntidao();
    std::pair<bool, std::string> Sondar();

    const bool ativa_;
    const std::string token_;
    const Registro& metodos_;
    metricas::Registro registro_;
    metricas::Familia<metricas::Contador>* chamadas_ = nullptr;
    metricas::Familia<metricas::Contador>* recusas_ = nullptr;
    metricas::Familia<metricas::Contador>* externas_ = nullptr;
    metricas::Familia<metricas::Histograma>* duracaoExternas_ = nullptr;
    metricas::Familia<metricas::Contador>* gerencia_ = nullptr;
    metricas::Contador* recusas429_ = nullptr;
    metricas::Contador* recusas503_ = nullptr;
    metricas::Contador* recusas413_ = nullptr;
    std::unordered_map<const Metodo*, SeriesMetodo> porMetodo_;
    metricas::Familia<metricas::Histograma>* duracao_ = nullptr;
    SeriesMetodo desconhecido_{"desconhecido"};
    std::atomic<long long> emCurso_{0};
    FontesOperacao fontes_;

    // /ready: the requests wait on a thread of their own, each at most a second for a probe of the
    // database that runs on another (a database that hangs keeps one probe thread, never more).
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void(Resposta&&)>> prontidao_;
    bool parar_ = false;
    bool sondando_ = false;
    std::pair<bool, std::string> sondagem_;
    std::thread sonda_, lacoProntidao_;
};

// GET /health on the server's own listener, from this process: true when it answers 200 within
// `limite`. The watchdog's proof that the listener and its network threads still work.
bool SaudeLocal(const std::string& endereco, unsigned short porta, std::chrono::milliseconds limite);

}  // namespace orvalis

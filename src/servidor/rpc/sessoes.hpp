#pragma once
// Client sessions (the "Pragma: dssession" of each call): one session state per session,
// freed after an idle time-out and at stop. A client that never sends its session back makes a
// new one per call, so the number of sessions is capped too: past the cap the least recently
// used session is freed.
#include "servidor/rpc/estado_sessao.hpp"

#include <chrono>
#include <list>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace orvalis {

class GerenciadorSessoes {
public:
    GerenciadorSessoes(FabricaSessao fabrica, std::chrono::milliseconds inatividade, size_t maximo = 50000);
    ~GerenciadorSessoes();

    struct Sessao {
        std::string id;
        std::shared_ptr<EstadoSessao> estado;
    };
    // The session named by the client, or a new one when it names none, an unknown or an
    // expired one.
    Sessao Obter(const std::string& id);
    void Expirar();
    void EncerrarTodas();
    size_t Quantidade() const;

private:
    struct Entrada {
        std::string id;
        std::shared_ptr<EstadoSessao> estado;
        std::chrono::steady_clock::time_point ultimoUso;
    };
    using Lista = std::list<Entrada>;  // most recently used first
    FabricaSessao fabrica_;
    std::chrono::milliseconds inatividade_;
    size_t maximo_;
    mutable std::mutex mutex_;
    Lista ordem_;
    std::unordered_map<std::string, Lista::iterator> sessoes_;
    std::condition_variable parar_;
    bool parando_ = false;
    std::thread faxineiro_;
};

}  // namespace orvalis

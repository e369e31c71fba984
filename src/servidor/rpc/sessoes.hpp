#pragma once
// Client sessions (the "Pragma: dssession" of each call): one session state per session,
// freed after an idle time-out and at stop. A client that never sends its session back makes a
// new one per call, so the number of sessions is capped too: past the cap the least recently
// used session is freed (of its part, see Parte).
#include "servidor/rpc/estado_sessao.hpp"

#include <chrono>
#include <list>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace orvalis {

class GerenciadorSessoes {
public:
    // Parts of the sessions when the cap is at least kPartes x 1,024 (see Parte).
    static constexpr size_t kPartes = 16;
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
    // The sessions fall into parts by their id, each with its lock, its order and its share of
    // the cap: every call takes one lock, and the network threads would otherwise all queue on a
    // single one (at 1,000 connections that lock cost TesteSimples about a tenth). A cap too small
    // to share keeps one part, so the least recently used of all goes first.
    struct Parte {
        mutable std::mutex mutex;
        Lista ordem;
        std::unordered_map<std::string, Lista::iterator> sessoes;
        size_t maximo = 1;
    };
    Parte& ParteDe(const std::string& id) { return *partes_[std::hash<std::string>{}(id) % partes_.size()]; }
    FabricaSessao fabrica_;
    std::chrono::milliseconds inatividade_;
    std::vector<std::unique_ptr<Parte>> partes_;
    std::mutex mutex_;  // of the cleaner's stop
    std::condition_variable parar_;
    bool parando_ = false;
    std::thread faxineiro_;
};

}  // namespace orvalis

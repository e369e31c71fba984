#pragma once
// Client sessions (the "Pragma: dssession" of each call): one TMetodosFH instance per session,
// freed after an idle time-out and at stop, so sessions cannot pile up without bound.
#include "servidor/rpc/metodos_fh.hpp"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace orvalis {

class GerenciadorSessoes {
public:
    GerenciadorSessoes(TServerContainer1& container, std::chrono::milliseconds inatividade);
    ~GerenciadorSessoes();

    struct Sessao {
        std::string id;
        std::shared_ptr<TMetodosFH> metodos;
    };
    // The session named by the client, or a new one when it names none, an unknown or an
    // expired one.
    Sessao Obter(const std::string& id);
    void Expirar();
    void EncerrarTodas();
    size_t Quantidade() const;

private:
    struct Entrada {
        std::shared_ptr<TMetodosFH> metodos;
        std::chrono::steady_clock::time_point ultimoUso;
    };
    TServerContainer1& container_;
    std::chrono::milliseconds inatividade_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Entrada> sessoes_;
    std::condition_variable parar_;
    bool parando_ = false;
    std::thread faxineiro_;
};

}  // namespace orvalis

/*
 * Keeps session states by id, dropping those idle too long and, at the cap, the least recently
 * used. A list ordered by last use holds the entries and a map finds them by id; both change
 * together under one mutex. A background thread sweeps the idle ones.
 */
#include "servidor/rpc/sessoes.hpp"

#include "servidor/rpc/container.hpp"

#include <algorithm>
#include <vector>

namespace orvalis {

GerenciadorSessoes::GerenciadorSessoes(FabricaSessao fabrica, std::chrono::milliseconds inatividade, size_t maximo)
    : fabrica_(std::move(fabrica)), inatividade_(inatividade), maximo_(std::max<size_t>(1, maximo)) {
    faxineiro_ = std::thread([this] {
        // A quarter of the idle limit, within bounds: 2 minutes gives a sweep every 30 s, 200 ms
        // gives 100 ms, not 50.
        auto intervalo = std::clamp(inatividade_ / 4, std::chrono::milliseconds(100), std::chrono::milliseconds(60000));
        std::unique_lock t(mutex_);
        while (!parar_.wait_for(t, intervalo, [this] { return parando_; })) {
            // Expirar takes the mutex itself.
            t.unlock();
            Expirar();
            t.lock();
        }
    });
}

GerenciadorSessoes::~GerenciadorSessoes() {
    {
        // Set under the mutex, so the sweeper cannot miss it between testing the flag and
        // sleeping.
        std::lock_guard t(mutex_);
        parando_ = true;
    }
    parar_.notify_all();
    faxineiro_.join();
}

// An unknown or expired id is not reused: the caller gets a new one back.
GerenciadorSessoes::Sessao GerenciadorSessoes::Obter(const std::string& id) {
    auto agora = std::chrono::steady_clock::now();
    std::shared_ptr<EstadoSessao> liberar;  // freed outside the lock
    std::lock_guard t(mutex_);
    if (!id.empty()) {
        auto it = sessoes_.find(id);
        if (it != sessoes_.end()) {
            if (agora - it->second->ultimoUso <= inatividade_) {
                it->second->ultimoUso = agora;
                ordem_.splice(ordem_.begin(), ordem_, it->second);
                return {id, it->second->estado};
            }
            liberar = std::move(it->second->estado);
            ordem_.erase(it->second);
            sessoes_.erase(it);
        }
    }
    if (sessoes_.size() >= maximo_) {
        liberar = std::move(ordem_.back().estado);
        sessoes_.erase(ordem_.back().id);
        ordem_.pop_back();
    }
    std::string novo = NovoGuid();
    // Runs under the mutex; if it throws, nothing has been inserted.
    auto estado = fabrica_();
    ordem_.push_front(Entrada{novo, estado, agora});
    sessoes_.emplace(novo, ordem_.begin());
    return {novo, estado};
}

void GerenciadorSessoes::Expirar() {
    auto agora = std::chrono::steady_clock::now();
    std::vector<std::shared_ptr<EstadoSessao>> liberar;
    std::lock_guard t(mutex_);
    // The back is the oldest, so the first live entry ends the sweep.
    while (!ordem_.empty() && agora - ordem_.back().ultimoUso > inatividade_) {
        liberar.push_back(std::move(ordem_.back().estado));
        sessoes_.erase(ordem_.back().id);
        ordem_.pop_back();
    }
}

void GerenciadorSessoes::EncerrarTodas() {
    // Declared before the lock, so the states are released after it.
    Lista todas;
    std::lock_guard t(mutex_);
    sessoes_.clear();
    todas.swap(ordem_);
}

size_t GerenciadorSessoes::Quantidade() const {
    std::lock_guard t(mutex_);
    return sessoes_.size();
}

}  // namespace orvalis

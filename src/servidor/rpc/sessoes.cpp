/*
 * Hands each call a session state and frees it when it has been idle too long, is displaced by
 * newer sessions or when all are ended. An id's hash selects one part; there the list orders
 * sessions by last use and the map points into that list, so both must change together under that
 * part's lock. The constructor builds the parts, then starts a thread that runs Expirar
 * periodically until the destructor stops it.
 */
#include "servidor/rpc/sessoes.hpp"

#include "servidor/rpc/container.hpp"

#include <algorithm>
#include <vector>

namespace orvalis {

GerenciadorSessoes::GerenciadorSessoes(FabricaSessao fabrica, std::chrono::milliseconds inatividade, size_t maximo)
    : fabrica_(std::move(fabrica)), inatividade_(inatividade) {
    maximo = std::max<size_t>(1, maximo);
    // The default of 50000 gives 16 parts of 3125 each, while 10000 is under 16384 and stays in
    // one part.
    const size_t partes = maximo >= kPartes * 1024 ? kPartes : 1;
    for (size_t i = 0; i < partes; ++i) {
        partes_.push_back(std::make_unique<Parte>());
        partes_.back()->maximo = maximo / partes;
    }
    faxineiro_ = std::thread([this] {
        // A quarter of the time-out within limits: 2 s gives 500 ms, 20 minutes gives 60 s.
        auto intervalo = std::clamp(inatividade_ / 4, std::chrono::milliseconds(100), std::chrono::milliseconds(60000));
        std::unique_lock t(mutex_);
        while (!parar_.wait_for(t, intervalo, [this] { return parando_; })) {
            // Released during the sweep so the destructor can set parando_; the predicate is
            // tested again before the next wait, so that stop is not missed.
            t.unlock();
            Expirar();
            t.lock();
        }
    });
}

GerenciadorSessoes::~GerenciadorSessoes() {
    {
        std::lock_guard t(mutex_);
        parando_ = true;
    }
    parar_.notify_all();
    faxineiro_.join();
}

GerenciadorSessoes::Sessao GerenciadorSessoes::Obter(const std::string& id) {
    auto agora = std::chrono::steady_clock::now();
    std::shared_ptr<EstadoSessao> liberar;  // freed outside the lock
    if (!id.empty()) {
        Parte& p = ParteDe(id);
        std::lock_guard t(p.mutex);
        auto it = p.sessoes.find(id);
        if (it != p.sessoes.end()) {
            if (agora - it->second->ultimoUso <= inatividade_) {
                it->second->ultimoUso = agora;
                // splice moves the node without invalidating the iterator held in the map.
                p.ordem.splice(p.ordem.begin(), p.ordem, it->second);
                return {id, it->second->estado};
            }
            liberar = std::move(it->second->estado);
            p.ordem.erase(it->second);
            p.sessoes.erase(it);
        }
    }
    std::string novo = NovoGuid();
    // Built with no lock held, so calls to the factory may overlap.
    auto estado = fabrica_();
    std::shared_ptr<EstadoSessao> excedente;
    Parte& p = ParteDe(novo);
    std::lock_guard t(p.mutex);
    // maximo is at least 1, so a full part has a last entry to displace.
    if (p.sessoes.size() >= p.maximo) {
        excedente = std::move(p.ordem.back().estado);
        p.sessoes.erase(p.ordem.back().id);
        p.ordem.pop_back();
    }
    p.ordem.push_front(Entrada{novo, estado, agora});
    p.sessoes.emplace(novo, p.ordem.begin());
    return {novo, estado};
}

void GerenciadorSessoes::Expirar() {
    auto agora = std::chrono::steady_clock::now();
    std::vector<std::shared_ptr<EstadoSessao>> liberar;
    for (auto& parte : partes_) {
        Parte& p = *parte;
        std::lock_guard t(p.mutex);
        while (!p.ordem.empty() && agora - p.ordem.back().ultimoUso > inatividade_) {
            liberar.push_back(std::move(p.ordem.back().estado));
            p.sessoes.erase(p.ordem.back().id);
            p.ordem.pop_back();
        }
    }
}

void GerenciadorSessoes::EncerrarTodas() {
    for (auto& parte : partes_) {
        Lista todas;  // freed outside the lock
        std::lock_guard t(parte->mutex);
        parte->sessoes.clear();
        todas.swap(parte->ordem);
    }
}

// Parts are counted one after another, so under traffic the sum is no exact snapshot.
size_t GerenciadorSessoes::Quantidade() const {
    size_t n = 0;
    for (const auto& parte : partes_) {
        std::lock_guard t(parte->mutex);
        n += parte->sessoes.size();
    }
    return n;
}

}  // namespace orvalis

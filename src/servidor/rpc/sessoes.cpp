#include "servidor/rpc/sessoes.hpp"

namespace orvalis {

GerenciadorSessoes::GerenciadorSessoes(TServerContainer1& container, std::chrono::milliseconds inatividade)
    : container_(container), inatividade_(inatividade) {
    faxineiro_ = std::thread([this] {
        auto intervalo = std::clamp(inatividade_ / 4, std::chrono::milliseconds(100), std::chrono::milliseconds(60000));
        std::unique_lock t(mutex_);
        while (!parar_.wait_for(t, intervalo, [this] { return parando_; })) {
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
    std::lock_guard t(mutex_);
    if (!id.empty()) {
        auto it = sessoes_.find(id);
        if (it != sessoes_.end() && agora - it->second.ultimoUso <= inatividade_) {
            it->second.ultimoUso = agora;
            return {id, it->second.metodos};
        }
        if (it != sessoes_.end()) sessoes_.erase(it);
    }
    std::string novo = NovoGuid();
    auto metodos = std::make_shared<TMetodosFH>(container_);
    sessoes_.emplace(novo, Entrada{metodos, agora});
    return {novo, metodos};
}

void GerenciadorSessoes::Expirar() {
    auto agora = std::chrono::steady_clock::now();
    std::vector<std::shared_ptr<TMetodosFH>> liberar;  // freed outside the lock
    std::lock_guard t(mutex_);
    for (auto it = sessoes_.begin(); it != sessoes_.end();) {
        if (agora - it->second.ultimoUso > inatividade_) {
            liberar.push_back(std::move(it->second.metodos));
            it = sessoes_.erase(it);
        } else {
            ++it;
        }
    }
}

void GerenciadorSessoes::EncerrarTodas() {
    std::unordered_map<std::string, Entrada> todas;
    std::lock_guard t(mutex_);
    todas.swap(sessoes_);
}

size_t GerenciadorSessoes::Quantidade() const {
    std::lock_guard t(mutex_);
    return sessoes_.size();
}

}  // namespace orvalis

#pragma once
// Calls in flight per user, capped: one user's calls to slow devices cannot take every thread
// of the device pool. A reservation is taken before a call is queued and given back when it ends.
#include <mutex>
#include <unordered_map>

namespace orvalis {

class LimitePorUsuario {
public:
    explicit LimitePorUsuario(size_t maximo) : maximo_(maximo) {}

    // False (nothing reserved) when the user already has the maximum in flight.
    bool Reservar(int usuario) {
        std::lock_guard t(mutex_);
        size_t& n = emCurso_[usuario];
        if (n >= maximo_) return false;
        ++n;
        return true;
    }
    void Liberar(int usuario) {
        std::lock_guard t(mutex_);
        auto it = emCurso_.find(usuario);
        if (it != emCurso_.end() && --it->second == 0) emCurso_.erase(it);
    }

private:
    const size_t maximo_;
    std::mutex mutex_;
    std::unordered_map<int, size_t> emCurso_;
};

}  // namespace orvalis

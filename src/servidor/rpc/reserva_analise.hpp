#pragma once
// A budget of request-body bytes being parsed at once, shared by every worker: large bodies in
// parallel cannot take the process's memory, the excess is refused with 503 instead.
#include "servidor/rpc/registro.hpp"

#include <atomic>
#include <cstddef>

namespace orvalis {

// Holds `bytes` of the shared budget for as long as it lives.
class ReservaAnalise {
public:
    ReservaAnalise(std::atomic<size_t>& total, size_t maximo, size_t bytes) : total_(total), bytes_(bytes) {
        size_t atual = total_.load();
        do {
            // one body alone may always be parsed when nothing else is
            if (atual > 0 && atual + bytes_ > maximo) throw ErroChamada(503, "Servidor ocupado: tente novamente em instantes");
        } while (!total_.compare_exchange_weak(atual, atual + bytes_));
    }
    ~ReservaAnalise() { total_ -= bytes_; }
    ReservaAnalise(const ReservaAnalise&) = delete;
    ReservaAnalise& operator=(const ReservaAnalise&) = delete;

private:
    std::atomic<size_t>& total_;
    size_t bytes_;
};

}  // namespace orvalis

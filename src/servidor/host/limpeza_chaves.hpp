#pragma once
// Removes the rows of ended session keys on a schedule: every login adds one, and a busy server
// would otherwise grow usuarios_sessoes without end.
#include "common/banco.hpp"
#include "dominio/chaves.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace orvalis {

class LimpezaChaves {
public:
    // Starts a thread that runs a removal every `periodo` (the first one right away).
    LimpezaChaves(PoolBanco& banco, ValidadeChaves validade, std::chrono::milliseconds periodo);
    // Stops the thread; a removal under way ends its batch first.
    ~LimpezaChaves();
    LimpezaChaves(const LimpezaChaves&) = delete;
    LimpezaChaves& operator=(const LimpezaChaves&) = delete;

private:
    void Rodar();

    PoolBanco& banco_;
    ValidadeChaves validade_;
    std::chrono::milliseconds periodo_;
    std::mutex mutex_;
    std::condition_variable sinal_;
    bool parar_ = false;
    std::thread thread_;
};

}  // namespace orvalis

#pragma once
// Removes rows that have outlived their use on a schedule, in batches, on a thread of its own:
// the rows of ended session keys (every login adds one) and audit rows older than the days kept
// would otherwise grow their tables without end on a busy server.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace orvalis {

class LimpezaPeriodica {
public:
    // Starts a thread that runs `apagar` every `periodo` (the first time right away). `apagar`
    // answers how many rows went; a pass that removed some logs `mensagem` followed by the
    // count, a pass that failed logs "Erro [nome]: " and the error, without values.
    LimpezaPeriodica(std::string nome, std::string mensagem, std::function<long long()> apagar,
                     std::chrono::milliseconds periodo);
    // Stops the thread; a removal under way ends its batch first.
    ~LimpezaPeriodica();
    LimpezaPeriodica(const LimpezaPeriodica&) = delete;
    LimpezaPeriodica& operator=(const LimpezaPeriodica&) = delete;

private:
    void Rodar();

    const std::string nome_, mensagem_;
    const std::function<long long()> apagar_;
    std::chrono::milliseconds periodo_;
    std::mutex mutex_;
    std::condition_variable sinal_;
    bool parar_ = false;
    std::thread thread_;
};

}  // namespace orvalis

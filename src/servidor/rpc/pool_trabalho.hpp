#pragma once
// A fixed set of threads for method bodies, which may block on slow devices for seconds:
// the network threads hand calls over and never wait for them.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orvalis {

class PoolTrabalho {
public:
    explicit PoolTrabalho(size_t threads) {
        for (size_t i = 0; i < std::max<size_t>(1, threads); ++i) threads_.emplace_back([this] { Laco(); });
    }
    ~PoolTrabalho() { Parar(); }

    void Postar(std::function<void()> tarefa) {
        {
            std::lock_guard t(mutex_);
            if (parado_) return;
            fila_.push_back(std::move(tarefa));
        }
        cv_.notify_one();
    }

    // Finishes the queued work and joins the threads.
    void Parar() {
        {
            std::lock_guard t(mutex_);
            parado_ = true;
        }
        cv_.notify_all();
        for (auto& th : threads_)
            if (th.joinable()) th.join();
    }

private:
    void Laco() {
        for (;;) {
            std::function<void()> tarefa;
            {
                std::unique_lock t(mutex_);
                cv_.wait(t, [this] { return parado_ || !fila_.empty(); });
                if (fila_.empty()) return;
                tarefa = std::move(fila_.front());
                fila_.pop_front();
            }
            tarefa();
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> fila_;
    std::vector<std::thread> threads_;
    bool parado_ = false;
};

}  // namespace orvalis

#pragma once
// A fixed set of threads for method bodies, which may block on slow devices for seconds:
// the network threads hand calls over and never wait for them. The queue of calls waiting for
// a thread is bounded, so a burst against slow devices cannot pile up memory and stale work:
// a call that finds it full is refused at once (the caller answers 503).
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orvalis {

class PoolTrabalho {
public:
    PoolTrabalho(size_t threads, size_t capacidadeFila) : capacidade_(std::max<size_t>(1, capacidadeFila)) {
        for (size_t i = 0; i < std::max<size_t>(1, threads); ++i) threads_.emplace_back([this] { Laco(); });
    }
    ~PoolTrabalho() { Parar(); }

    // Queues the task; false (and the task is dropped) when the queue is full or the pool stopped.
    [[nodiscard]] bool Postar(std::function<void()> tarefa) {
        {
            std::lock_guard t(mutex_);
            if (parado_ || fila_.size() >= capacidade_) return false;
            fila_.push_back(std::move(tarefa));
        }
        cv_.notify_one();
        return true;
    }

    // For the metrics: calls waiting for a thread, threads running one, threads.
    size_t Fila() {
        std::lock_guard t(mutex_);
        return fila_.size();
    }
    size_t Ocupadas() const { return ocupadas_.load(std::memory_order_relaxed); }
    size_t Threads() const { return threads_.size(); }
    size_t Capacidade() const { return capacidade_; }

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
            ocupadas_.fetch_add(1, std::memory_order_relaxed);
            tarefa();
            ocupadas_.fetch_sub(1, std::memory_order_relaxed);
        }
    }

    const size_t capacidade_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> fila_;
    std::vector<std::thread> threads_;
    bool parado_ = false;
    std::atomic<size_t> ocupadas_{0};
};

}  // namespace orvalis

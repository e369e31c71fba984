#pragma once
// A bounded set of threads for method bodies, which may block on slow devices for seconds:
// the network threads hand calls over and never wait for them. The queue of calls waiting for
// a thread is bounded, so a burst against slow devices cannot pile up memory and stale work:
// a call that finds it full is refused at once (the caller answers 503). A thread is started
// when a call finds none free, up to the set number, and then kept: a pool that is never busy
// holds no threads (each keeps its stack resident), and a busy one runs as before.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace orvalis {

class PoolTrabalho {
public:
    PoolTrabalho(size_t threads, size_t capacidadeFila)
        : maximo_(std::max<size_t>(1, threads)), capacidade_(std::max<size_t>(1, capacidadeFila)) {}
    ~PoolTrabalho() { Parar(); }

    // Queues the task; false (and the task is dropped) when the queue is full or the pool stopped.
    [[nodiscard]] bool Postar(std::function<void()> tarefa) {
        {
            std::lock_guard t(mutex_);
            if (parado_ || fila_.size() >= capacidade_) return false;
            fila_.push_back(std::move(tarefa));
            // more calls waiting than threads waiting for them: one more thread, while allowed
            if (fila_.size() > ociosas_ && threads_.size() < maximo_) {
                try {
                    threads_.emplace_back([this] { Laco(); });
                    return true;
                } catch (const std::system_error&) {
                    // no thread to be had now: the ones running take the call, if there are any
                    if (threads_.empty()) {
                        fila_.pop_back();
                        return false;
                    }
                }
            }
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
    size_t Threads() const { return maximo_; }  // the set number, started or not
    size_t Capacidade() const { return capacidade_; }

    // Finishes the queued work and joins the threads.
    void Parar() {
        {
            std::lock_guard t(mutex_);
            parado_ = true;
        }
        cv_.notify_all();
        // none is started once parado_ is set: the list no longer changes
        for (auto& th : threads_)
            if (th.joinable()) th.join();
    }

private:
    void Laco() {
        for (;;) {
            std::function<void()> tarefa;
            {
                std::unique_lock t(mutex_);
                while (!parado_ && fila_.empty()) {
                    ++ociosas_;
                    cv_.wait(t);
                    --ociosas_;
                }
                if (fila_.empty()) return;
                tarefa = std::move(fila_.front());
                fila_.pop_front();
            }
            ocupadas_.fetch_add(1, std::memory_order_relaxed);
            tarefa();
            ocupadas_.fetch_sub(1, std::memory_order_relaxed);
        }
    }

    const size_t maximo_;  // threads at most
    const size_t capacidade_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> fila_;
    std::vector<std::thread> threads_;
    bool parado_ = false;
    size_t ociosas_ = 0;  // threads waiting for a call
    std::atomic<size_t> ocupadas_{0};
};

}  // namespace orvalis

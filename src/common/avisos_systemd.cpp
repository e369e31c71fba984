/*
 * Sends the service's state to systemd and, under a watchdog, runs a thread that repeats the alive
 * notice while a health check passes.
 */
#include "common/avisos_systemd.hpp"

#include <systemd/sd-daemon.h>

namespace orvalis::systemd {

void Pronto() { sd_notify(0, "READY=1"); }
void Parando() { sd_notify(0, "STOPPING=1"); }
void Vivo() { sd_notify(0, "WATCHDOG=1"); }

std::chrono::milliseconds IntervaloVigia() {
    uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) <= 0 || usec == 0) return std::chrono::milliseconds(0);
    // Microseconds to half in milliseconds: 30000000 gives 15000. The floor of 1 keeps a tiny
    // interval from reading as zero, which means off.
    return std::chrono::milliseconds(std::max<uint64_t>(1, usec / 2000));
}

Vigia::Vigia(std::function<bool()> saudavel) : saudavel_(std::move(saudavel)) {
    const auto intervalo = IntervaloVigia();
    if (intervalo.count() == 0) return;
    thread_ = std::thread([this, intervalo] {
        std::unique_lock t(mutex_);
        while (!parar_) {
            // The check runs unlocked, so the destructor can set the flag meanwhile; the wait's
            // predicate then sees it at once.
            t.unlock();
            if (saudavel_()) Vivo();
            t.lock();
            cv_.wait_for(t, intervalo, [this] { return parar_; });
        }
    });
}

Vigia::~Vigia() {
    {
        std::lock_guard t(mutex_);
        parar_ = true;
    }
    cv_.notify_all();
    // Not joinable when no watchdog started the thread; otherwise this waits for a check in
    // progress to return.
    if (thread_.joinable()) thread_.join();
}

}  // namespace orvalis::systemd

#pragma once
// What a daemon tells systemd under Type=notify (through libsystemd, on $NOTIFY_SOCKET): ready
// once it serves, stopping when its stop begins, alive at each watchdog interval. Outside
// systemd (no NOTIFY_SOCKET) every call does nothing.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace orvalis::systemd {

void Pronto();   // READY=1
void Parando();  // STOPPING=1
void Vivo();     // WATCHDOG=1
// How often to say Vivo(): half of the unit's WatchdogSec; zero when the watchdog is off.
std::chrono::milliseconds IntervaloVigia();

// A thread that says Vivo() at each watchdog interval while `saudavel` answers true. It runs only
// under a watchdog. `saudavel` must go through what would stop if the service hung (for the server
// a request to its own listener), so a hung service stops being vouched for and systemd restarts it.
class Vigia {
public:
    explicit Vigia(std::function<bool()> saudavel);
    ~Vigia();
    Vigia(const Vigia&) = delete;
    Vigia& operator=(const Vigia&) = delete;

private:
    std::function<bool()> saudavel_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool parar_ = false;
    std::thread thread_;
};

}  // namespace orvalis::systemd

#pragma once
// The two broadcast channels the service runs from start to stop: a keep-alive and the alarm
// totals of every management server, each every five seconds to every listener.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace orvalis {

class TServerContainer1;

class CanaisDifusao {
public:
    // Starts CallBackTotalAlarmes, then CallBackKeepAlive, each on a thread of its own.
    explicit CanaisDifusao(TServerContainer1& container);
    ~CanaisDifusao() { Parar(); }
    // Ends both within about a second, unless a cycle is waiting on a management database: that
    // wait ends first, within the database's time limits ([servidor] xnm_conectar_s, xnm_consulta_s).
    void Parar();

private:
    void CallBackKeepAlive();
    void CallBackTotalAlarmes();
    // Five one-second sleeps, leaving early at the stop; false when stopping.
    bool Intervalo();
    bool Parando() const;

    TServerContainer1& container_;
    std::atomic<bool> parar_{false};
    std::mutex mutex_;
    std::condition_variable cv_;
    std::thread alarmes_, keepAlive_;
};

}  // namespace orvalis

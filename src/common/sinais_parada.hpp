#pragma once
// The stop signals of a daemon (SIGTERM, SIGINT): blocked in every thread, so that one thread
// alone receives them by waiting. Construct before any thread starts; SIGPIPE is ignored too,
// a peer that goes away is an error on the socket, not the end of the process.
#include <csignal>
#include <pthread.h>

namespace orvalis {

class SinaisParada {
public:
    SinaisParada() {
        sigemptyset(&sinais_);
        sigaddset(&sinais_, SIGTERM);
        sigaddset(&sinais_, SIGINT);
        pthread_sigmask(SIG_BLOCK, &sinais_, nullptr);
        std::signal(SIGPIPE, SIG_IGN);
    }
    // Blocks until a stop signal arrives; answers it.
    int Esperar() const {
        int sinal = 0;
        sigwait(&sinais_, &sinal);
        return sinal;
    }

private:
    sigset_t sinais_;
};

}  // namespace orvalis

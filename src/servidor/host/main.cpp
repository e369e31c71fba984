// servidor: the Orvalis server daemon. Runs in the foreground; SIGTERM or SIGINT stop it.
#include "servidor/host/servico.hpp"

#include <csignal>
#include <iostream>
#include <pthread.h>

int main() {
    // Block the stop signals before any thread starts, then wait for them here.
    sigset_t sinais;
    sigemptyset(&sinais);
    sigaddset(&sinais, SIGTERM);
    sigaddset(&sinais, SIGINT);
    pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    orvalis::Instalacao instalacao = orvalis::Instalacao::DoExecutavel();
    orvalis::TOrvalis_Servidor servico(instalacao);
    if (!servico.ServiceStart()) {
        std::cerr << "O servidor não pôde iniciar: " << servico.ErroInicio << "\n";
        return 1;
    }
    int sinal = 0;
    sigwait(&sinais, &sinal);
    servico.ServiceStop();
    return 0;
}

// servidor: the Orvalis server daemon. Runs in the foreground; SIGTERM or SIGINT stop it.
#include "servidor/host/servico.hpp"
#include "servidor/methods/grupos.hpp"
#include "servidor/web/proxy_js.hpp"

#include <csignal>
#include <iostream>
#include <pthread.h>
#include <string_view>

int main(int argc, char** argv) {
    // --gerar-proxy-js <file>: writes the JavaScript client of the published methods and exits
    // (run by the build, so the installed web folder already holds it).
    if (argc == 3 && std::string_view(argv[1]) == "--gerar-proxy-js") {
        if (orvalis::GravarProxyJs(orvalis::RegistroMetodos(), argv[2])) return 0;
        std::cerr << "Não foi possível gravar " << argv[2] << "\n";
        return 1;
    }
    if (argc > 1) {
        std::cerr << "Uso: servidor [--gerar-proxy-js <arquivo>]\n";
        return 2;
    }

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

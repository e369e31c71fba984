// servidor: the Orvalis server daemon. Runs in the foreground; SIGTERM or SIGINT stop it.
#include "common/banco.hpp"
#include "common/sinais_parada.hpp"
#include "servidor/host/servico.hpp"
#include "servidor/methods/grupos.hpp"
#include "servidor/web/proxy_js.hpp"

#include <iostream>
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

    const orvalis::SinaisParada sinais;  // before any thread starts; waited for here

    {
        orvalis::TOrvalis_Servidor servico(orvalis::Instalacao::DoExecutavel());
        if (!servico.ServiceStart()) {
            std::cerr << "O servidor não pôde iniciar: " << servico.ErroInicio << "\n";
            return 1;
        }
        sinais.Esperar();
        servico.ServiceStop();
    }
    orvalis::EncerrarFirebird();
    return 0;
}

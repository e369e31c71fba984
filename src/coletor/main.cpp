// coletor: the Orvalis collector daemon. Runs in the foreground; SIGTERM or SIGINT stop it.
// "-debug" adds the debug lines to logs/coletor.log and keeps the raw walk outputs in
// logs/coletas/ (when that folder exists).
#include "coletor/servico.hpp"
#include "common/avisos_systemd.hpp"
#include "common/banco.hpp"
#include "common/sinais_parada.hpp"

#include <iostream>
#include <string_view>
#include <thread>

int main(int argc, char** argv) {
    const orvalis::SinaisParada sinais;  // before any thread starts

    bool debug = false;
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "-debug") debug = true;

    int codigo = 0;
    {
        orvalis::TOrvalis_Coletor servico(orvalis::Instalacao::DoExecutavel(), debug);
        if (!servico.ServiceStart()) {
            std::cerr << "O coletor não pôde iniciar: veja logs/coletor.log\n";
            codigo = 1;
        } else {
            orvalis::systemd::Pronto();  // the database is open (and the metrics port, when set)
            std::thread parada([&] {
                sinais.Esperar();
                servico.ServiceStop();
            });
            servico.ServiceExecute();
            parada.join();
        }
    }
    // also after a refused start, which may have opened the database
    orvalis::EncerrarFirebird();
    return codigo;
}

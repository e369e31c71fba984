// trawlix: SNMP walk console tool. Exit codes: 0 after a walk or asked-for help, 1 on a bad
// command line, 2 when the network layer cannot start.
#include "trawlix/trawlix.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> argumentos(argv, argv + argc);
    orvalis::CTrawlix ferramenta;
    return ferramenta.Executar(argumentos);
}

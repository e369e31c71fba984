// trawlix: SNMP walk console tool. Exit codes: 0 after a walk or asked-for help, 1 on a bad
// command line, 2 when the network layer cannot start.
#include "trawlix/trawlix.hpp"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    // On a pipe or a file the variable lines leave as a 16 KB buffer fills (on a terminal, line
    // by line): a reader wakes once per buffer, not once per answer. Messages flush it, in order.
    static char buffer[16384];
    if (!::isatty(STDOUT_FILENO)) std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    std::vector<std::string> argumentos(argv, argv + argc);
    orvalis::CTrawlix ferramenta;
    return ferramenta.Executar(argumentos);
}

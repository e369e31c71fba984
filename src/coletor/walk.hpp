#pragma once
// One walk: the walk tool run as a child process (argv, no shell), its standard output and
// standard error read through a pipe. The child is killed when the walk outlives its limit or
// the collector stops, and dies with the thread that started it, so no walk outlives the
// collector.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalis {

struct ResultadoWalk {
    std::string saida;     // everything the tool wrote, as read (empty when it went to `aoLer`)
    bool concluido = false;  // the tool ran and exited with 0
    std::string erro;      // why not, when not concluded
};

// `aoLer`, when given, receives each piece of output as it is read, instead of `saida`.
ResultadoWalk ExecutarWalk(const std::filesystem::path& programa, const std::vector<std::string>& argumentos,
                           const std::filesystem::path& pastaTrabalho, std::chrono::milliseconds limite,
                           const std::atomic<bool>& parar, const std::function<void(std::string_view)>& aoLer = {});

// The walk tool's command line for one column: "-r:HOST -v:2 -c:COMMUNITY -os:FIRST -op:LAST",
// with "-p:PORT" when the port is not 161.
std::vector<std::string> ArgumentosWalk(const std::string& host, unsigned short porta, const std::string& community,
                                        const std::string& primeiroOid, const std::string& ultimoOid);

}  // namespace orvalis

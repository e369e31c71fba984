#pragma once
// The HTTP listener: asynchronous I/O on a few network threads, keep-alive, a limit on request
// bodies (413 above it) and a clean 400 for requests that cannot be parsed.
#include "servidor/rpc/http.hpp"

#include <memory>
#include <string>

namespace orvalis {

struct OpcoesHttp {
    std::string endereco;          // empty = every local address
    unsigned short porta = 211;
    size_t maxCorpo = 16 * 1024 * 1024;
    unsigned threadsRede = 2;
};

class ServidorHttp {
public:
    ServidorHttp(OpcoesHttp opcoes, ManipuladorHttp manipulador);
    ~ServidorHttp();
    // Binds and starts accepting; raises std::runtime_error when the port cannot be bound.
    void Iniciar();
    // Stops accepting and closes every connection.
    void Parar();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// True when a listening socket can be opened (and closed again) on the port, on the given
// address or, when it is empty, on every local address.
bool PortaLivre(const std::string& endereco, unsigned short porta);

}  // namespace orvalis

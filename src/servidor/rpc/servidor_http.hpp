#pragma once
// The HTTP listener: asynchronous I/O on a few network threads, keep-alive, a limit on request
// bodies (413 above it) and a clean 400 for requests that cannot be parsed. Slow and idle
// clients are bounded: a header must arrive in time, idle connections are closed, the number
// of connections is capped (in all and per client address), the request bytes all connections
// hold together have one budget (503 past it), and running out of file descriptors pauses
// accepting instead of spinning.
#include "servidor/rpc/http.hpp"

#include <chrono>
#include <vector>
#include <functional>
#include <memory>
#include <string>

namespace orvalis {

struct PedidoUpgrade;  // servidor/callback/upgrade.hpp

struct OpcoesHttp {
    std::string endereco;          // empty = every local address
    unsigned short porta = 211;
    size_t maxCorpo = 1024 * 1024;
    unsigned threadsRede = 2;  // each runs its own event loop
    size_t maxConexoes = 10000;                    // open connections at most; more are closed at once
    size_t maxConexoesPorEndereco = 1000;          // open connections of one client address at most
    // Request bytes held by every connection together (bodies announced or being received,
    // headers beyond a connection's read buffer); a request past it is answered 503 and its
    // connection closed. Never less than one largest body.
    size_t maxBytesPedidos = 64 * 1024 * 1024;
    std::chrono::seconds tempoCabecalho{10};       // a request's header must arrive within this
    std::chrono::seconds tempoOcioso{60};          // a connection idle for longer is closed
    // Proxies whose X-Real-IP header gives the client's address (addresses as text, normalized):
    // behind one, the login back-off and the audit trail count the clients, not the proxy.
    std::vector<std::string> proxiesConfiaveis;
    // Takes over a connection that asks for a WebSocket on the callback path (none: plain HTTP).
    std::function<void(PedidoUpgrade&&)> aoAtualizar;
    // Told of a request refused here, before any handler (413: body over the limit), for the metrics.
    std::function<void(int status)> aoRecusar;
};

class ServidorHttp {
public:
    ServidorHttp(OpcoesHttp opcoes, ManipuladorHttp manipulador);
    ~ServidorHttp();
    // Binds and starts accepting; raises std::runtime_error when the port cannot be bound.
    void Iniciar();
    // The first half of a clean stop: stops accepting, closes the connections waiting for a
    // request, and waits up to `limite` for the requests in flight to be answered (each with
    // "Connection: close"); those still running then are answered 503 at once.
    void Drenar(std::chrono::milliseconds limite);
    // Stops accepting and closes every connection.
    void Parar();
    // Request bytes the connections hold at this moment (counted against maxBytesPedidos).
    size_t BytesRetidos() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// True when a listening socket can be opened (and closed again) on the port, on the given
// address or, when it is empty, on every local address.
bool PortaLivre(const std::string& endereco, unsigned short porta);

}  // namespace orvalis

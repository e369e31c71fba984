#pragma once
// Sockets on 127.0.0.1 for test peers: a listening socket on a free port, and free ports.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/time.h>

#include <mutex>
#include <set>
#include <string>

namespace orvalis::teste {

// A socket bound to 127.0.0.1 on a port the system picks; `porta` receives it. A stream socket
// is also put to listen.
inline int AbrirLoopback(unsigned short& porta, int tipo = SOCK_STREAM) {
    int fd = ::socket(AF_INET, tipo, 0);
    int um = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    porta = ntohs(a.sin_port);
    if (tipo == SOCK_STREAM) ::listen(fd, 16);
    return fd;
}

// A port free at this moment (the socket that found it is closed again), never one this process
// was handed before: a port found free but not yet taken by the peer it was meant for (a server
// still starting) is free again for the system, and two peers of one test must not meet on it.
inline unsigned short PortaLivre(int tipo = SOCK_STREAM) {
    static std::mutex mutex;
    static std::set<unsigned short> dadas;
    for (;;) {
        unsigned short porta = 0;
        ::close(AbrirLoopback(porta, tipo));
        std::lock_guard trava(mutex);
        if (dadas.insert(porta).second || dadas.size() > 20000) return porta;
    }
}

// One request sent from the given loopback address (another client, as the server sees it); the
// whole answer, read until the server closes.
inline std::string PedirDe(const char* origem, unsigned short porta, const std::string& pedido) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in o{};
    o.sin_family = AF_INET;
    ::inet_pton(AF_INET, origem, &o.sin_addr);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(porta);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string resposta;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&o), sizeof o) == 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::send(fd, pedido.data(), pedido.size(), MSG_NOSIGNAL) == ssize_t(pedido.size())) {
        char buf[4096];
        for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) resposta.append(buf, size_t(n));
    }
    ::close(fd);
    return resposta;
}

}  // namespace orvalis::teste

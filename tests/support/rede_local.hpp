#pragma once
// Sockets on 127.0.0.1 for test peers: a listening socket on a free port, and free ports.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/time.h>

#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <string>

namespace orvalis::teste {

// 127.0.0.1 at a port (0: any the system picks).
inline sockaddr_in EnderecoLoopback(unsigned short porta = 0) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(porta);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A socket bound to 127.0.0.1 on a port the system picks; `porta` receives it. A stream socket
// is also put to listen.
inline int AbrirLoopback(unsigned short& porta, int tipo = SOCK_STREAM) {
    int fd = ::socket(AF_INET, tipo, 0);
    int um = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
    sockaddr_in a = EnderecoLoopback();
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    porta = ntohs(a.sin_port);
    if (tipo == SOCK_STREAM) ::listen(fd, 16);
    return fd;
}

// A port free at this moment (checked by binding it), never one this process was handed before:
// a port found free but not yet taken by the peer it was meant for (a server still starting) is
// free again for the system, and two peers of one test must not meet on it. It is drawn at random
// below the system's ephemeral range: a port the kernel hands out (to a client's connection or to
// another process asking for any port) could be taken by anyone between the check and the bind,
// which made parallel test processes meet on one port.
inline unsigned short PortaLivre(int tipo = SOCK_STREAM) {
    static std::mutex mutex;
    static std::set<unsigned short> dadas;
    static std::mt19937 sorteio(std::random_device{}() ^ unsigned(::getpid()));
    static const unsigned inicio = [] {
        unsigned efemeras = 32768;
        std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> efemeras;
        return efemeras > 11024 ? efemeras - 10000 : 1024u;
    }();
    std::lock_guard trava(mutex);
    for (int tentativa = 0;; ++tentativa) {
        unsigned short porta = tentativa < 2000 ? static_cast<unsigned short>(inicio + sorteio() % 10000) : 0;
        if (porta != 0) {
            if (dadas.count(porta)) continue;
            int fd = ::socket(AF_INET, tipo, 0);
            sockaddr_in a = EnderecoLoopback(porta);
            bool livre = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(fd);
            if (!livre) continue;
        } else {
            ::close(AbrirLoopback(porta, tipo));  // the range is full: any port the system gives
        }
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
    sockaddr_in a = EnderecoLoopback(porta);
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

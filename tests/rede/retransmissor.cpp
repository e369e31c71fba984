#include "rede/retransmissor.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace orvalis::rede {

const char* NomeModo(ModoRede modo) {
    switch (modo) {
        case ModoRede::Normal: return "normal";
        case ModoRede::Lento: return "lento";
        case ModoRede::Mudo: return "mudo";
        case ModoRede::FechaNoMeio: return "fecha no meio";
    }
    return "?";
}

// One client connection and, unless it was accepted in silence, its connection to the device.
struct Retransmissor::Ligacao {
    int cliente = -1, dispositivo = -1;
    std::mutex mutex;
    bool encerrada = false;
    // Shuts down without closing: this wakes a pump blocked in recv on either socket, while the
    // descriptor numbers stay taken until the destructor, so no pump can touch a number that was
    // reused. Calls after the first do nothing.
    void Encerrar() {
        std::lock_guard t(mutex);
        if (encerrada) return;
        encerrada = true;
        ::shutdown(cliente, SHUT_RDWR);
        if (dispositivo >= 0) ::shutdown(dispositivo, SHUT_RDWR);
    }
    ~Ligacao() {
        ::close(cliente);
        if (dispositivo >= 0) ::close(dispositivo);
    }
};

namespace {

sockaddr_in EnderecoIPv4(const std::string& ip, unsigned short porta) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(porta);
    if (::inet_pton(AF_INET, ip.c_str(), &a.sin_addr) != 1 || (ntohl(a.sin_addr.s_addr) >> 24) != 127)
        throw std::invalid_argument("the simulated network lives on 127.0.0.0/8 only: " + ip);
    return a;
}

// send may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a closed peer an error
// here instead of a SIGPIPE, which by default ends the process.
bool EnviarTudo(int fd, const char* dados, size_t n) {
    while (n > 0) {
        ssize_t e = ::send(fd, dados, n, MSG_NOSIGNAL);
        if (e <= 0) return false;
        dados += e;
        n -= size_t(e);
    }
    return true;
}

}  // namespace

Retransmissor::Retransmissor(std::string endereco, unsigned short porta, unsigned short portaDispositivo)
    : endereco_(std::move(endereco)), portaDispositivo_(portaDispositivo) {
    sockaddr_in a = EnderecoIPv4(endereco_, porta);
    fdEscuta_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int um = 1;
    ::setsockopt(fdEscuta_, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
    if (::bind(fdEscuta_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fdEscuta_, 64) != 0) {
        ::close(fdEscuta_);
        throw std::runtime_error("relay: cannot listen on " + endereco_ + ":" + std::to_string(porta));
    }
    socklen_t n = sizeof a;
    ::getsockname(fdEscuta_, reinterpret_cast<sockaddr*>(&a), &n);
    porta_ = ntohs(a.sin_port);
    aceitador_ = std::thread([this] { Aceitar(); });
}

// The order matters: once the acceptor is joined no connection can be added, then ending the
// connections wakes their pumps, and the wait releases mutex_ so they can count themselves out. A
// pump inside its Lento delay finishes that sleep first.
Retransmissor::~Retransmissor() {
    parar_ = true;
    ::shutdown(fdEscuta_, SHUT_RDWR);
    aceitador_.join();
    ::close(fdEscuta_);
    std::unique_lock t(mutex_);
    for (auto& l : ligacoes_) l->Encerrar();
    fim_.wait(t, [this] { return bombas_ == 0; });
}

void Retransmissor::Definir(ModoRede modo, std::chrono::milliseconds atraso) {
    // Stored before the mode, so a pump that sees Lento newly set also finds its delay.
    atrasoMs_ = int(atraso.count());
    modo_ = modo;
}

void Retransmissor::Aceitar() {
    while (!parar_) {
        pollfd p{fdEscuta_, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        int fd = ::accept(fdEscuta_, nullptr, nullptr);
        if (fd < 0) continue;
        int um = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
        auto l = std::make_shared<Ligacao>();
        l->cliente = fd;
        // Decided once, at accept: a connection taken in silence has no device for its whole life,
        // even if the mode changes later.
        if (modo_ != ModoRede::Mudo) {
            l->dispositivo = ::socket(AF_INET, SOCK_STREAM, 0);
            ::setsockopt(l->dispositivo, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
            sockaddr_in d = EnderecoIPv4("127.0.0.1", portaDispositivo_);
            if (::connect(l->dispositivo, reinterpret_cast<sockaddr*>(&d), sizeof d) != 0)
                continue;  // a device that is down: the connection closes at once (l's destructor)
        }
        std::lock_guard t(mutex_);
        // connections that ended are forgotten, so a long run keeps a bounded list
        std::erase_if(ligacoes_, [](const std::shared_ptr<Ligacao>& x) {
            std::lock_guard t2(x->mutex);
            return x->encerrada;
        });
        ligacoes_.push_back(l);
        // each direction on its own detached thread, counted so the destructor can wait for them
        for (bool doDispositivo : {false, true}) {
            if (doDispositivo && l->dispositivo < 0) break;
            // Counted before the thread starts, so the destructor cannot see zero while a pump is
            // still about to run.
            ++bombas_;
            std::thread([this, l, doDispositivo] {
                Bombear(l, doDispositivo);
                std::lock_guard t2(mutex_);
                if (--bombas_ == 0) fim_.notify_all();
            }).detach();
        }
    }
}

void Retransmissor::Bombear(std::shared_ptr<Ligacao> l, bool doDispositivo) {
    const int de = doDispositivo ? l->dispositivo : l->cliente;
    const int para = doDispositivo ? l->cliente : l->dispositivo;
    char buf[16384];
    for (;;) {
        ssize_t n = ::recv(de, buf, sizeof buf, 0);
        if (n <= 0) break;
        if (para < 0) continue;  // accepted in silence: what the client sends goes nowhere
        if (!doDispositivo) {
            if (!EnviarTudo(para, buf, size_t(n))) break;
            continue;
        }
        // Read after recv for each piece, so a change of mode also reaches connections already
        // open. Requests from the client were passed on above in whatever mode.
        const ModoRede modo = modo_.load();
        if (modo == ModoRede::Mudo) continue;
        if (modo == ModoRede::Lento) std::this_thread::sleep_for(std::chrono::milliseconds(atrasoMs_.load()));
        if (modo == ModoRede::FechaNoMeio) {
            // Rounds up: of 10 bytes 5 are sent, and a single byte still goes out. The cut is
            // counted before Encerrar, so a client that sees this close finds it in Cortadas.
            EnviarTudo(para, buf, size_t(n + 1) / 2);
            ++cortadas_;
            break;
        }
        if (!EnviarTudo(para, buf, size_t(n))) break;
    }
    l->Encerrar();
}

}  // namespace orvalis::rede

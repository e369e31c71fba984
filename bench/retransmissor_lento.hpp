/*
 * Delays UDP answers by a fixed time while passing questions on at once. The constructor binds one
 * socket per listening address and then starts a single thread, whose loop polls the listening and
 * per-client sockets, forwards questions, queues answers with a release time and sends those that
 * are due. After the start only that thread touches the sockets, the map and the queue, so they
 * need no lock; the atomic stop flag is the one thing the destructor shares with it.
 */
#pragma once
// A UDP relay that holds every answer for a fixed time before passing it on, as the round trip
// to a distant device: one listening address per device, all served by one thread. Each
// client (address and port) gets its own socket towards the device, so answers find their way
// back.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <queue>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace orvalis::bench {

class RetransmissorLento {
public:
    struct Par {
        std::string escuta, dispositivo;  // IPv4 addresses
        unsigned short portaEscuta, portaDispositivo;
    };

    // Throws when an address cannot be bound. Ports are given in host byte order.
    RetransmissorLento(const std::vector<Par>& pares, std::chrono::milliseconds atraso) : atraso_(atraso) {
        for (const Par& p : pares) {
            Escuta e;
            e.fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in a = Endereco(p.escuta, p.portaEscuta);
            if (e.fd < 0 || ::bind(e.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
                throw std::runtime_error("relay: cannot listen on " + p.escuta);
            e.dispositivo = Endereco(p.dispositivo, p.portaDispositivo);
            escutas_.push_back(e);
        }
        // Started last, because Rodar reads escutas_ without a lock and the list must not change
        // from here on.
        thread_ = std::thread([this] { Rodar(); });
    }
    ~RetransmissorLento() {
        parar_ = true;
        // Joined before any descriptor is closed, since the loop may still be polling or sending
        // on them; it sees the flag within about one 20 ms wait.
        thread_.join();
        for (auto& [chave, s] : saidas_) ::close(s.fd);
        for (auto& e : escutas_) ::close(e.fd);
    }
    RetransmissorLento(const RetransmissorLento&) = delete;
    RetransmissorLento& operator=(const RetransmissorLento&) = delete;

private:
    using Relogio = std::chrono::steady_clock;
    struct Escuta {
        int fd = -1;
        sockaddr_in dispositivo{};
    };
    struct Saida {  // the socket of one client towards its device
        int fd = -1;
        size_t escuta = 0;
        sockaddr_in cliente{};
        // Time of the last question, not of the last answer; expiry counts from it.
        Relogio::time_point uso;
    };
    struct Pendente {
        Relogio::time_point quando;
        int fd;
        sockaddr_in destino;
        std::string dados;
        // Reversed by std::greater in the queue, so the earliest release time is on top.
        bool operator>(const Pendente& o) const { return quando > o.quando; }
    };

    static sockaddr_in Endereco(const std::string& ip, unsigned short porta) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(porta);
        ::inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
        return a;
    }

    void Rodar() {
        // Larger than any UDP payload over IPv4, so no datagram is cut.
        char buf[65536];
        while (!parar_) {
            std::vector<pollfd> fds;
            for (auto& e : escutas_) fds.push_back({e.fd, POLLIN, 0});
            // Pointers stay valid when SaidaDe inserts, because std::map does not move its nodes;
            // erasing waits until the end of the pass.
            std::vector<Saida*> olhadas;  // a question below may add a socket: these are the polled ones
            for (auto& [chave, s] : saidas_) {
                fds.push_back({s.fd, POLLIN, 0});
                olhadas.push_back(&s);
            }
            int espera = 20;
            // Rounded up so that a fraction of a millisecond does not become a zero wait and a
            // busy loop: 3.2 ms left waits 4, an overdue answer waits 0, and 50 ms left is capped
            // at 20 so the stop flag is still checked.
            if (!fila_.empty())
                espera = std::max<int>(0, int(std::chrono::ceil<std::chrono::milliseconds>(fila_.top().quando - Relogio::now()).count()));
            ::poll(fds.data(), fds.size(), std::min(espera, 20));
            const auto agora = Relogio::now();
            for (size_t i = 0; i < escutas_.size(); ++i) {  // questions go on at once
                if (!(fds[i].revents & POLLIN)) continue;
                sockaddr_in cliente{};
                socklen_t n = sizeof cliente;
                ssize_t lidos = ::recvfrom(escutas_[i].fd, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&cliente), &n);
                if (lidos <= 0) continue;
                Saida& s = SaidaDe(i, cliente);
                s.uso = agora;
                ::send(s.fd, buf, size_t(lidos), 0);
            }
            for (size_t k = 0; k < olhadas.size(); ++k) {  // answers wait
                const Saida& s = *olhadas[k];
                // Client sockets follow the listeners in fds: with 2 listeners, olhadas[0] is
                // fds[2].
                if (!(fds[escutas_.size() + k].revents & POLLIN)) continue;
                ssize_t lidos = ::recv(s.fd, buf, sizeof buf, MSG_DONTWAIT);
                // Queued with the listening descriptor, so the client gets the answer from the
                // address it asked, even if its own socket has expired by then.
                if (lidos > 0) fila_.push({agora + atraso_, escutas_[s.escuta].fd, s.cliente, std::string(buf, size_t(lidos))});
            }
            while (!fila_.empty() && fila_.top().quando <= Relogio::now()) {
                const Pendente& p = fila_.top();
                ::sendto(p.fd, p.dados.data(), p.dados.size(), 0, reinterpret_cast<const sockaddr*>(&p.destino), sizeof p.destino);
                // Popped only after sending, as p refers to the top element.
                fila_.pop();
            }
            for (auto it = saidas_.begin(); it != saidas_.end();) {  // a finished walk's socket goes
                if (agora - it->second.uso > std::chrono::seconds(10)) {
                    ::close(it->second.fd);
                    it = saidas_.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }

    Saida& SaidaDe(size_t escuta, const sockaddr_in& cliente) {
        // The listener index is part of the key, so one client port asking two devices gets two
        // sockets.
        auto chave = std::make_tuple(escuta, cliente.sin_addr.s_addr, cliente.sin_port);
        auto it = saidas_.find(chave);
        if (it != saidas_.end()) return it->second;
        Saida s;
        // Connected to the device below, so send needs no address and only datagrams from that
        // device are received.
        s.fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        s.escuta = escuta;
        s.cliente = cliente;
        ::connect(s.fd, reinterpret_cast<const sockaddr*>(&escutas_[escuta].dispositivo), sizeof(sockaddr_in));
        return saidas_.emplace(chave, s).first->second;
    }

    std::chrono::milliseconds atraso_;
    std::vector<Escuta> escutas_;
    std::map<std::tuple<size_t, uint32_t, uint16_t>, Saida> saidas_;
    std::priority_queue<Pendente, std::vector<Pendente>, std::greater<>> fila_;
    std::atomic<bool> parar_{false};
    std::thread thread_;
};

}  // namespace orvalis::bench

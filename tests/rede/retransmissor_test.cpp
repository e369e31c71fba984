// The network's addresses misbehave as told: the scenario's faults are only as good as this.
#include "rede/retransmissor.hpp"
#include "support/rede_local.hpp"

#include <gtest/gtest.h>

#include <poll.h>

#include <thread>

namespace orvalis::rede {
namespace {

using namespace std::chrono_literals;

// An echo device on 127.0.0.1: every piece received is sent back.
class Eco {
public:
    Eco() : fd_(teste::AbrirLoopback(porta_)) {
        thread_ = std::thread([this] {
            for (int c; (c = ::accept(fd_, nullptr, nullptr)) >= 0;) {
                char b[4096];
                for (ssize_t n; (n = ::recv(c, b, sizeof b, 0)) > 0;) ::send(c, b, size_t(n), MSG_NOSIGNAL);
                ::close(c);
            }
        });
    }
    ~Eco() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    unsigned short Porta() const { return porta_; }

private:
    unsigned short porta_ = 0;
    int fd_;
    std::thread thread_;
};

int Conectar(const std::string& ip, unsigned short porta) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(porta);
    ::inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    return ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? fd : -1;
}

// What arrives within the wait: the bytes, and whether the connection was closed.
std::pair<std::string, bool> Receber(int fd, std::chrono::milliseconds espera) {
    std::string r;
    const auto fim = std::chrono::steady_clock::now() + espera;
    while (std::chrono::steady_clock::now() < fim) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        char b[4096];
        ssize_t n = ::recv(fd, b, sizeof b, 0);
        if (n <= 0) return {r, true};
        r.append(b, size_t(n));
    }
    return {r, false};
}

TEST(Retransmissor, EachModeDoesToTheAnswerWhatItSays) {
    Eco eco;
    Retransmissor rede("127.0.0.42", 0, eco.Porta());
    struct Caso {
        ModoRede modo;
        std::chrono::milliseconds atraso, espera;
        std::string recebido;
        bool fechada;
    };
    const Caso casos[] = {
        {ModoRede::Normal, 0ms, 300ms, "pergunta-1", false},
        {ModoRede::Lento, 600ms, 300ms, "", false},     // not yet within the client's wait
        {ModoRede::Lento, 200ms, 1500ms, "pergunta-1", false},
        {ModoRede::Mudo, 0ms, 400ms, "", false},        // accepted, never answered
        {ModoRede::FechaNoMeio, 0ms, 500ms, "pergu", true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(NomeModo(c.modo));
        rede.Definir(c.modo, c.atraso);
        int fd = Conectar("127.0.0.42", rede.Porta());
        ASSERT_GE(fd, 0);
        ::send(fd, "pergunta-1", 10, MSG_NOSIGNAL);
        auto [recebido, fechada] = Receber(fd, c.espera);
        EXPECT_EQ(recebido, c.recebido);
        EXPECT_EQ(fechada, c.fechada);
        ::close(fd);
    }
    EXPECT_EQ(rede.Cortadas(), 1);
    // an address outside the loopback network is refused before anything listens
    EXPECT_THROW(Retransmissor("192.0.2.1", 0, eco.Porta()), std::invalid_argument);
}

}  // namespace
}  // namespace orvalis::rede

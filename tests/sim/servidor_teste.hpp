#pragma once
// The frame every device simulator shares: a listening socket on 127.0.0.1, one thread per
// connection serving it, and a clean stop. A simulator says how it serves one connection.
#include "support/rede_local.hpp"

#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace orvalis::sim {

class ServidorTeste {
public:
    ServidorTeste() { fdEscuta_ = teste::AbrirLoopback(porta_); }
    virtual ~ServidorTeste() { Parar(); }
    ServidorTeste(const ServidorTeste&) = delete;
    ServidorTeste& operator=(const ServidorTeste&) = delete;

    unsigned short Porta() const { return porta_; }
    int Conexoes() const { return conexoes_; }

protected:
    // Serves one connection until it ends; the frame closes the socket afterwards.
    virtual void Atender(int fd) = 0;
    // Derived simulators start accepting once they are fully built, and stop before they go.
    void Iniciar() {
        aceitador_ = std::thread([this] {
            for (;;) {
                int fd = ::accept(fdEscuta_, nullptr, nullptr);
                if (fd < 0) return;
                int um = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
                ++conexoes_;
                std::lock_guard t(mutexConexoes_);
                fds_.push_back(fd);
                threads_.emplace_back([this, fd] {
                    Atender(fd);
                    std::lock_guard t2(mutexConexoes_);
                    std::erase(fds_, fd);
                    ::close(fd);
                });
            }
        });
    }
    void Parar() {
        if (fdEscuta_ < 0) return;
        ::shutdown(fdEscuta_, SHUT_RDWR);
        ::close(fdEscuta_);
        fdEscuta_ = -1;
        if (aceitador_.joinable()) aceitador_.join();
        {
            std::lock_guard t(mutexConexoes_);
            for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
        }
        for (auto& t : threads_) t.join();
    }

private:
    int fdEscuta_ = -1;
    unsigned short porta_ = 0;
    std::thread aceitador_;
    std::mutex mutexConexoes_;
    std::vector<int> fds_;
    std::vector<std::thread> threads_;
    std::atomic<int> conexoes_{0};
};

}  // namespace orvalis::sim

#pragma once
// A device's address on the simulated network: a TCP relay listening on a 127.0.0.0/8 address
// and port, passing each connection to the simulator behind it, and misbehaving on demand the
// way a network and a tired device do: it may stay silent after accepting, or cut a reply in
// the middle and close. The mode may change at any time; it applies to what is sent from then on.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvalis::rede {

enum class ModoRede {
    Normal,
    Lento,       // each piece of a reply waits `atraso` before it is passed on
    Mudo,        // connections are accepted, nothing is answered
    FechaNoMeio  // the next reply is cut half-way and the connection closed
};

const char* NomeModo(ModoRede modo);

class Retransmissor {
public:
    // Listens on endereco:porta (porta 0: any free port) and passes each connection to
    // 127.0.0.1:portaDispositivo.
    Retransmissor(std::string endereco, unsigned short porta, unsigned short portaDispositivo);
    ~Retransmissor();
    Retransmissor(const Retransmissor&) = delete;
    Retransmissor& operator=(const Retransmissor&) = delete;

    void Definir(ModoRede modo, std::chrono::milliseconds atraso = std::chrono::milliseconds(300));
    unsigned short Porta() const { return porta_; }
    // Connections cut by FechaNoMeio so far.
    int Cortadas() const { return cortadas_.load(); }

private:
    struct Ligacao;
    void Aceitar();
    void Bombear(std::shared_ptr<Ligacao> l, bool doDispositivo);

    std::string endereco_;
    unsigned short porta_ = 0;
    unsigned short portaDispositivo_;
    int fdEscuta_ = -1;
    std::atomic<ModoRede> modo_{ModoRede::Normal};
    std::atomic<int> atrasoMs_{300};
    std::atomic<int> cortadas_{0};
    std::atomic<bool> parar_{false};
    std::thread aceitador_;
    std::mutex mutex_;
    std::condition_variable fim_;
    int bombas_ = 0;  // pump threads running (under mutex_)
    std::vector<std::shared_ptr<Ligacao>> ligacoes_;
};

}  // namespace orvalis::rede

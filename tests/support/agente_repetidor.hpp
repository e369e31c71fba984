/*
 * Answers SNMP requests over UDP from one background thread that lives as long as the object. For
 * each datagram it steps through the BER fields up to the request-id, copies that into a response
 * and attaches the same fixed variable whatever was asked. The request counter is atomic, so a
 * test can watch it while the thread runs.
 */
#pragma once
// A broken SNMP v2c agent on 127.0.0.1: it answers every request with the same variable
// (1.3.6.1.4.1.5875.800.3.1.1.1 = 1), or only with a noSuchInstance variable, so a walk that
// trusts it would never end.
#include "support/rede_local.hpp"

#include <sys/socket.h>

#include <atomic>
#include <string>
#include <thread>

namespace orvalis::teste {

class AgenteRepetidor {
public:
    explicit AgenteRepetidor(bool soInvalidas) : soInvalidas_(soInvalidas) {
        fd_ = AbrirLoopback(porta_, SOCK_DGRAM);
        // The receive wakes every 100 ms to look at `parar_`; without this the destructor's join
        // could wait forever on a quiet socket.
        timeval tv{0, 100000};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        thread_ = std::thread([this] { Servir(); });
    }
    ~AgenteRepetidor() {
        // The flag comes before the join, and the socket closes only once the thread has stopped
        // using it.
        parar_ = true;
        thread_.join();
        ::close(fd_);
    }
    unsigned short Porta() const { return porta_; }
    int Pedidos() const { return pedidos_; }

private:
    // Lengths below 128 take one byte; longer ones take 82 and two bytes, so 300 becomes 82 01 2C.
    // Values must stay under 65536 bytes.
    static std::string Tlv(unsigned char tipo, const std::string& valor) {
        std::string r(1, char(tipo));
        if (valor.size() < 128) r += char(valor.size());
        else r += char(0x82), r += char(valor.size() >> 8), r += char(valor.size() & 0xFF);
        return r + valor;
    }
    // Reads a BER length at `p`, moving past it.
    static size_t Tamanho(const std::string& b, size_t& p) {
        unsigned char c = static_cast<unsigned char>(b[p++]);
        if (c < 0x80) return c;
        size_t n = 0;
        for (int i = 0; i < (c & 0x7F); ++i) n = (n << 8) | static_cast<unsigned char>(b[p++]);
        return n;
    }
    void Servir() {
        char buf[2048];
        while (!parar_) {
            sockaddr_storage de{};
            socklen_t n = sizeof de;
            ssize_t r = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&de), &n);
            if (r <= 0) continue;
            ++pedidos_;
            std::string b(buf, size_t(r));
            // message: SEQUENCE { version, community, PDU { request-id, … } }
            size_t p = 1;
            Tamanho(b, p);
            p += 3;  // version
            ++p;
            // The right side runs first and moves `p` past the length bytes, so adding the result
            // lands just after the value.
            p += Tamanho(b, p);  // community
            ++p;
            Tamanho(b, p);  // PDU header
            size_t inicioId = p;
            ++p;
            p += Tamanho(b, p);
            // Keeps tag, length and value together, so an id of any size is echoed unchanged and
            // the client can match the reply.
            std::string idPedido = b.substr(inicioId, p - inicioId);
            const std::string oid("\x2B\x06\x01\x04\x01\xAD\x73\x86\x20\x03\x01\x01\x01", 13);
            // The explicit sizes matter: a zero byte would otherwise end the string early.
            std::string valor = soInvalidas_ ? std::string("\x81\x00", 2) : std::string("\x02\x01\x01", 3);
            std::string varbinds = Tlv(0x30, Tlv(0x30, Tlv(0x06, oid) + valor));
            std::string pdu = Tlv(0xA2, idPedido + std::string("\x02\x01\x00\x02\x01\x00", 6) + varbinds);
            std::string msg = Tlv(0x30, std::string("\x02\x01\x01", 3) + Tlv(0x04, "public") + pdu);
            ::sendto(fd_, msg.data(), msg.size(), 0, reinterpret_cast<sockaddr*>(&de), n);
        }
    }

    bool soInvalidas_;
    int fd_ = -1;
    unsigned short porta_ = 0;
    std::thread thread_;
    std::atomic<bool> parar_{false};
    std::atomic<int> pedidos_{0};
};

}  // namespace orvalis::teste

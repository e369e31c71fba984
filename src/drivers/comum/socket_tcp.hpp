#pragma once
// A blocking TCP client socket with a time-out on every wait, shared by the device drivers.
// Each driver session owns one and uses it from one thread.
#include <cstdint>
#include <memory>
#include <string>

namespace orvalis {

class SocketTcp {
public:
    enum class Leitura { Ok, TempoEsgotado, Fechado, Erro };

    SocketTcp();
    ~SocketTcp();
    SocketTcp(const SocketTcp&) = delete;
    SocketTcp& operator=(const SocketTcp&) = delete;

    // Connects to a host name or address; on failure answers false with the reason in `erro`.
    bool Conectar(const std::string& host, const std::string& porta, int timeoutMs, std::string& erro);
    // Runs a TLS handshake on the connected socket, checking the peer's certificate and name
    // (or address) against the system's trust store and, when given, a CA file of the site.
    bool IniciarTls(const std::string& host, int timeoutMs, std::string& erro, const std::string& arquivoCA = "");
    void Fechar();
    bool Conectado() const { return fd_ >= 0; }

    bool Enviar(const std::string& dados);
    // One byte; timeoutMs 0 = only when a byte is already there.
    Leitura LerByte(uint8_t& byte, int timeoutMs);
    // Exactly n bytes, each wait bounded by timeoutMs.
    Leitura LerExato(size_t n, std::string& destino, int timeoutMs);
    // Whatever arrives within timeoutMs (at least one byte on Ok).
    Leitura LerDisponivel(std::string& destino, int timeoutMs);
    void DescartarBuffer() { buffer_.clear(); inicio_ = 0; }
    const std::string& UltimoErro() const { return erro_; }

private:
    Leitura Encher(int timeoutMs);

    int fd_ = -1;
    std::string buffer_;
    size_t inicio_ = 0;
    std::string erro_;
    struct Tls;
    std::unique_ptr<Tls> tls_;
};

}  // namespace orvalis

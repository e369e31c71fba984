#pragma once
// The production transport: a TCP client socket (optionally with TLS) with a time-out on every
// wait. Each driver session owns one and uses it from one thread.
#include "drivers/comum/transporte.hpp"

#include <memory>
#include <string>

namespace orvalis {

class SocketTcp : public Transporte {
public:
    SocketTcp();
    ~SocketTcp() override;
    SocketTcp(const SocketTcp&) = delete;
    SocketTcp& operator=(const SocketTcp&) = delete;

    // Connects to a host name or address; with destino.Tls runs the TLS handshake, checking the
    // peer's certificate and name (or address) against the system's trust store and, when
    // given, the site's CA file.
    bool Conectar(const Destino& destino, std::string& erro) override;
    bool Enviar(std::string_view dados) override;
    Leitura Receber(std::string& destino, int timeoutMs) override;
    void Fechar() override;
    bool Conectado() const override { return fd_ >= 0; }
    const std::string& UltimoErro() const override { return erro_; }

private:
    bool IniciarTls(const std::string& host, int timeoutMs, std::string& erro, const std::string& arquivoCA);

    int fd_ = -1;
    std::string erro_;
    struct Tls;
    std::unique_ptr<Tls> tls_;
};

}  // namespace orvalis

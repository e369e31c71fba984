#pragma once
// The production transport: a TCP client socket (optionally with TLS) with a time-out on every
// wait. Each driver session owns one and uses it from one thread.
#include "drivers/comum/transporte.hpp"

#include <functional>
#include <memory>
#include <string>

struct addrinfo;

namespace orvalis {

class SocketTcp : public Transporte {
public:
    // How a host name becomes addresses: getaddrinfo's contract (0 and a list the caller frees
    // with freeaddrinfo, or an EAI_ code). The resolver may block; Conectar does not wait for it
    // past its time-out.
    using Resolvedor = std::function<int(const std::string& host, const std::string& porta, addrinfo** lista)>;
    static int ResolvedorSistema(const std::string& host, const std::string& porta, addrinfo** lista);

    SocketTcp();
    explicit SocketTcp(Resolvedor resolvedor);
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

    Resolvedor resolvedor_;
    int fd_ = -1;
    int timeoutEnvioMs_ = 10000;
    std::string erro_;
    struct Tls;
    std::unique_ptr<Tls> tls_;
};

}  // namespace orvalis

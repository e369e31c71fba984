#pragma once
// What a driver session needs of its connection to a device: connect with a time-out, send,
// receive with a time-out, close. Production sessions use SocketTcp; tests may give a session a
// scripted transport instead and so exercise framing and error paths without sockets.
#include <string>
#include <string_view>

namespace orvalis {

struct Destino {
    std::string Host;
    int Porta = 0;
    int TimeoutMs = 2000;    // resolving the name, connecting (and the TLS handshake) may take this long
    bool Tls = false;        // a TLS session on the connection, the peer's certificate checked
    std::string ArquivoCA;   // with Tls: a CA file of the site besides the system's trust store
    int TimeoutEnvioMs = 10000;  // one send may wait this long for a peer that does not read
};

class Transporte {
public:
    enum class Leitura { Ok, TempoEsgotado, Fechado, Erro };

    virtual ~Transporte() = default;
    // Closes any earlier connection first; on failure answers false with the reason in `erro`
    // ("Connection timed out" when the time ran out).
    virtual bool Conectar(const Destino& destino, std::string& erro) = 0;
    // All the bytes within the send time-out, or false with the reason in UltimoErro().
    virtual bool Enviar(std::string_view dados) = 0;
    // Appends whatever arrives within timeoutMs to `destino` (at least one byte on Ok);
    // timeoutMs 0 takes only what is already there.
    virtual Leitura Receber(std::string& destino, int timeoutMs) = 0;
    virtual void Fechar() = 0;
    virtual bool Conectado() const = 0;
    virtual const std::string& UltimoErro() const = 0;
};

}  // namespace orvalis

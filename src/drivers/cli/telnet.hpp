#pragma once
// A telnet client on a transport: text both ways in the device's code page, the protocol
// (option negotiation after RFC 1143, sub-negotiation, IAC escaping) handled by libtelnet.
// The server may echo what the client types and suppress go-ahead (the OLT's login dialogue
// relies on its echo); every other option is refused.
#include "common/codepage.hpp"
#include "drivers/comum/transporte.hpp"

#include <memory>
#include <stdexcept>
#include <string>

struct telnet_t;
union telnet_event_t;

namespace orvalis::cli {

struct ErroTelnet : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ClienteTelnet {
public:
    enum class Recebido { Texto, Nada, Fechado };

    ClienteTelnet();  // over a TCP socket
    explicit ClienteTelnet(std::unique_ptr<Transporte> transporte);
    ~ClienteTelnet();
    ClienteTelnet(const ClienteTelnet&) = delete;
    ClienteTelnet& operator=(const ClienteTelnet&) = delete;

    void DefinirCodePage(CodePage cp) {
        codePage_ = std::move(cp);
        incompleto_.clear();
    }
    const CodePage& PaginaCodigo() const { return codePage_; }
    // Raises ErroTelnet with the reason when the connection cannot be made in time.
    void Conectar(const std::string& host, int porta, int timeoutSegundos);
    void Desconectar();
    bool Conectado() const { return transporte_->Conectado(); }
    // Raises ErroTelnet when the text cannot be written exactly in the code page (nothing is
    // sent then) or the bytes cannot be sent.
    void Enviar(const std::string& texto);
    // Bytes already in the device's code page, as they are (only telnet's IAC is doubled).
    void EnviarBytes(std::string_view bytes);
    // Waits up to timeoutMs for data; appends the text (negotiation removed) to `texto`. A stream
    // that stops being telnet (compression the client refused, a fatal protocol error) gives the
    // text before that point and closes the connection: the next read answers Fechado.
    Recebido Receber(std::string& texto, int timeoutMs);
    // Drops the text that has arrived and not been read, without waiting: the late end of an
    // answer whose wait is over. Negotiation among those bytes still goes through the protocol
    // (answered, its state kept across reads); only text is dropped. Answers Fechado when the
    // connection closed meanwhile.
    Recebido Descartar();

private:
    static void Evento(telnet_t* telnet, telnet_event_t* evento, void* eu);

    std::unique_ptr<Transporte> transporte_;
    telnet_t* telnet_ = nullptr;  // one protocol state per connection
    std::string dados_;           // data bytes of the piece being taken in
    std::string erroEnvio_;       // a failed write of the protocol's own answers
    std::string incompleto_;      // the start of a character the last piece read cut off
    std::string falhaProtocolo_;  // why the stream stopped reading as telnet (the line is closed)
    CodePage codePage_;
};

}  // namespace orvalis::cli

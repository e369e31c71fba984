#pragma once
// A telnet client on a TCP socket: text both ways in the device's code page, negotiation bytes
// kept out of the received text, every option the server asks for refused.
#include "common/codepage.hpp"
#include "drivers/comum/socket_tcp.hpp"

#include <stdexcept>
#include <string>

namespace orvalis::cli {

struct ErroTelnet : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ClienteTelnet {
public:
    enum class Recebido { Texto, Nada, Fechado };

    void DefinirCodePage(CodePage cp) { codePage_ = std::move(cp); }
    // Raises ErroTelnet with the reason when the connection cannot be made in time.
    void Conectar(const std::string& host, int porta, int timeoutSegundos);
    void Desconectar();
    bool Conectado() const { return socket_.Conectado(); }
    void Enviar(const std::string& texto);
    // Waits up to timeoutMs for data; appends the text (negotiation removed) to `texto`.
    Recebido Receber(std::string& texto, int timeoutMs);

private:
    void Decodificar(const std::string& bytes, std::string& texto);

    SocketTcp socket_;
    CodePage codePage_;
    enum class Estado { Normal, Iac, Opcao, Sub, SubIac } estado_ = Estado::Normal;
    unsigned char comando_ = 0;
};

}  // namespace orvalis::cli

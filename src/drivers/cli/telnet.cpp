#include "drivers/cli/telnet.hpp"

#include "drivers/comum/socket_tcp.hpp"

#include <libtelnet.h>

namespace orvalis::cli {

namespace {
// The options this client takes from the server; libtelnet refuses the rest (WONT to a DO,
// DONT to a WILL) and keeps each option's state so nothing is answered twice.
const telnet_telopt_t kOpcoes[] = {
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};
}  // namespace

ClienteTelnet::ClienteTelnet() : ClienteTelnet(std::make_unique<SocketTcp>()) {}
ClienteTelnet::ClienteTelnet(std::unique_ptr<Transporte> transporte) : transporte_(std::move(transporte)) {}
ClienteTelnet::~ClienteTelnet() { Desconectar(); }

void ClienteTelnet::Evento(telnet_t*, telnet_event_t* ev, void* eu) {
    auto& c = *static_cast<ClienteTelnet*>(eu);
    switch (ev->type) {
        case TELNET_EV_DATA:
            if (c.falhaProtocolo_.empty()) c.dados_.append(ev->data.buffer, ev->data.size);
            break;
        case TELNET_EV_SEND:
            if (!c.transporte_->Enviar(std::string_view(ev->data.buffer, ev->data.size)))
                c.erroEnvio_ = c.transporte_->UltimoErro();
            break;
        // Compression (MCCP) was refused with every other option, yet libtelnet starts it on the
        // server's word alone; and after a fatal error the bytes no longer read as anything. What
        // arrived before either is text; the connection ends there.
        case TELNET_EV_COMPRESS:
            if (ev->compress.state) c.falhaProtocolo_ = "o dispositivo ligou compressão sem acordo";
            break;
        case TELNET_EV_ERROR:
            c.falhaProtocolo_ = ev->error.msg ? ev->error.msg : "telnet protocol error";
            c.erroEnvio_ = c.falhaProtocolo_;
            break;
        default: break;  // negotiation is answered by libtelnet itself
    }
}

void ClienteTelnet::Conectar(const std::string& host, int porta, int timeoutSegundos) {
    Desconectar();
    std::string erro;
    if (!transporte_->Conectar({host, porta, timeoutSegundos * 1000}, erro)) throw ErroTelnet(erro);
    telnet_ = telnet_init(kOpcoes, &ClienteTelnet::Evento, 0, this);
    if (!telnet_) {
        transporte_->Fechar();
        throw ErroTelnet("telnet_init failed");
    }
}

void ClienteTelnet::Desconectar() {
    transporte_->Fechar();
    if (telnet_) telnet_free(telnet_);
    telnet_ = nullptr;
    erroEnvio_.clear();
    incompleto_.clear();
    falhaProtocolo_.clear();
}

void ClienteTelnet::Enviar(const std::string& texto) {
    auto bytes = codePage_.DeUtf8Exato(texto);
    if (!bytes) throw ErroTelnet("Erro ao enviar: texto com caractere que a página de código " + codePage_.Nome() + " não representa");
    EnviarBytes(*bytes);
}

void ClienteTelnet::EnviarBytes(std::string_view bytes) {
    if (!telnet_ || !transporte_->Conectado()) throw ErroTelnet("Erro ao enviar: não conectado");
    erroEnvio_.clear();
    telnet_send(telnet_, bytes.data(), bytes.size());  // a literal 255 goes doubled
    if (!erroEnvio_.empty()) throw ErroTelnet("Erro ao enviar: " + erroEnvio_);
}

ClienteTelnet::Recebido ClienteTelnet::Receber(std::string& texto, int timeoutMs) {
    if (!telnet_) return Recebido::Fechado;
    std::string bytes;
    switch (transporte_->Receber(bytes, timeoutMs)) {
        case Transporte::Leitura::Ok: break;
        case Transporte::Leitura::TempoEsgotado: return Recebido::Nada;
        default: Desconectar(); return Recebido::Fechado;
    }
    dados_.clear();
    telnet_recv(telnet_, bytes.data(), bytes.size());
    texto += codePage_.ParaUtf8(dados_, incompleto_);
    if (!falhaProtocolo_.empty()) Desconectar();  // the text comes now, the close on the next read
    return Recebido::Texto;
}

ClienteTelnet::Recebido ClienteTelnet::Descartar() {
    // a peer that never stops sending cannot hold the session here: what is left after this
    // many reads stays for the next answer to meet
    constexpr int kLeituras = 64;
    std::string texto;
    for (int i = 0; i < kLeituras; ++i, texto.clear())
        if (Recebido r = Receber(texto, 0); r != Recebido::Texto) return r;
    return Recebido::Nada;
}

}  // namespace orvalis::cli

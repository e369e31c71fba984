/*
 * Carries one callback listener's WebSocket from handshake to close on Asio's asynchronous calls.
 * Iniciar registers the session and starts the handshake, after which a read loop hands answers to
 * the registry while queued frames are written one by one. Enviar and Fechar post their work to
 * the socket's executor, where the queue is touched. A failed handshake, read or write ends in
 * Encerrar, and each pending handler holds a shared pointer that keeps the session alive.
 */
#include "servidor/callback/sessao_ws.hpp"

#include "servidor/callback/canais.hpp"
#include "servidor/callback/mensagem.hpp"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json.hpp>

namespace orvalis {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

SessaoWs::SessaoWs(net::ip::tcp::socket&& socket, CanaisCallback& canais, std::string idCliente, std::string chave, Identidade quem,
                   size_t maxFila)
    : ws_(std::move(socket)),
      canais_(canais),
      idCliente_(std::move(idCliente)),
      chave_(std::move(chave)),
      quem_(quem),
      maxFila_(maxFila) {}

void SessaoWs::Iniciar(beast::http::request<beast::http::string_body> req) {
    // The TCP stream's own timer must be off, or it would compete with the WebSocket timeouts set
    // below.
    beast::get_lowest_layer(ws_).expires_never();
    // a handshake must finish in time; a silent peer is found by pings and dropped
    websocket::stream_base::timeout t = websocket::stream_base::timeout::suggested(beast::role_type::server);
    t.idle_timeout = std::chrono::seconds(60);
    t.keep_alive_pings = true;
    ws_.set_option(t);
    ws_.read_message_max(kMaximoResposta);
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& r) { r.set(beast::http::field::server, "Orvalis"); }));
    auto r = std::make_shared<beast::http::request<beast::http::string_body>>(std::move(req));
    // Registered before the handshake's answer goes out: a client that starts a channel as soon
    // as it sees the answer finds its listener there, and frames queued meanwhile are written
    // once the handshake is done.
    canais_.Registrar(shared_from_this());
    ws_.async_accept(*r, [self = shared_from_this(), r](beast::error_code ec) { self->Aceito(ec); });
}

void SessaoWs::Aceito(beast::error_code ec) {
    if (ec) return Encerrar();
    ws_.text(true);
    aberta_ = true;
    Ler();
    // Frames posted during the handshake were queued without starting a write, so the first one is
    // started here.
    if (!fila_.empty()) Escrever();
}

void SessaoWs::Ler() {
    ws_.async_read(entrada_, beast::bind_front_handler(&SessaoWs::Lido, shared_from_this()));
}

void SessaoWs::Lido(beast::error_code ec, size_t) {
    if (ec) return Encerrar();
    std::string texto = beast::buffers_to_string(entrada_.data());
    // Emptied before the next read, which would otherwise append its message to this one.
    entrada_.consume(entrada_.size());
    // anything that is not an answer is ignored: a client may send pings of its own
    if (auto r = LerRespostaCliente(texto)) canais_.Responder(this, r->seq, std::move(r->resposta));
    Ler();
}

bool SessaoWs::Enviar(std::shared_ptr<const std::string> frame) {
    if (encerrada_ || pendentes_ >= maxFila_) {
        if (pendentes_ >= maxFila_) Fechar();
        return false;
    }
    // Counts a frame from here until its write ends, so posted frames not yet in fila_ also fill
    // the limit: with maxFila_ 256, a frame arriving while 256 are pending is refused and the
    // session closed.
    ++pendentes_;
    net::post(ws_.get_executor(), [self = shared_from_this(), frame = std::move(frame)]() mutable {
        if (self->encerrada_) {
            --self->pendentes_;
            return;
        }
        self->fila_.push_back(std::move(frame));
        // A frame being written stays at the front, so size 1 means no write is running; a second
        // concurrent write is not allowed on the stream.
        if (self->fila_.size() == 1 && self->aberta_) self->Escrever();
    });
    return true;
}

void SessaoWs::Escrever() {
    ws_.async_write(net::buffer(*fila_.front()), [self = shared_from_this()](beast::error_code ec, size_t) {
        self->fila_.pop_front();
        --self->pendentes_;
        if (ec) return self->Encerrar();
        if (!self->fila_.empty()) self->Escrever();
    });
}

void SessaoWs::Fechar() {
    net::post(ws_.get_executor(), [self = shared_from_this()] {
        if (self->encerrada_) return;
        beast::error_code ec;
        beast::get_lowest_layer(self->ws_).socket().shutdown(net::ip::tcp::socket::shutdown_both, ec);
        beast::get_lowest_layer(self->ws_).close();
        self->Encerrar();
    });
}

void SessaoWs::Encerrar() {
    if (encerrada_) return;
    // Set first, so later calls return at once and Enviar refuses new frames.
    encerrada_ = true;
    aberta_ = false;
    canais_.Remover(this);
    beast::get_lowest_layer(ws_).close();
}

}  // namespace orvalis

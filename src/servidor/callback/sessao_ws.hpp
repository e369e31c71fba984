#pragma once
// One listener: a WebSocket owning its send queue. Business code never touches it directly: it
// calls CanaisCallback, which queues frames here; the session writes them one at a time, reads
// the client's answers and tells the registry when it closes.
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "dominio/identidade.hpp"

#include <atomic>

#include <deque>
#include <memory>
#include <string>

namespace orvalis {

class CanaisCallback;

class SessaoWs : public std::enable_shared_from_this<SessaoWs> {
public:
    // The largest message read from a listener: an answer is small; anything bigger is not one
    // of ours.
    static constexpr size_t kMaximoResposta = 64 * 1024;

    // `chave` is the key the listener opened with and `quem` its owner then: both are checked
    // again while the listener lives.
    SessaoWs(boost::asio::ip::tcp::socket&& socket, CanaisCallback& canais, std::string idCliente, std::string chave, Identidade quem,
             size_t maxFila);

    const std::string& IdCliente() const { return idCliente_; }
    int IdUsuario() const { return quem_.idUsuario; }
    const std::string& Chave() const { return chave_; }
    const Identidade& Quem() const { return quem_; }

    // Completes the handshake with the upgrade request, then reads answers until the socket closes.
    void Iniciar(boost::beast::http::request<boost::beast::http::string_body> req);
    // Queues a frame (any thread); false when the session is closed or its queue is full (a
    // client that does not read is dropped rather than allowed to pile up memory).
    bool Enviar(std::shared_ptr<const std::string> frame);
    // Closes the socket (any thread).
    void Fechar();
    bool Aberta() const { return aberta_; }
    // Closed for good (a session still in its handshake is not).
    bool Encerrada() const { return encerrada_; }

private:
    void Aceito(boost::beast::error_code ec);
    void Ler();
    void Lido(boost::beast::error_code ec, size_t n);
    void Escrever();
    void Encerrar();

    boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
    CanaisCallback& canais_;
    const std::string idCliente_;
    const std::string chave_;
    const Identidade quem_;
    const size_t maxFila_;
    boost::beast::flat_buffer entrada_;
    std::deque<std::shared_ptr<const std::string>> fila_;  // only on the session's strand
    std::atomic<bool> aberta_{false};
    std::atomic<size_t> pendentes_{0};
    std::atomic<bool> encerrada_{false};
};

}  // namespace orvalis

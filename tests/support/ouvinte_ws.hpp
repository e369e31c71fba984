#pragma once
// A callback listener for tests: a WebSocket client on 127.0.0.1 that keeps every frame it
// receives and answers request-channel messages with what the test's function gives.
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvalis::teste {

class OuvinteWs {
public:
    using Frame = boost::json::object;
    // The answer to a request-channel frame; nothing: leave it unanswered.
    using Responder = std::function<std::optional<boost::json::value>(const Frame&)>;

    // Connects to `alvo` (path and query); `status` is 101 when the server took the listener,
    // else the HTTP status of its refusal.
    OuvinteWs(unsigned short porta, const std::string& alvo, const std::map<std::string, std::string>& cabecalhos = {},
              Responder responder = [](const Frame&) { return boost::json::value("ok"); })
        : responder_(std::move(responder)) {
        namespace beast = boost::beast;
        boost::asio::ip::tcp::endpoint ponto(boost::asio::ip::make_address("127.0.0.1"), porta);
        beast::error_code ec;
        beast::get_lowest_layer(ws_).connect(ponto, ec);
        if (ec) return;
        ws_.set_option(beast::websocket::stream_base::decorator([cabecalhos](beast::websocket::request_type& r) {
            for (auto& [n, v] : cabecalhos) r.set(n, v);
        }));
        beast::websocket::response_type res;
        ws_.handshake(res, "127.0.0.1", alvo, ec);
        status = int(res.result_int());
        if (ec) return;
        leitor_ = std::thread([this] { Ler(); });
    }
    ~OuvinteWs() { Fechar(); }

    int status = 0;

    // Closes the socket (the server sees the listener go).
    void Fechar() {
        boost::beast::error_code ec;
        boost::beast::get_lowest_layer(ws_).shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
        if (leitor_.joinable()) leitor_.join();
        boost::beast::get_lowest_layer(ws_).close(ec);
    }

    std::vector<Frame> Frames() {
        std::lock_guard t(mutex_);
        return frames_;
    }
    // The "mensagem" members of the frames, in order, optionally only those of one module.
    std::vector<Frame> Mensagens(const std::string& modulo = {}) {
        std::vector<Frame> r;
        for (auto& f : Frames()) {
            auto m = f.if_contains("mensagem");
            if (m && m->is_object() && (modulo.empty() || m->as_object().at("modulo") == modulo.c_str())) r.push_back(m->as_object());
        }
        return r;
    }
    // Waits until a message satisfies `pred` (or the limit passes); answers it.
    std::optional<Frame> Esperar(const std::function<bool(const Frame&)>& pred, std::chrono::seconds limite) {
        std::unique_lock t(mutex_);
        std::optional<Frame> achada;
        cv_.wait_for(t, limite, [&] {
            for (auto& f : frames_)
                if (auto m = f.if_contains("mensagem"); m && m->is_object() && pred(m->as_object())) return achada = m->as_object(), true;
            return false;
        });
        return achada;
    }
    std::optional<Frame> EsperarObjeto(const std::string& modulo, const std::string& objeto, std::chrono::seconds limite) {
        return Esperar([&](const Frame& m) { return m.at("modulo") == modulo.c_str() && m.at("objeto") == objeto.c_str(); }, limite);
    }
    // Waits until `n` messages of the module have arrived; false when the limit passed first.
    bool EsperarContagem(const std::string& modulo, size_t n, std::chrono::seconds limite) {
        std::unique_lock t(mutex_);
        return cv_.wait_for(t, limite, [&] {
            size_t k = 0;
            for (auto& f : frames_)
                if (auto m = f.if_contains("mensagem"); m && m->is_object() && m->as_object().at("modulo") == modulo.c_str()) ++k;
            return k >= n;
        });
    }
    bool Fechada() {
        std::lock_guard t(mutex_);
        return fechada_;
    }

private:
    void Ler() {
        for (;;) {
            boost::beast::flat_buffer b;
            boost::beast::error_code ec;
            ws_.read(b, ec);
            if (ec) break;
            boost::json::error_code je;
            auto v = boost::json::parse(boost::beast::buffers_to_string(b.data()), je);
            if (je || !v.is_object()) continue;
            Frame f = v.as_object();
            std::optional<boost::json::value> resposta;
            if (f.contains("seq")) resposta = responder_(f);
            {
                std::lock_guard t(mutex_);
                frames_.push_back(f);
            }
            cv_.notify_all();
            if (resposta) {
                ws_.write(boost::asio::buffer(boost::json::serialize(boost::json::object{{"seq", f.at("seq")}, {"resposta", *resposta}})), ec);
                if (ec) break;
            }
        }
        std::lock_guard t(mutex_);
        fechada_ = true;
        cv_.notify_all();
    }

    boost::asio::io_context io_;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_{io_};
    Responder responder_;
    std::thread leitor_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Frame> frames_;
    bool fechada_ = false;
};

// The text a message's `valor` carries: hexadecimal pairs back to bytes (Windows-1252 is ASCII
// for the texts tests compare).
inline std::string DeHex(std::string_view hex) {
    std::string r;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) r += char(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return r;
}

}  // namespace orvalis::teste

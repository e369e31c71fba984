// Callback listeners at scale: 1,000 WebSocket listeners on the installed server program; the
// time one keep-alive broadcast takes to reach all of them, and the server's memory per listener.
// The ratio printed is the spread per 100 listeners.
#include "carga_servidor.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <fstream>
#include <memory>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using orvalis::bancada::Relogio;

namespace {

long RssKb(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string linha;
    while (std::getline(f, linha))
        if (linha.rfind("VmRSS:", 0) == 0) return std::stol(linha.substr(6));
    return -1;
}

// One listener that notes when each keep-alive arrives.
struct Ouvinte : std::enable_shared_from_this<Ouvinte> {
    websocket::stream<beast::tcp_stream> ws;
    beast::flat_buffer buf;
    std::vector<Relogio::time_point>* chegadas;
    size_t indice;
    std::atomic<int>* prontos;
    Ouvinte(net::io_context& io, std::vector<Relogio::time_point>* c, size_t i, std::atomic<int>* p)
        : ws(io), chegadas(c), indice(i), prontos(p) {}
    void Ler() {
        ws.async_read(buf, [s = shared_from_this()](beast::error_code ec, size_t) {
            if (ec) return;
            if (beast::buffers_to_string(s->buf.data()).find("KeepAlive") != std::string::npos) (*s->chegadas)[s->indice] = Relogio::now();
            s->buf.consume(s->buf.size());
            s->Ler();
        });
    }
};

// The installed server program, with the settings and process the benchmark needs.
struct BancadaProcesso : orvalis::bancada::Bancada {
    using orvalis::teste::ServidorVivo::comoProcesso;
    using orvalis::teste::ServidorVivo::parametrosExtras;
    using orvalis::teste::ServidorVivo::processo;
};

}  // namespace

int main() {
    BancadaProcesso b;
    b.comoProcesso = true;
    b.parametrosExtras = "[callback]\nmax_ouvintes=5000\nmax_ouvintes_por_usuario=5000\n";  // one key opens them all
    b.Preparar();
    const pid_t pid = b.processo->Pid();
    constexpr size_t kOuvintes = 1000;
    net::io_context io;
    std::vector<Relogio::time_point> chegadas(kOuvintes);
    std::atomic<int> prontos{0};
    std::vector<std::shared_ptr<Ouvinte>> ouvintes;
    const long rssAntes = RssKb(pid);
    const std::string alvo = "/datasnap/callback?client=bancada&channel=callback&key=" + b.admin;
    for (size_t i = 0; i < kOuvintes; ++i) {
        auto o = std::make_shared<Ouvinte>(io, &chegadas, i, &prontos);
        beast::get_lowest_layer(o->ws).connect({net::ip::make_address("127.0.0.1"), b.porta});
        o->ws.handshake("127.0.0.1", alvo);
        ouvintes.push_back(o);
    }
    const long rssDepois = RssKb(pid);
    for (auto& o : ouvintes) o->Ler();
    // two keep-alive cycles: the second reaches every listener, all connected before it
    std::thread t([&] { io.run_for(std::chrono::seconds(12)); });
    t.join();
    Relogio::time_point primeira = Relogio::time_point::max(), ultima{};
    size_t recebidas = 0;
    for (auto& c : chegadas)
        if (c != Relogio::time_point{}) ++recebidas, primeira = std::min(primeira, c), ultima = std::max(ultima, c);
    const double espalhamento = std::chrono::duration<double, std::milli>(ultima - primeira).count();
    std::printf("callback: %zu listeners, %zu received the last keep-alive\n", kOuvintes, recebidas);
    std::printf("callback: one broadcast reaches all listeners within %.2f ms (first to last arrival)\n", espalhamento);
    std::printf("callback: server memory %ld kB before, %ld kB after: %.1f kB per listener\n", rssAntes, rssDepois,
                double(rssDepois - rssAntes) / kOuvintes);
    std::printf("callback: ratio %.2f ms per 100 listeners\n", espalhamento / (kOuvintes / 100.0));
    ouvintes.clear();
    b.Encerrar();
    return recebidas == kOuvintes ? 0 : 1;
}

#include "servidor/rpc/servidor_http.hpp"

#include "common/codepage.hpp"
#include "common/texto.hpp"
#include "servidor/callback/upgrade.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace orvalis {

std::string Requisicao::Cabecalho(std::string_view nome) const {
    for (const auto& [n, v] : cabecalhos)
        if (IgualSemCaixa(n, nome)) return v;
    return {};
}

std::string DecodificarUrl(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            r += char(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            r += s[i];
        }
    }
    return r;
}

std::string EscaparHtml(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&': r += "&amp;"; break;
            case '<': r += "&lt;"; break;
            case '>': r += "&gt;"; break;
            case '"': r += "&quot;"; break;
            case '\'': r += "&#39;"; break;
            default: r += c;
        }
    }
    return r;
}

namespace {

tcp::endpoint PontoDeEscuta(const std::string& endereco, unsigned short porta) {
    if (endereco.empty()) return {net::ip::address_v6::any(), porta};
    return {net::ip::make_address(endereco), porta};
}

void Abrir(tcp::acceptor& a, const tcp::endpoint& ponto) {
    a.open(ponto.protocol());
    a.set_option(net::socket_base::reuse_address(true));
    if (ponto.address().is_v6() && ponto.address().is_unspecified()) a.set_option(net::ip::v6_only(false));
    a.bind(ponto);
    a.listen(net::socket_base::max_listen_connections);
}

// The client's address as text; an IPv4 client of a dual-stack listener reads as IPv4.
std::string EnderecoCliente(const tcp::socket& s) {
    beast::error_code ec;
    auto ponto = s.remote_endpoint(ec);
    if (ec) return {};
    auto a = ponto.address();
    return (a.is_v6() && a.to_v6().is_v4_mapped()) ? net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6()).to_string()
                                                   : a.to_string();
}

// The address a request stands for: the client's, or, when the client is a proxy the settings
// trust, the address that proxy puts in X-Real-IP (when it is one). Anyone else's X-Real-IP is
// ignored: a client cannot pick the address its login failures are counted under.
std::string EnderecoDoPedido(const std::string& ip, const http::request<http::string_body>& msg, const std::vector<std::string>& proxies) {
    if (std::find(proxies.begin(), proxies.end(), ip) == proxies.end()) return ip;
    auto campo = msg.find("X-Real-IP");
    if (campo == msg.end()) return ip;
    beast::error_code ec;
    auto a = net::ip::make_address(Aparar(std::string(campo->value())), ec);
    if (ec) return ip;
    return (a.is_v6() && a.to_v6().is_v4_mapped()) ? net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6()).to_string() : a.to_string();
}

// A request holding more than this is a large one (see Retencao).
constexpr size_t kPedidoGrande = 64 * 1024;
// The read buffer every connection may have outside the budget (twice a read).
constexpr size_t kFolgaConexao = 32 * 1024;

// Request bytes held by all connections together, against one budget, and the open connections
// of each client address against their cap. Large requests may only take the budget up to
// `maxGrandes`: the rest is kept for ordinary calls, which are still served while stalled large
// bodies hold all they may. Shared with the connections: one may outlive the listener in a
// worker's answer.
class Retencao {
public:
    Retencao(size_t maxBytes, size_t maxGrandes, size_t maxPorEndereco)
        : maxBytes_(maxBytes), maxGrandes_(maxGrandes), maxPorEndereco_(maxPorEndereco) {}

    // Takes `bytes` more from the budget for a connection that will then hold `total`; false,
    // taking nothing, when the budget cannot hold them.
    bool Tomar(size_t bytes, size_t total) {
        const size_t limite = total > kPedidoGrande ? maxGrandes_ : maxBytes_;
        size_t atual = retidos_.load();
        do {
            if (atual + bytes > limite) return false;
        } while (!retidos_.compare_exchange_weak(atual, atual + bytes));
        return true;
    }
    void Devolver(size_t bytes) {
        retidos_ -= bytes;
        liberados_ += bytes;
    }
    // Memory a connection let go of outside the budget (its read buffer).
    void Liberado(size_t bytes) { liberados_ += bytes; }
    size_t Retidos() const { return retidos_.load(); }
    // The bytes let go of since the last call.
    size_t Liberados() { return liberados_.exchange(0); }

    // Counts a new connection of the address; false, counting nothing, past the address's cap.
    bool Entrar(const std::string& endereco) {
        std::lock_guard t(mutex_);
        auto [it, novo] = porEndereco_.try_emplace(endereco, 0);
        if (it->second >= maxPorEndereco_) return false;
        ++it->second;
        return true;
    }
    void Sair(const std::string& endereco) {
        std::lock_guard t(mutex_);
        auto it = porEndereco_.find(endereco);
        if (it != porEndereco_.end() && --it->second == 0) porEndereco_.erase(it);
    }

private:
    const size_t maxBytes_, maxGrandes_, maxPorEndereco_;
    std::atomic<size_t> retidos_{0}, liberados_{0};
    std::mutex mutex_;
    std::unordered_map<std::string, size_t> porEndereco_;
};

// After a burst of large requests the allocator keeps the pages their bodies took (freed, but
// resident), and the process would stay at its peak: they are handed back to the system once
// this much has been let go of since the last time, and in the first quiet second (nothing let
// go of) after anything was.
constexpr size_t kDevolverAPartir = 8 * 1024 * 1024;

void DevolverAoSistema() {
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

}  // namespace

bool PortaLivre(const std::string& endereco, unsigned short porta) {
    net::io_context io;
    try {
        tcp::acceptor a(io);
        Abrir(a, PontoDeEscuta(endereco, porta));
        return true;
    } catch (const std::exception&) {
        if (!endereco.empty()) return false;
    }
    try {  // a host without IPv6: every IPv4 address
        tcp::acceptor a(io);
        Abrir(a, tcp::endpoint(net::ip::address_v4::any(), porta));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

class Conexao;

// One event loop per network thread. A connection stays on the loop that accepted it for its
// whole life, so its handlers never run on two threads and need no strand: a request read on a
// loop is parsed, handed over and, for a method answered at once, written back on that thread.
struct ServidorHttp::Impl {
    OpcoesHttp opcoes;
    ManipuladorHttp manipulador;
    std::vector<std::unique_ptr<net::io_context>> lacos;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> trabalho;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::unique_ptr<net::steady_timer> pausa;
    std::unique_ptr<net::steady_timer> devolucao;  // the allocator's pages handed back (see kDevolverAPartir)
    size_t pendentes = 0;                          // bytes let go of since pages were last handed back
    size_t proximoLaco = 0;  // touched only by the accepting loop
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::vector<std::weak_ptr<Conexao>> conexoes;
    size_t limpeza = 64;  // forgotten connections are swept when the list reaches this size
    bool parado = false;
    // Set when the stop begins: idle connections close, answers carry "Connection: close".
    std::atomic<bool> encerrando{false};
    // Requests handed to the handler and not answered yet.
    std::shared_ptr<std::atomic<size_t>> emCurso = std::make_shared<std::atomic<size_t>>(0);
    // shared with the connections: one may outlive the listener in a worker's answer
    std::shared_ptr<std::atomic<size_t>> abertas = std::make_shared<std::atomic<size_t>>(0);
    std::shared_ptr<Retencao> retencao;

    Impl(OpcoesHttp o, ManipuladorHttp m) : opcoes(std::move(o)), manipulador(std::move(m)) {
        for (unsigned i = 0; i < std::max(1u, opcoes.threadsRede); ++i) {
            lacos.push_back(std::make_unique<net::io_context>(1));
            trabalho.push_back(net::make_work_guard(*lacos.back()));
        }
        acceptor = std::make_unique<tcp::acceptor>(*lacos[0]);
        pausa = std::make_unique<net::steady_timer>(*lacos[0]);
        devolucao = std::make_unique<net::steady_timer>(*lacos[0]);
        // a quarter of the budget is kept for ordinary calls; large requests may take at least
        // one largest body, or none could ever be served
        const size_t maximo = std::max(opcoes.maxBytesPedidos, opcoes.maxCorpo + opcoes.maxCorpo / 4);
        retencao = std::make_shared<Retencao>(maximo, std::min(maximo, std::max(maximo - maximo / 4, opcoes.maxCorpo + kFolgaConexao)),
                                              std::max<size_t>(1, opcoes.maxConexoesPorEndereco));
    }

    void Aceitar();
    // Once a second, on the accepting loop: pages let go of are handed back to the system.
    void Devolucao() {
        devolucao->expires_after(std::chrono::seconds(1));
        devolucao->async_wait([this](beast::error_code ec) {
            if (ec) return;
            const size_t liberados = retencao->Liberados();
            pendentes += liberados;
            if (pendentes >= kDevolverAPartir || (liberados == 0 && pendentes > 0)) {
                DevolverAoSistema();
                pendentes = 0;
            }
            Devolucao();
        });
    }
    void Guardar(const std::shared_ptr<Conexao>& c);
    // Closes the listening socket (on its loop): no connection is accepted any more.
    void FecharEscuta() {
        net::post(*lacos[0], [this] {
            beast::error_code ec;
            acceptor->close(ec);
            pausa->cancel();
            devolucao->cancel();
        });
    }
    // Runs `acao` on every open connection (each posts its work to its own loop).
    template <class Acao>
    void ParaCada(Acao acao);
};

class Conexao : public std::enable_shared_from_this<Conexao> {
public:
    // `ip`: the client's address, already counted in the listener's table of addresses.
    Conexao(tcp::socket&& s, ServidorHttp::Impl& srv, std::string ip)
        : stream_(std::move(s)), srv_(srv), abertas_(srv.abertas), emCurso_(srv.emCurso), retencao_(srv.retencao),
          ip_(std::move(ip)) {
        ++*abertas_;
        beast::error_code ec;
        auto local = stream_.socket().local_endpoint(ec);
        if (!ec) portaLocal_ = local.port();
    }

    ~Conexao() {
        --*abertas_;
        if (aguardando_) --*emCurso_;
        retencao_->Devolver(retido_);
        retencao_->Liberado(buffer_.capacity());
        retencao_->Sair(ip_);
    }

    void Iniciar() { net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->Ler(); }); }

    void Fechar() {
        net::post(stream_.get_executor(), [self = shared_from_this()] {
            beast::error_code ec;
            self->stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
            self->stream_.close();
        });
    }

    // At the stop: a connection waiting for its next request is closed (one with a request in
    // flight answers it first, with "Connection: close").
    void FecharSeOciosa() {
        net::post(stream_.get_executor(), [self = shared_from_this()] {
            if (self->ocioso_) self->Encerrar();
        });
    }

    // At the end of the stop's wait: a request still in flight is answered 503 now, and its
    // handler's late answer is dropped, so no client is left without an answer.
    void ResponderParando() {
        net::post(stream_.get_executor(), [self = shared_from_this()] {
            if (!self->aguardando_) return;
            ++self->pedido_;
            Resposta r;
            r.status = 503;
            r.corpo = "{\"error\":\"Servidor parando: tente novamente em instantes\"}";
            self->Escrever(std::move(r));
        });
    }

private:
    // A request is parsed here from what has been read so far; the socket is read again only
    // when it is incomplete. A header must be complete within tempoCabecalho of its first byte
    // (a trickle of bytes does not extend it); a body then has tempoOcioso.
    void Ler() {
        parser_.emplace();
        parser_->body_limit(srv_.opcoes.maxCorpo);
        parser_->header_limit(64 * 1024);
        // not eager: put() stops after the header, so the body it announces is taken from the
        // budget (Reter) before the parser makes room for it
        parser_->eager(false);
        if (primeira_ || buffer_.size() > 0) {
            primeira_ = false;
            stream_.expires_after(srv_.opcoes.tempoCabecalho);
            return Analisar();
        }
        // between requests of a kept-alive connection: idle until the next one starts (or, once
        // the server is stopping, closed)
        if (srv_.encerrando) return Encerrar();
        stream_.expires_after(srv_.opcoes.tempoOcioso);
        ocioso_ = true;
        LerMais(true);
    }

    void LerMais(bool ocioso) {
        stream_.async_read_some(buffer_.prepare(kLeitura), [self = shared_from_this(), ocioso](beast::error_code ec, size_t n) {
            self->ocioso_ = false;
            if (ec) return self->Encerrar();
            self->buffer_.commit(n);
            if (ocioso) self->stream_.expires_after(self->srv_.opcoes.tempoCabecalho);
            self->Analisar();
        });
    }

    void Analisar() {
        const bool tinhaCabecalho = parser_->is_header_done();
        beast::error_code ec;
        while (buffer_.size() > 0 && !parser_->is_done()) {
            size_t n = parser_->put(buffer_.data(), ec);
            buffer_.consume(n);
            if (ec == http::error::need_more) {
                ec = {};
                break;
            }
            if (ec) return Lido(ec);
            if (!Reter()) return ResponderErro(http::status::service_unavailable, "Servidor ocupado: tente novamente em instantes");
            if (n == 0) break;
        }
        if (!Reter()) return ResponderErro(http::status::service_unavailable, "Servidor ocupado: tente novamente em instantes");
        if (parser_->is_done()) return Lido({});
        if (!tinhaCabecalho && parser_->is_header_done()) stream_.expires_after(srv_.opcoes.tempoOcioso);
        LerMais(false);
    }

    void Lido(beast::error_code ec) {
        if (ec == http::error::body_limit) {
            if (srv_.opcoes.aoRecusar) srv_.opcoes.aoRecusar(413);
            return ResponderErro(http::status::payload_too_large, "Corpo da requisição grande demais");
        }
        if (ec) return ResponderErro(http::status::bad_request, "Requisição HTTP malformada");

        auto msg = parser_->release();
        if (srv_.opcoes.aoAtualizar && beast::websocket::is_upgrade(msg) && EhCaminhoCallback(msg.target())) {
            stream_.expires_never();
            std::string ip = EnderecoDoPedido(ip_, msg, srv_.opcoes.proxiesConfiaveis);
            return srv_.opcoes.aoAtualizar(PedidoUpgrade{stream_.release_socket(), std::move(msg), std::move(ip)});
        }
        manterViva_ = msg.keep_alive();
        versao_ = msg.version();
        Requisicao req;
        req.metodo = std::string(msg.method_string());
        req.alvo = std::string(msg.target());
        req.corpo = std::move(msg.body());
        for (const auto& campo : msg) req.cabecalhos.emplace_back(std::string(campo.name_string()), std::string(campo.value()));
        req.ip = EnderecoDoPedido(ip_, msg, srv_.opcoes.proxiesConfiaveis);
        req.portaLocal = portaLocal_;
        // A complete request has been read here: the one place to take the connection over
        // (for example a protocol upgrade) before it is handed to the request handler.
        auto self = shared_from_this();
        const uint64_t pedido = ++pedido_;
        aguardando_ = true;
        ++*emCurso_;
        srv_.manipulador(std::move(req), [self, pedido](Resposta&& r) {
            // on this connection's own thread (a method answered at once) the answer is written
            // right away; from a worker it is queued to that thread. An answer the stop already
            // gave (503) is not written twice.
            net::dispatch(self->stream_.get_executor(), [self, pedido, r = std::move(r)]() mutable {
                if (self->aguardando_ && self->pedido_ == pedido) self->Escrever(std::move(r));
            });
        });
    }

    // What this connection holds of the budget now: the body its request's header announces (the
    // parser makes room for all of it at once) or, chunked, the room made so far, and its read
    // buffer beyond what every connection has (a long header).
    size_t Retendo() const {
        size_t n = buffer_.capacity() > kFolga ? buffer_.capacity() - kFolga : 0;
        if (parser_ && parser_->is_header_done()) {
            if (auto tamanho = parser_->content_length()) n += size_t(*tamanho);
            else n += parser_->get().body().capacity();
        }
        return n;
    }

    // Brings this connection's share of the budget to what it holds now; false when it needs more
    // than the budget has left (the request is then refused, 503).
    bool Reter() {
        const size_t agora = Retendo();
        if (agora > retido_ && !retencao_->Tomar(agora - retido_, agora)) return false;
        if (agora < retido_) retencao_->Devolver(retido_ - agora);
        retido_ = agora;
        return true;
    }

    // The answer is written in one go: status line and headers, then the body.
    void Escrever(Resposta&& r) {
        // the request is over for this connection (its body went to the handler, or was never
        // read): its share of the budget goes back, and a buffer a long header grew is let go
        parser_.reset();
        if (buffer_.size() == 0 && buffer_.capacity() > kFolga) {
            retencao_->Liberado(buffer_.capacity());
            buffer_.shrink_to_fit();
        }
        Reter();
        if (aguardando_) {
            aguardando_ = false;
            --*emCurso_;
        }
        if (srv_.encerrando) manterViva_ = false;
        // a body that is already valid (the usual case) is sent as it is, without a copy
        corpo_ = std::move(r.corpo);
        if (r.tipo.find("charset=utf-8") != std::string::npos && !Utf8Valido(corpo_)) corpo_ = Utf8Saneado(corpo_);
        // every text that leaves is valid UTF-8 (above), and no header can be split in two
        auto linha = [this](std::string_view nome, std::string_view valor) {
            for (std::string_view parte : {nome, std::string_view(": "), valor}) {
                if (parte.find_first_of("\r\n") == std::string_view::npos) {
                    saida_ += parte;  // the usual case: nothing to take out
                    continue;
                }
                for (char c : parte)
                    if (c != '\r' && c != '\n') saida_ += c;
            }
            saida_ += "\r\n";
        };
        const auto status = static_cast<http::status>(r.status);
        saida_.clear();
        saida_ += versao_ == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
        saida_ += std::to_string(r.status);
        saida_ += ' ';
        saida_ += http::obsolete_reason(status);
        saida_ += "\r\n";
        linha("Server", "Orvalis");
        linha("Content-Type", r.tipo);
        for (auto& [n, v] : r.cabecalhos) linha(n, v);
        if (versao_ == 10 && manterViva_) linha("Connection", "keep-alive");
        if (versao_ != 10 && !manterViva_) linha("Connection", "close");
        linha("Content-Length", std::to_string(corpo_.size()));
        saida_ += "\r\n";
        stream_.expires_after(srv_.opcoes.tempoOcioso);
        const std::array<net::const_buffer, 2> partes{net::buffer(saida_), net::buffer(corpo_)};
        net::async_write(stream_, partes, [self = shared_from_this()](beast::error_code ec, size_t) {
            // A large answer is not kept while the connection idles. Building it took several
            // times its size on the worker's own allocator arena (copies of whole tables, their
            // join, the JSON): counted as let go, those pages are handed back with the
            // request bodies', or every worker would stay at the peak of its largest answer.
            if (self->corpo_.size() >= kPedidoGrande) self->retencao_->Liberado(self->corpo_.size());
            std::string().swap(self->corpo_);
            if (ec || !self->manterViva_) return self->Encerrar();
            self->Ler();
        });
    }

    void ResponderErro(http::status status, const std::string& mensagem) {
        manterViva_ = false;
        Resposta r;
        r.status = int(status);
        r.corpo = "{\"error\":\"" + mensagem + "\"}";
        Escrever(std::move(r));
    }

    void Encerrar() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        stream_.close();
    }

    beast::tcp_stream stream_;
    ServidorHttp::Impl& srv_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::string saida_;  // the status line and headers of the answer being written
    std::string corpo_;  // its body
    static constexpr size_t kLeitura = 16 * 1024;
    static constexpr size_t kFolga = kFolgaConexao;
    std::shared_ptr<std::atomic<size_t>> abertas_, emCurso_;
    std::shared_ptr<Retencao> retencao_;
    size_t retido_ = 0;  // bytes of the budget this connection holds
    bool ocioso_ = false;      // waiting for the next request of a kept-alive connection
    bool aguardando_ = false;  // a request handed over, its answer not written yet
    uint64_t pedido_ = 0;      // the request being answered, so a stale answer is recognised
    bool manterViva_ = true;
    bool primeira_ = true;
    unsigned versao_ = 11;
    std::string ip_;
    unsigned short portaLocal_ = 0;
};

template <class Acao>
void ServidorHttp::Impl::ParaCada(Acao acao) {
    std::lock_guard t(mutex);
    for (auto& w : conexoes)
        if (auto c = w.lock()) acao(*c);
}

void ServidorHttp::Impl::Guardar(const std::shared_ptr<Conexao>& c) {
    std::lock_guard t(mutex);
    if (conexoes.size() >= limpeza) {
        std::erase_if(conexoes, [](const std::weak_ptr<Conexao>& w) { return w.expired(); });
        limpeza = std::max<size_t>(64, conexoes.size() * 2);
    }
    conexoes.push_back(c);
}

void ServidorHttp::Impl::Aceitar() {
    net::io_context& destino = *lacos[proximoLaco++ % lacos.size()];
    acceptor->async_accept(destino, [this](beast::error_code ec, tcp::socket s) {
        if (ec) {
            if (ec == net::error::operation_aborted || !acceptor->is_open()) return;
            // Out of file descriptors (or any other failure): the pending connection stays in
            // the backlog; accepting again at once would spin. Pause, then try again.
            pausa->expires_after(std::chrono::milliseconds(ec == net::error::no_descriptors ||
                                                                   ec.value() == ENFILE ? 200 : 20));
            pausa->async_wait([this](beast::error_code e) {
                if (!e) Aceitar();
            });
            return;
        }
        std::string ip = EnderecoCliente(s);
        if (abertas->load() >= opcoes.maxConexoes || !retencao->Entrar(ip)) {
            beast::error_code ignorado;
            s.close(ignorado);  // over the cap, or its address's: closed at once
        } else {
            s.set_option(tcp::no_delay(true));
            auto c = std::make_shared<Conexao>(std::move(s), *this, std::move(ip));
            Guardar(c);
            c->Iniciar();
        }
        Aceitar();
    });
}

ServidorHttp::ServidorHttp(OpcoesHttp opcoes, ManipuladorHttp manipulador)
    : impl_(std::make_unique<Impl>(std::move(opcoes), std::move(manipulador))) {}

ServidorHttp::~ServidorHttp() { Parar(); }

void ServidorHttp::Iniciar() {
    try {
        Abrir(*impl_->acceptor, PontoDeEscuta(impl_->opcoes.endereco, impl_->opcoes.porta));
    } catch (const std::exception&) {
        if (!impl_->opcoes.endereco.empty()) throw;
        impl_->acceptor = std::make_unique<tcp::acceptor>(*impl_->lacos[0]);
        Abrir(*impl_->acceptor, tcp::endpoint(net::ip::address_v4::any(), impl_->opcoes.porta));
    }
    impl_->Aceitar();
    impl_->Devolucao();
    for (auto& laco : impl_->lacos) impl_->threads.emplace_back([io = laco.get()] { io->run(); });
}

void ServidorHttp::Drenar(std::chrono::milliseconds limite) {
    if (!impl_ || impl_->parado) return;
    impl_->encerrando = true;
    impl_->FecharEscuta();
    impl_->ParaCada([](Conexao& c) { c.FecharSeOciosa(); });
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (impl_->emCurso->load() > 0 && std::chrono::steady_clock::now() < fim)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (impl_->emCurso->load() == 0) return;
    impl_->ParaCada([](Conexao& c) { c.ResponderParando(); });
    // the 503s are small: give the loops a moment to write them before they stop
    const auto escrita = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (impl_->emCurso->load() > 0 && std::chrono::steady_clock::now() < escrita)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

size_t ServidorHttp::BytesRetidos() const { return impl_->retencao->Retidos(); }

void ServidorHttp::Parar() {
    if (!impl_ || impl_->parado) return;
    impl_->parado = true;
    impl_->FecharEscuta();
    impl_->ParaCada([](Conexao& c) { c.Fechar(); });
    // let the closes run, then stop every loop
    for (auto& t : impl_->trabalho) t.reset();
    for (auto& laco : impl_->lacos)
        net::post(*laco, [io = laco.get()] { net::post(*io, [io] { io->stop(); }); });
    for (auto& t : impl_->threads)
        if (t.joinable()) t.join();
}

}  // namespace orvalis

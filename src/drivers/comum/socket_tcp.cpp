/*
 * Opens a TCP connection under a single deadline, optionally wraps it in TLS, and moves bytes over
 * a non-blocking descriptor. Conectar resolves the name on a helper thread, tries the addresses in
 * turn and, when TLS is asked for, hands the connected descriptor to IniciarTls. Enviar and
 * Receber share fd_ and tls_: a TLS session being present selects the OpenSSL calls instead of
 * send and recv, and both methods turn "would block" into -2, which sends them to poll. Fechar
 * returns the object to the unconnected state, so bytes move only after Conectar has succeeded.
 */
#include "drivers/comum/socket_tcp.hpp"

#include "drivers/comum/chamada_externa.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <thread>

namespace orvalis {

struct SocketTcp::Tls {
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    // Frees whatever was built so far, so a handshake given up halfway needs only tls_.reset().
    // The session does not own the descriptor: Fechar closes it.
    ~Tls() {
        if (ssl) SSL_free(ssl);
        if (ctx) SSL_CTX_free(ctx);
    }
};

using Relogio = std::chrono::steady_clock;

namespace {

int MsAte(Relogio::time_point fim) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(fim - Relogio::now()).count();
    return ms < 0 ? 0 : int(ms);
}

// A name resolution that may outlive the wait for it: the resolver runs on its own thread, and
// whichever side finishes last frees the answer.
struct Resolucao {
    // Guards all the fields below, which both threads touch.
    std::mutex mutex;
    std::condition_variable pronta;
    bool terminou = false;
    // Set by the waiter when it gives up; from then on the resolver thread must free its own
    // answer.
    bool abandonada = false;
    int codigo = EAI_AGAIN;
    // Belongs to the waiter once terminou is set.
    addrinfo* lista = nullptr;
};

// getaddrinfo within the time left until `fim`; numeric addresses need no thread.
int Resolver(const SocketTcp::Resolvedor& resolvedor, const std::string& host, const std::string& porta, Relogio::time_point fim,
             addrinfo** lista, bool& esgotado) {
    esgotado = false;
    addrinfo dica{};
    // Without a socket type, getaddrinfo would list each address once per type.
    dica.ai_socktype = SOCK_STREAM;
    dica.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    if (::getaddrinfo(host.c_str(), porta.c_str(), &dica, lista) == 0) return 0;
    // Shared by both threads, so the state outlives this call when the wait runs out first.
    auto r = std::make_shared<Resolucao>();
    try {
        // Captures are copies: the detached thread may still be running after the caller's strings
        // and the SocketTcp are gone.
        std::thread([r, resolvedor, host, porta] {
            addrinfo* l = nullptr;
            int codigo = resolvedor(host, porta, &l);
            // Locked only after the resolver returned, so a slow lookup never keeps the waiter
            // from timing out.
            std::lock_guard trava(r->mutex);
            if (r->abandonada) {
                if (codigo == 0 && l) ::freeaddrinfo(l);
                return;
            }
            r->codigo = codigo;
            r->lista = l;
            r->terminou = true;
            r->pronta.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread could be started. esgotado stays false, so Conectar reports a resolution
        // failure and not a time-out.
        return EAI_AGAIN;
    }
    std::unique_lock trava(r->mutex);
    // The predicate is tested once more at the deadline, so an answer that arrives just in time is
    // still used.
    if (!r->pronta.wait_until(trava, fim, [&] { return r->terminou; })) {
        r->abandonada = true;
        esgotado = true;
        return EAI_AGAIN;
    }
    *lista = r->lista;
    return r->codigo;
}

}  // namespace

int SocketTcp::ResolvedorSistema(const std::string& host, const std::string& porta, addrinfo** lista) {
    addrinfo dica{};
    dica.ai_socktype = SOCK_STREAM;
    return ::getaddrinfo(host.c_str(), porta.c_str(), &dica, lista);
}

SocketTcp::SocketTcp() : SocketTcp(&SocketTcp::ResolvedorSistema) {}
SocketTcp::SocketTcp(Resolvedor resolvedor) : resolvedor_(std::move(resolvedor)) {}
SocketTcp::~SocketTcp() { Fechar(); }

// tls_ goes first, while its descriptor is still open. Repeated calls do nothing, since fd_ is
// then -1.
void SocketTcp::Fechar() {
    tls_.reset();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool SocketTcp::Conectar(const Destino& destino, std::string& erro) {
    Fechar();
    // every way this fails (name, connect, TLS) is a failed connection for the call's counters
    struct Nota {
        // Turned true only on the last step of Conectar, so each early return is counted as a
        // failure.
        bool conectou = false;
        ~Nota() {
            if (!conectou) NotarConexaoFalhou();
        }
    } nota;
    timeoutEnvioMs_ = destino.TimeoutEnvioMs;
    // one time-out for the whole of it: the name, the connection and the handshake
    const auto fim = Relogio::now() + std::chrono::milliseconds(std::max(0, destino.TimeoutMs));
    addrinfo* lista = nullptr;
    bool esgotado = false;
    int r = Resolver(resolvedor_, destino.Host, std::to_string(destino.Porta), fim, &lista, esgotado);
    if (esgotado) {
        erro = "Connection timed out (resolving " + destino.Host + ")";
        return false;
    }
    if (r != 0) {
        erro = std::string("Host not found: ") + gai_strerror(r);
        return false;
    }
    // Remains only when no address gets as far as connect; otherwise the text of the latest failed
    // attempt replaces it.
    erro = "Connection refused";
    for (addrinfo* a = lista; a; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        int c = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (c != 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            // The addresses share one deadline: with 2000 ms in all, a first address that takes
            // 1500 leaves 500 for the next.
            int pr = ::poll(&p, 1, MsAte(fim));
            int soErro = 0;
            socklen_t n = sizeof soErro;
            // A writable socket only means the attempt ended; SO_ERROR tells whether it succeeded.
            if (pr == 1) ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErro, &n);
            c = pr == 1 && soErro == 0 ? 0 : -1;
            erro = pr == 0 ? "Connection timed out" : std::strerror(pr == 1 ? soErro : errno);
        } else if (c != 0) {
            erro = std::strerror(errno);
        }
        if (c == 0) {
            fd_ = fd;
            break;
        }
        ::close(fd);
    }
    ::freeaddrinfo(lista);
    if (fd_ < 0) return false;
    int op = 1;
    ::setsockopt(fd_, IPPROTO_TCP, 1 /* TCP_NODELAY */, &op, sizeof op);
    // An earlier address may have failed and left its text here.
    erro.clear();
    // At least 1 ms, because a zero SO_RCVTIMEO means no time-out at all.
    if (destino.Tls && !IniciarTls(destino.Host, std::max(1, MsAte(fim)), erro, destino.ArquivoCA)) {
        Fechar();
        return false;
    }
    nota.conectou = true;
    return true;
}

bool SocketTcp::IniciarTls(const std::string& host, int timeoutMs, std::string& erro, const std::string& arquivoCA) {
    tls_ = std::make_unique<Tls>();
    tls_->ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(tls_->ctx, TLS1_2_VERSION);
    SSL_CTX_set_default_verify_paths(tls_->ctx);
    if (!arquivoCA.empty() && SSL_CTX_load_verify_locations(tls_->ctx, arquivoCA.c_str(), nullptr) != 1) {
        erro = "Arquivo de CA inválido: " + arquivoCA;
        tls_.reset();
        return false;
    }
    // Makes the handshake fail on an untrusted chain; the name or address set below is checked
    // along with it.
    SSL_CTX_set_verify(tls_->ctx, SSL_VERIFY_PEER, nullptr);
    tls_->ssl = SSL_new(tls_->ctx);
    // Sends the name in the handshake, so a server with several certificates can pick the right
    // one.
    SSL_set_tlsext_host_name(tls_->ssl, host.c_str());
    // a router named by its address is checked against the certificate's IP entries
    in6_addr a6;
    in_addr a4;
    if (inet_pton(AF_INET, host.c_str(), &a4) == 1 || inet_pton(AF_INET6, host.c_str(), &a6) == 1)
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(tls_->ssl), host.c_str());
    else
        SSL_set1_host(tls_->ssl, host.c_str());
    SSL_set_fd(tls_->ssl, fd_);
    // the handshake runs with the socket blocking
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    // Seconds and microseconds: 2500 ms becomes 2 and 500000.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    int r = SSL_connect(tls_->ssl);
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    if (r != 1) {
        // Zero when the failure left nothing in OpenSSL's error queue, hence the fixed text below.
        unsigned long e = ERR_get_error();
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        erro = e ? buf : "TLS handshake failed";
        tls_.reset();
        return false;
    }
    return true;
}

bool SocketTcp::Enviar(std::string_view dados) {
    if (fd_ < 0) {
        erro_ = "Not connected";
        return false;
    }
    // a peer that stops reading fills the socket's buffers: the send gives up at its time-out
    const auto fim = Relogio::now() + std::chrono::milliseconds(std::max(0, timeoutEnvioMs_));
    size_t enviado = 0;
    while (enviado < dados.size()) {
        ssize_t n;
        if (tls_) {
            // After WANT_WRITE, OpenSSL expects the same data again; enviado has not moved, so the
            // retry repeats the call exactly.
            n = SSL_write(tls_->ssl, dados.data() + enviado, int(dados.size() - enviado));
            if (n <= 0 && SSL_get_error(tls_->ssl, int(n)) == SSL_ERROR_WANT_WRITE) n = -2;
        } else {
            // MSG_NOSIGNAL turns a broken connection into an error return instead of a SIGPIPE
            // that would end the process.
            n = ::send(fd_, dados.data() + enviado, dados.size() - enviado, MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) n = -2;
        }
        if (n == -2) {
            int resta = MsAte(fim);
            pollfd p{fd_, POLLOUT, 0};
            // An empty poll counts as a time-out only once the deadline has passed; any other
            // outcome tries the write again.
            if (resta == 0 || (::poll(&p, 1, resta) == 0 && MsAte(fim) == 0)) {
                erro_ = "Send timed out";
                return false;
            }
            continue;
        }
        if (n <= 0) {
            erro_ = std::strerror(errno);
            return false;
        }
        enviado += size_t(n);
    }
    return true;
}

Transporte::Leitura SocketTcp::Receber(std::string& destino, int timeoutMs) {
    if (fd_ < 0) return Leitura::Fechado;
    // Reads before polling: bytes already decrypted inside the TLS session are invisible to poll,
    // and a timeoutMs of 0 must still take what is there.
    for (;;) {
        char buf[16384];
        ssize_t n;
        if (tls_) {
            n = SSL_read(tls_->ssl, buf, sizeof buf);
            if (n <= 0) {
                int e = SSL_get_error(tls_->ssl, int(n));
                if (e == SSL_ERROR_ZERO_RETURN) return Leitura::Fechado;
                // WANT_READ can also mean that only part of a TLS record has arrived, so it waits
                // like an empty socket.
                n = (e == SSL_ERROR_WANT_READ) ? -2 : -1;
            }
        } else {
            n = ::recv(fd_, buf, sizeof buf, 0);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) n = -2;
        }
        if (n > 0) {
            destino.append(buf, size_t(n));
            return Leitura::Ok;
        }
        // recv answers 0 when the peer has closed its side in order.
        if (n == 0) return Leitura::Fechado;
        if (n == -1) {
            erro_ = std::strerror(errno);
            return Leitura::Erro;
        }
        pollfd p{fd_, POLLIN, 0};
        int pr = ::poll(&p, 1, timeoutMs);
        if (pr == 0) return Leitura::TempoEsgotado;
        // A signal that interrupts the wait is no failure; the loop reads and waits again.
        if (pr < 0 && errno != EINTR) return Leitura::Erro;
    }
}

}  // namespace orvalis

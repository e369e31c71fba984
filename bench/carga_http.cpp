// HTTP/1.1 load generator for the RPC benchmarks: N keep-alive connections on 127.0.0.1, spread
// over a few epoll threads, each sending its next request as soon as the previous answer is in.
// Each connection keeps its own client session: it sends back the "Pragma: dssession=..." the
// server gave it (one shared session would serialise every call on the server). Prints one line:
//   <requests per second> <p50 ms> <p99 ms> <answers not 200> <connection errors>
//
//   carga_http PORT PATH CONNECTIONS SECONDS [THREADS] [BODY]     (a BODY makes it a POST)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Relogio = std::chrono::steady_clock;

// Filled once in main and then shared by const reference with the threads, so it must not change
// while they run.
struct Opcoes {
    int porta = 0;
    std::string alvo;
    int conexoes = 1;
    double segundos = 5;
    int threads = 1;
    std::string corpo;
};

// One slot of a thread's connection table. The slot outlives its socket: a reconnect replaces fd
// and clears entrada but keeps sessao, so the new socket carries on the same session. fd is -1
// when the last connect failed.
struct Conexao {
    int fd = -1;
    std::string sessao;
    std::string saida;
    size_t enviados = 0;
    std::string entrada;
    Relogio::time_point inicio;
};

// Each thread fills its own instance, so the counters need no lock; main adds them up after the
// joins.
struct Resultado {
    long respostas = 0, naoOk = 0, erros = 0;
    std::vector<float> ms;
};

// The socket is non-blocking, so connect normally reports EINPROGRESS, which is not a failure
// here: the outcome arrives later as an epoll event. Returns -1 only when connect fails at once.
int Conectar(int porta) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int um = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(porta));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string Pedido(const Opcoes& o, const std::string& sessao) {
    std::string r = (o.corpo.empty() ? "GET " : "POST ") + o.alvo + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!sessao.empty()) r += "Pragma: dssession=" + sessao + "\r\n";
    if (!o.corpo.empty())
        r += "Content-Type: application/json\r\nContent-Length: " + std::to_string(o.corpo.size()) + "\r\n\r\n" + o.corpo;
    else
        r += "\r\n";
    return r;
}

// The length of the first complete answer in `e` (0 while incomplete), its status and session.
size_t RespostaCompleta(const std::string& e, int& status, std::string& sessao) {
    size_t fim = e.find("\r\n\r\n");
    if (fim == std::string::npos) return 0;
    // The status starts at offset 9, right after "HTTP/1.1 ": "HTTP/1.1 200 OK" gives 200.
    status = std::atoi(e.c_str() + 9);
    size_t tamanho = 0;
    // Starts after the status line; the loop then takes one header per pass until the blank line
    // at fim.
    size_t linha = e.find("\r\n") + 2;
    while (linha < fim) {
        size_t proxima = e.find("\r\n", linha);
        std::string_view h(e.data() + linha, proxima - linha);
        auto comeca = [&](std::string_view p) {
            return h.size() >= p.size() && strncasecmp(h.data(), p.data(), p.size()) == 0;
        };
        // 15 is the length of "content-length:"; strtoul skips the blank after it and stops at the
        // CR. With no such header the body counts as empty.
        if (comeca("content-length:")) tamanho = std::strtoul(h.data() + 15, nullptr, 10);
        if (comeca("pragma:")) {
            size_t p = h.find("dssession=");
            if (p != std::string_view::npos) {
                std::string_view v = h.substr(p + 10);
                sessao.assign(v.substr(0, v.find_first_of(",; ")));
            }
        }
        linha = proxima + 2;
    }
    // With fim at 100 and a body of 20, the answer is complete at 124 bytes (4 for the blank
    // line); with 123 buffered the result is 0 and the caller waits for more.
    return e.size() >= fim + 4 + tamanho ? fim + 4 + tamanho : 0;
}

void Rodar(const Opcoes& o, int conexoes, Relogio::time_point fim, Resultado& r) {
    int ep = ::epoll_create1(EPOLL_CLOEXEC);
    std::vector<Conexao> cs(static_cast<size_t>(conexoes));
    // waits for writability only while part of a request is still unsent
    auto interesse = [&](Conexao& c, size_t i) {
        epoll_event ev{};
        // Epoll is level-triggered here, so leaving EPOLLOUT on for an idle writable socket would
        // make every wait return at once.
        ev.events = EPOLLIN | EPOLLRDHUP | (c.enviados < c.saida.size() ? EPOLLOUT : 0u);
        ev.data.u64 = i;
        ::epoll_ctl(ep, EPOLL_CTL_MOD, c.fd, &ev);
    };
    auto enviar = [&](Conexao& c, size_t i) {
        c.saida = Pedido(o, c.sessao);
        c.enviados = 0;
        c.inicio = Relogio::now();
        ssize_t n = ::send(c.fd, c.saida.data(), c.saida.size(), MSG_NOSIGNAL);
        if (n > 0) c.enviados = size_t(n);
        // A full send needs no epoll change, since EPOLLOUT is already off by the time an answer
        // arrives; only a partial one turns it on for the main loop to finish.
        if (c.enviados < c.saida.size()) interesse(c, i);
    };
    auto abrir = [&](size_t i) {
        Conexao& c = cs[i];
        c.fd = Conectar(o.porta);
        c.entrada.clear();
        // A slot that fails here is not registered with epoll, so the loop gets no more events for
        // it.
        if (c.fd < 0) {
            ++r.erros;
            return;
        }
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP;
        ev.data.u64 = i;
        ::epoll_ctl(ep, EPOLL_CTL_ADD, c.fd, &ev);
        // The request is only prepared, since the connection may still be pending; the first
        // EPOLLOUT sends it. The first latency on a socket therefore includes connecting.
        c.saida = Pedido(o, c.sessao);
        c.enviados = 0;
        c.inicio = Relogio::now();
    };
    for (size_t i = 0; i < cs.size(); ++i) abrir(i);
    std::vector<epoll_event> evs(256);
    char buf[65536];
    while (Relogio::now() < fim) {
        // The 50 ms limit lets the loop check the deadline even when no answers come.
        int n = ::epoll_wait(ep, evs.data(), int(evs.size()), 50);
        for (int k = 0; k < n; ++k) {
            size_t i = evs[k].data.u64;
            Conexao& c = cs[i];
            bool fechar = false;
            if ((evs[k].events & EPOLLOUT) && c.enviados < c.saida.size()) {
                ssize_t m = ::send(c.fd, c.saida.data() + c.enviados, c.saida.size() - c.enviados, MSG_NOSIGNAL);
                if (m > 0) c.enviados += size_t(m);
                else if (m < 0 && errno != EAGAIN) fechar = true;
                if (!fechar && c.enviados == c.saida.size()) interesse(c, i);
            }
            // Hang-ups and errors also go through the read, so answers already received are
            // counted before the socket is closed.
            if (evs[k].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
                for (;;) {
                    ssize_t m = ::recv(c.fd, buf, sizeof buf, 0);
                    if (m > 0) {
                        c.entrada.append(buf, size_t(m));
                        continue;
                    }
                    // Zero means the server closed its side; EAGAIN only means the socket is
                    // drained for now.
                    if (m == 0 || errno != EAGAIN) fechar = true;
                    break;
                }
                int status = 0;
                // The parser stores the session in c.sessao before enviar builds the next request,
                // so that request already carries it.
                while (size_t usado = RespostaCompleta(c.entrada, status, c.sessao)) {
                    ++r.respostas;
                    if (status != 200) ++r.naoOk;
                    r.ms.push_back(std::chrono::duration<float, std::milli>(Relogio::now() - c.inicio).count());
                    // Removes just this answer, so leftover bytes stay at the front for the next
                    // pass.
                    c.entrada.erase(0, usado);
                    enviar(c, i);
                }
            }
            if (fechar) {
                // A close by the server counts as an error even if its last answer was complete.
                ++r.erros;
                ::epoll_ctl(ep, EPOLL_CTL_DEL, c.fd, nullptr);
                ::close(c.fd);
                abrir(i);
            }
        }
    }
    for (auto& c : cs)
        if (c.fd >= 0) ::close(c.fd);
    ::close(ep);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "uso: %s PORTA ALVO CONEXOES SEGUNDOS [THREADS] [CORPO]\n", argv[0]);
        return 2;
    }
    Opcoes o;
    o.porta = std::atoi(argv[1]);
    o.alvo = argv[2];
    o.conexoes = std::max(1, std::atoi(argv[3]));
    o.segundos = std::atof(argv[4]);
    if (argc > 5) o.threads = std::max(1, std::atoi(argv[5]));
    if (argc > 6) o.corpo = argv[6];
    // Gives each thread at least one connection.
    o.threads = std::min(o.threads, o.conexoes);

    auto inicio = Relogio::now();
    auto fim = inicio + std::chrono::duration_cast<Relogio::duration>(std::chrono::duration<double>(o.segundos));
    // Sized before the threads start, because each holds a reference to its element. The remainder
    // is spread one by one: 10 connections over 4 threads become 3, 3, 2 and 2.
    std::vector<Resultado> rs(size_t(o.threads));
    std::vector<std::thread> ts;
    for (int t = 0; t < o.threads; ++t)
        ts.emplace_back(Rodar, std::cref(o), o.conexoes / o.threads + (t < o.conexoes % o.threads), fim, std::ref(rs[size_t(t)]));
    for (auto& t : ts) t.join();
    // Uses the time really elapsed, as threads may finish slightly after the deadline.
    double s = std::chrono::duration<double>(Relogio::now() - inicio).count();

    Resultado total;
    for (auto& r : rs) {
        total.respostas += r.respostas;
        total.naoOk += r.naoOk;
        total.erros += r.erros;
        total.ms.insert(total.ms.end(), r.ms.begin(), r.ms.end());
    }
    std::sort(total.ms.begin(), total.ms.end());
    // Needs the sorted samples. The index is truncated: 150 samples at 0.99 give 148.5, so element
    // 148. No samples give 0.
    auto quantil = [&](double q) {
        return total.ms.empty() ? 0.0 : double(total.ms[std::min(total.ms.size() - 1, size_t(double(total.ms.size()) * q))]);
    };
    std::printf("%.0f %.2f %.2f %ld %ld\n", double(total.respostas) / s, quantil(0.5), quantil(0.99), total.naoOk, total.erros);
}

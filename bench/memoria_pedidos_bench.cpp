// Memory held by stalled request bodies: N connections each announce a body of 1 MB, send all of
// it but the last byte, and stall. The installed server's resident memory before, at its peak and
// a few seconds after the connections close, with how many bodies it held and refused (503), for
// 2,000 connections against a reference of 200 in the same run. The ratio printed is the peak
// growth of 2,000 over that of 200 (bounded by the budget of request bytes, it stays near 1; it
// grew with N before there was one).
#include "carga_servidor.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

long MemoriaKb(pid_t pid, const char* campo) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string linha;
    const size_t n = std::strlen(campo);
    while (std::getline(f, linha))
        if (linha.compare(0, n, campo) == 0) return std::stol(linha.substr(n));
    return -1;
}

int Conectar(unsigned short porta) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(porta);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void Enviar(int fd, const std::string& dados) {
    for (size_t feito = 0; feito < dados.size();) {
        ssize_t n = ::send(fd, dados.data() + feito, dados.size() - feito, MSG_NOSIGNAL);
        if (n <= 0) return;  // refused and closed by the server
        feito += size_t(n);
    }
}

struct Medida {
    long antes = 0, pico = 0, depois = 0;  // kB
    int retidos = 0, recusados = 0;
};

Medida Rodar(pid_t pid, unsigned short porta, int conexoes) {
    constexpr size_t kCorpo = 1024 * 1024;
    const std::string pedido = "POST /datasnap/rest/TMetodosFH/Login HTTP/1.1\r\nHost: a\r\nContent-Length: " + std::to_string(kCorpo) +
                               "\r\n\r\n" + std::string(kCorpo - 1, 'a');
    Medida m;
    m.antes = MemoriaKb(pid, "VmRSS:");
    std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";  // the peak counts from here
    std::vector<int> fds;
    for (int i = 0; i < conexoes; ++i) {
        int fd = Conectar(porta);
        if (fd < 0) continue;
        Enviar(fd, pedido);
        fds.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    m.pico = MemoriaKb(pid, "VmHWM:");
    for (int fd : fds) {
        char c;
        ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) ++m.retidos;  // still waiting for its last byte
        else ++m.recusados;                                                  // answered 503 (or reset) and closed
    }
    for (int fd : fds) ::close(fd);
    std::this_thread::sleep_for(std::chrono::seconds(4));  // the server hands pages back within two
    m.depois = MemoriaKb(pid, "VmRSS:");
    return m;
}

void Imprimir(int conexoes, const Medida& m) {
    std::printf("%5d conexões paradas de 1 MB: retidas %4d, recusadas %4d; residente antes %6ld kB, pico %7ld kB, depois %6ld kB "
                "(depois/antes %.2f)\n",
                conexoes, m.retidos, m.recusados, m.antes, m.pico, m.depois, double(m.depois) / double(m.antes));
}

// The installed server program.
struct BancadaProcesso : orvalis::bancada::Bancada {
    using orvalis::teste::ServidorVivo::comoProcesso;
    using orvalis::teste::ServidorVivo::processo;
};

}  // namespace

int main() {
    // 2,000 client sockets here and as many in the server (which inherits the limit)
    rlimit r{};
    ::getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = std::min<rlim_t>(r.rlim_max, 65536);
    ::setrlimit(RLIMIT_NOFILE, &r);

    BancadaProcesso b;
    b.comoProcesso = true;
    b.Preparar();
    const pid_t pid = b.processo->Pid();
    const Medida referencia = Rodar(pid, b.porta, 200);
    Imprimir(200, referencia);
    const Medida carga = Rodar(pid, b.porta, 2000);
    Imprimir(2000, carga);
    const double crescimento200 = double(referencia.pico - referencia.antes), crescimento2000 = double(carga.pico - carga.antes);
    std::printf("razão do crescimento do pico, 2000 / 200: %.2f\n", crescimento2000 / std::max(1.0, crescimento200));
    b.Encerrar();
    return 0;
}

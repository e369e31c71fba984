// The listener against clients that hold its memory or its connections: stalled large bodies
// past the budget of request bytes are refused while ordinary calls are served, and one client
// address cannot take every connection. A real listener on 127.0.0.1, with raw sockets as
// clients (from 127.0.0.1 and 127.0.0.2, two addresses as the listener sees them).
#include "servidor/rpc/servidor_http.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orvalis {
namespace {

unsigned short PortaLivreLocal() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

// A client socket to the listener, from the given loopback address.
class Cliente {
public:
    Cliente(unsigned short porta, const char* origem = "127.0.0.1") {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval tv{5, 0};  // a read that waits longer finds the connection still open
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in o{};
        o.sin_family = AF_INET;
        ::inet_pton(AF_INET, origem, &o.sin_addr);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&o), sizeof o), 0) << origem;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(porta);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    }
    ~Cliente() { ::close(fd_); }
    void Enviar(const std::string& dados) {
        for (size_t feito = 0; feito < dados.size();) {
            ssize_t n = ::send(fd_, dados.data() + feito, dados.size() - feito, MSG_NOSIGNAL);
            if (n <= 0) return;  // closed by the listener
            feito += size_t(n);
        }
    }
    // The status of the answer read (0 when the connection closed first).
    int Status() {
        std::string r;
        char buf[4096];
        while (r.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return 0;
            r.append(buf, size_t(n));
        }
        return std::stoi(r.substr(9, 3));
    }
    // True when the listener closed (or reset) the connection before the read time-out.
    bool Encerrada() {
        char c;
        ssize_t n;
        while ((n = ::recv(fd_, &c, 1, 0)) > 0) {
        }
        return n == 0 || errno == ECONNRESET;
    }

private:
    int fd_ = -1;
};

std::string Cabecalho(size_t tamanho) {
    return "POST /datasnap/rest/TMetodosFH/X HTTP/1.1\r\nHost: a\r\nContent-Length: " + std::to_string(tamanho) + "\r\n\r\n";
}

class Listener : public ::testing::Test {
protected:
    unsigned short porta = PortaLivreLocal();
    std::unique_ptr<ServidorHttp> http;

    void Iniciar(OpcoesHttp o) {
        o.endereco = "127.0.0.1";
        o.porta = porta;
        o.tempoOcioso = std::chrono::seconds(60);
        http = std::make_unique<ServidorHttp>(o, [](Requisicao&& req, std::function<void(Resposta&&)> responder) {
            Resposta r;
            r.corpo = "{\"tamanho\":" + std::to_string(req.corpo.size()) + "}";
            responder(std::move(r));
        });
        http->Iniciar();
    }
    // Waits until the listener holds at least `bytes` of the budget; false if it never does.
    bool Retendo(size_t bytes) {
        for (int i = 0; i < 1000 && http->BytesRetidos() < bytes; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return http->BytesRetidos() >= bytes;
    }
};

// Stalled bodies of 1 MB − 1 byte: those within the budget's share for large requests are held
// (counted at their header, before the parser makes room for them), the next ones are answered
// 503 and closed, an ordinary call is served meanwhile, and the budget is whole again once they
// go; then a large body is taken again.
TEST_F(Listener, StalledLargeBodiesPastTheBudgetAreRefusedWhileOrdinaryCallsAreServed) {
    OpcoesHttp o;
    o.maxCorpo = 1024 * 1024;
    o.maxBytesPedidos = 8 * 1024 * 1024;  // large requests may take 6 MB of it
    Iniciar(o);
    constexpr size_t kCorpo = 1024 * 1024 - 1;
    const std::string parte(64 * 1024, 'a');  // sent of each body before it stalls
    std::vector<std::unique_ptr<Cliente>> presos;
    for (size_t i = 0; i < 6; ++i) {
        presos.push_back(std::make_unique<Cliente>(porta));
        presos.back()->Enviar(Cabecalho(kCorpo) + parte);
        ASSERT_TRUE(Retendo((i + 1) * kCorpo)) << i << ": " << http->BytesRetidos();
    }
    // (a refused one sends only what the listener reads with its header: closed with nothing
    // unread, the answer is not lost to a reset)
    for (int i = 0; i < 20; ++i) {
        Cliente recusado(porta);
        recusado.Enviar(Cabecalho(kCorpo) + parte.substr(0, 1000));
        EXPECT_EQ(recusado.Status(), 503) << i;
        EXPECT_TRUE(recusado.Encerrada()) << i;
    }
    EXPECT_EQ(http->BytesRetidos(), 6 * kCorpo);
    // an ordinary call, from the same address, while the six still hold their share
    Cliente comum(porta);
    comum.Enviar(Cabecalho(2000) + std::string(2000, 'b'));
    EXPECT_EQ(comum.Status(), 200);
    EXPECT_EQ(http->BytesRetidos(), 6 * kCorpo);

    presos.clear();
    for (int i = 0; i < 1000 && http->BytesRetidos() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(http->BytesRetidos(), 0u);
    Cliente depois(porta);
    depois.Enviar(Cabecalho(kCorpo) + std::string(kCorpo, 'c'));
    EXPECT_EQ(depois.Status(), 200);
}

// A chunked body has no length to count at its header: it is counted as it grows, and refused
// once it would pass the budget.
TEST_F(Listener, ChunkedBodiesAreCountedAsTheyGrow) {
    OpcoesHttp o;
    o.maxCorpo = 4 * 1024 * 1024;
    o.maxBytesPedidos = 4 * 1024 * 1024;  // large requests: at least one largest body
    Iniciar(o);
    Cliente grande(porta);
    grande.Enviar("POST /x HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n");
    const std::string pedaco(256 * 1024, 'd');
    char tamanho[32];
    std::snprintf(tamanho, sizeof tamanho, "%zx\r\n", pedaco.size());
    for (int i = 0; i < 3; ++i) grande.Enviar(tamanho + pedaco + "\r\n");
    EXPECT_TRUE(Retendo(3 * pedaco.size()));
    // another one, announced, does not fit beside it
    Cliente outro(porta);
    outro.Enviar(Cabecalho(4 * 1024 * 1024) + pedaco.substr(0, 1000));
    EXPECT_EQ(outro.Status(), 503);
    grande.Enviar("0\r\n\r\n");
    EXPECT_EQ(grande.Status(), 200);
}

// One address past its cap of connections has the next one closed at once; another address is
// served, and the first is again once one of its connections goes.
TEST_F(Listener, OneAddressCannotTakeEveryConnection) {
    OpcoesHttp o;
    o.maxConexoesPorEndereco = 3;
    Iniciar(o);
    std::vector<std::unique_ptr<Cliente>> abertas;
    for (int i = 0; i < 3; ++i) abertas.push_back(std::make_unique<Cliente>(porta, "127.0.0.1"));
    Cliente quarta(porta, "127.0.0.1");
    EXPECT_TRUE(quarta.Encerrada());

    Cliente outra(porta, "127.0.0.2");
    outra.Enviar(Cabecalho(1) + "x");
    EXPECT_EQ(outra.Status(), 200);
    // the first three are still open and served
    abertas[0]->Enviar(Cabecalho(1) + "x");
    EXPECT_EQ(abertas[0]->Status(), 200);

    abertas.pop_back();  // the listener sees it go when it reads the end
    int status = 0;
    for (int i = 0; i < 100 && status != 200; ++i) {
        Cliente nova(porta, "127.0.0.1");
        nova.Enviar(Cabecalho(1) + "x");
        status = nova.Status();
        if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(status, 200);
}

}  // namespace
}  // namespace orvalis

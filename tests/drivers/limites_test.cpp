// What a device (or something posing as one) cannot make a session do: hold it in a send that
// never ends, in a name that never resolves, or fill the memory with a reply that never ends;
// and replies read in many small pieces give what they give read at once.
#include "common/texto.hpp"
#include "drivers/cli/cli.hpp"
#include "drivers/comum/socket_tcp.hpp"
#include "drivers/tl1/tl1.hpp"
#include "sim/cli_sim.hpp"
#include "sim/tl1_sim.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

namespace orvalis {
namespace {

// A listening socket on 127.0.0.1 that never accepts nor reads: the kernel completes the
// connections, and what is sent piles up until every buffer is full.
struct OuvinteMudo {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int porta = 0;
    OuvinteMudo() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), n) != 0 || ::listen(fd, 4) != 0) throw std::runtime_error("listen");
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        porta = ntohs(a.sin_port);
    }
    ~OuvinteMudo() { ::close(fd); }
};

TEST(LimitesTransporte, ASendToAPeerThatNeverReadsEndsAtItsTimeOut) {
    OuvinteMudo ouvinte;
    SocketTcp s;
    Destino d{"127.0.0.1", ouvinte.porta, 2000};
    d.TimeoutEnvioMs = 200;
    std::string erro;
    ASSERT_TRUE(s.Conectar(d, erro)) << erro;
    EXPECT_TRUE(s.Enviar("pequeno"));
    // far more than the socket buffers of both ends hold
    EXPECT_FALSE(s.Enviar(std::string(64u << 20, 'x')));
    EXPECT_EQ(s.UltimoErro(), "Send timed out");
}

TEST(LimitesTransporte, ANameIsResolvedWithinTheConnectTimeOut) {
    OuvinteMudo ouvinte;
    // a resolver stuck until the test lets it go, as one waiting on a silent DNS server
    auto solta = std::make_shared<std::promise<void>>();
    std::shared_future<void> soltou = solta->get_future().share();
    auto terminou = std::make_shared<std::atomic<bool>>(false);
    SocketTcp preso([soltou, terminou](const std::string&, const std::string& porta, addrinfo** lista) {
        soltou.wait();
        int r = SocketTcp::ResolvedorSistema("127.0.0.1", porta, lista);
        *terminou = true;
        return r;
    });
    std::string erro;
    EXPECT_FALSE(preso.Conectar({"olt-norte.lab", ouvinte.porta, 200}, erro));
    EXPECT_EQ(erro, "Connection timed out (resolving olt-norte.lab)");
    EXPECT_FALSE(*terminou);  // the call came back while the resolver was still stuck
    solta->set_value();
    while (!*terminou) std::this_thread::yield();  // its late answer is dropped without harm

    // a resolver that answers: the name leads to the address it gave
    SocketTcp livre([](const std::string&, const std::string& porta, addrinfo** lista) {
        return SocketTcp::ResolvedorSistema("127.0.0.1", porta, lista);
    });
    EXPECT_TRUE(livre.Conectar({"olt-norte.lab", ouvinte.porta, 2000}, erro)) << erro;
}

TEST(LimitesResposta, AReplyPastTheLimitEndsTheCommandAndTheConnection) {
    sim::SimuladorCLI simCli;
    simCli.respostas["show grande"] = std::string(300000, 'a') + "\r\n";
    simCli.respostas["show pequeno"] = "ok\r\n";
    cli::TCLI c;
    c.DadosConexao = {"127.0.0.1", simCli.Porta(), "admin", "adminpw", "enablepw"};
    c.LimiteRetorno = 100000;
    EXPECT_FALSE(c.ExecutaComando("onu", "show grande", 5000));
    EXPECT_EQ(c.LastError(), "Resposta do OLT maior que o limite de 100000 bytes");
    EXPECT_LE(c.sFRetorno.size(), c.LimiteRetorno);
    EXPECT_FALSE(c.Logado);
    // the next command opens a new line and is not handed the rest of the long answer
    EXPECT_TRUE(c.ExecutaComando("onu", "show pequeno", 5000)) << c.LastError();
    EXPECT_TRUE(Contem(c.sFRetorno, "ok")) << c.sFRetorno;
    EXPECT_FALSE(Contem(c.sFRetorno, "aaaa"));

    sim::SimuladorTL1 simTl1;
    std::vector<std::vector<std::string>> linhas(20000, {"1", "UP", "-20"});
    simTl1.respostas["LST-GRANDE"] = sim::SimuladorTL1::Completo(sim::SimuladorTL1::Tabela({"ID", "ESTADO", "RX"}, linhas));
    tl1::TTL1 t;
    t.DadosConexao = {"127.0.0.1", simTl1.Porta(), "tl1", "pw", "127.0.0.31"};
    t.LimiteRetorno = 100000;
    EXPECT_FALSE(t.ExecutaComando("LST-GRANDE::OLTID=[OLT]:CTAG::;", "ID", 5000, 1));
    EXPECT_EQ(t.LastErro(), "Resposta TL1 maior que o limite de 100000 bytes");
    size_t enviados = 0;
    for (const auto& r : simTl1.Recebidos()) enviados += r.rfind("LST-GRANDE", 0) == 0;
    EXPECT_EQ(enviados, 1u);  // the same command would bring the same reply: not sent again
    std::string erro;
    EXPECT_TRUE(t.TestaConexao(erro)) << erro;
}

TEST(LimitesResposta, AnAnswerInManyPiecesIsSplitAsAtOnce) {
    // CR, LF and CR LF line ends, a CR LF cut between two pieces, an empty line
    sim::SimuladorCLI sim;
    std::string saida;
    for (int i = 0; i < 200; ++i) saida += "linha " + std::to_string(i) + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r") + (i % 50 ? "" : "\r\n");
    sim.respostas["show muitas"] = saida;
    cli::TCLI c;
    c.DadosConexao = {"127.0.0.1", sim.Porta(), "admin", "adminpw", "enablepw"};
    std::string erro;
    ASSERT_TRUE(c.TestaConexao(erro)) << erro;
    for (int pedacos : {1, 7, 97, 300}) {
        sim.pedacos = pedacos;
        ASSERT_TRUE(c.ExecutaComando("onu", "show muitas", 10000)) << c.LastError();
        std::vector<std::string> esperado = Linhas(c.sFRetorno);
        if (!esperado.empty() && esperado.back().empty()) esperado.pop_back();
        EXPECT_EQ(c.FRetorno, esperado) << pedacos << " pieces";
        EXPECT_TRUE(Contem(c.sFRetorno, "linha 199")) << pedacos << " pieces";
    }
}

}  // namespace
}  // namespace orvalis

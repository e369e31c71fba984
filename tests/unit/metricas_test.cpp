// The metrics module: names, escaping and the text format (a real Prometheus reads it in
// tests/rede/metricas_test.cpp), counting from many threads, who may read, the collector's listener.
#include "common/metricas.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <regex>
#include <thread>

namespace orvalis::metricas {
namespace {

// Metric and label names differ in two ways in this table: a colon is taken only in a metric name,
// and a leading double underscore is refused only in a label. "le" passes the general label check
// because only histograms reserve it, so that refusal has to come from Histogramas below.
TEST(Metricas, NomesSeguemAsRegrasDoPrometheus) {
    struct Caso {
        const char* nome;
        bool metrica, rotulo;
    };
    const Caso casos[] = {
        {"orvalis_chamadas_total", true, true}, {"_x", true, true},       {"a:b", true, false},   {":a", true, false},
        {"__reservado", true, false},           {"9a", false, false},     {"", false, false},     {"a-b", false, false},
        {"a b", false, false},                  {"ação", false, false},   {"le", true, true},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(NomeMetricaValido(c.nome), c.metrica) << c.nome;
        EXPECT_EQ(NomeRotuloValido(c.nome), c.rotulo) << c.nome;
    }
    // Bad declarations throw when the family is registered, not at the first sample or scrape.
    // Each call breaks one rule: "h" has a valid bound, so only its label can be at fault, and
    // "h2" fails because its bounds must ascend.
    Registro r;
    EXPECT_THROW(r.Contadores("9_ruim", "x"), std::logic_error);
    EXPECT_THROW(r.Contadores("bom_total", "x", {"com-hifen"}), std::logic_error);
    EXPECT_THROW(r.Histogramas("h", "x", {"le"}, {1}), std::logic_error);  // le is the bucket's own label
    EXPECT_THROW(r.Histogramas("h2", "x", {}, {2, 1}), std::logic_error);
    // The family is valid here. Com throws because the number of values must equal the number of
    // label names declared, two against one.
    EXPECT_THROW(r.Contadores("c_total", "x", {"a"}).Com({"1", "2"}), std::logic_error);
}

TEST(Metricas, ValoresERotulosEscapados) {
    struct Caso {
        double valor;
        const char* texto;
    };
    // Whole numbers carry no decimal point, large ones go to exponent form, and the three values
    // that are not finite use the spellings of the text format.
    const Caso valores[] = {{0, "0"},     {42, "42"}, {-3, "-3"}, {0.25, "0.25"}, {1e300, "1e+300"},
                            {std::numeric_limits<double>::infinity(), "+Inf"}, {-std::numeric_limits<double>::infinity(), "-Inf"},
                            {std::nan(""), "NaN"}};
    for (const Caso& c : valores) EXPECT_EQ(FormatarValor(c.valor), c.texto);

    // a label value may hold anything: only backslash, double quote and line feed are escaped
    Escritor e;
    e.Familia("m", "gauge", "ajuda com \\ e\nlinha");
    e.Amostra("m", {{"a", "x\\y\"z\nw"}, {"b", "ção }"}}, 1);
    // The C++ literal doubles every backslash, so four of them stand for two in the output. The
    // closing brace inside the value of "b" stays raw, since the quotes already delimit it.
    EXPECT_EQ(e.Texto(), "# HELP m ajuda com \\\\ e\\nlinha\n# TYPE m gauge\nm{a=\"x\\\\y\\\"z\\nw\",b=\"ção }\"} 1\n");
}

TEST(Metricas, FamiliasNoFormatoDeTexto) {
    Registro r;
    auto& c = r.Contadores("t_total", "contagem", {"metodo", "status"});
    c.Com({"Login", "200"}).Somar(3);
    c.Com({"Login", "401"}).Somar();
    r.Medidores("g", "medida").Com({}).Definir(2.5);
    auto& h = r.Histogramas("d_seconds", "tempo", {"metodo"}, {0.1, 1}).Com({"X"});
    // A bound includes its own value, and the exposed buckets are cumulative: 0.05 and 0.1 give 2
    // at le="0.1", 0.5 raises le="1" to 3, and 3.0 shows only in +Inf, making 4. The sum is 3.65.
    for (double v : {0.05, 0.1, 0.5, 3.0}) h.Observar(v);
    r.Coleta([](Escritor& e) {
        e.Familia("lido", "gauge", "lido na hora");
        e.Amostra("lido", {{"pool", "trabalho"}}, 7);
    });
    // The comparison is on the whole text, so it fixes the order too: stored families come out as
    // they were registered, not by name, and what the Coleta callback writes follows them. HELP
    // and TYPE appear once per family, even with two series under it.
    EXPECT_EQ(r.Expor(),
              "# HELP t_total contagem\n# TYPE t_total counter\n"
              "t_total{metodo=\"Login\",status=\"200\"} 3\nt_total{metodo=\"Login\",status=\"401\"} 1\n"
              "# HELP g medida\n# TYPE g gauge\ng 2.5\n"
              "# HELP d_seconds tempo\n# TYPE d_seconds histogram\n"
              "d_seconds_bucket{metodo=\"X\",le=\"0.1\"} 2\nd_seconds_bucket{metodo=\"X\",le=\"1\"} 3\n"
              "d_seconds_bucket{metodo=\"X\",le=\"+Inf\"} 4\nd_seconds_sum{metodo=\"X\"} 3.65\nd_seconds_count{metodo=\"X\"} 4\n"
              "# HELP lido lido na hora\n# TYPE lido gauge\nlido{pool=\"trabalho\"} 7\n");
}

TEST(Metricas, ContagemDeMuitasThreadsNaoPerdeNada) {
    Registro r;
    // The family is created before the threads start, but its series are not: the threads call Com
    // at the same time, so finding or creating a series is under test along with the increments.
    auto& familia = r.Contadores("c_total", "x", {"t"});
    auto& hist = r.Histogramas("h_seconds", "x", {}, {0.5}).Com({});
    constexpr int kThreads = 4, kVezes = 50000;
    std::vector<std::thread> ts;
    for (int i = 0; i < kThreads; ++i)
        ts.emplace_back([&, i] {
            Contador& meu = familia.Com({i % 2 ? "impar" : "par"});  // two threads share each series
            for (int k = 0; k < kVezes; ++k) {
                meu.Somar();
                // Half of the observations are 0.25, within the 0.5 bound, and half are 1.0, which
                // falls past it. Both values are exact in binary, so the order in which threads
                // add them cannot change the sum through rounding.
                hist.Observar(k % 2 ? 1.0 : 0.25);
            }
        });
    // The counts are final only after the joins; reading them earlier would compare totals still
    // growing.
    for (auto& t : ts) t.join();
    EXPECT_EQ(familia.Com({"par"}).Valor(), 2u * kVezes);
    EXPECT_EQ(familia.Com({"impar"}).Valor(), 2u * kVezes);
    // Baldes gives the count of each bucket by itself, unlike the cumulative exposed text: the
    // second entry is 100000 here, not 200000.
    auto baldes = hist.Baldes();
    EXPECT_EQ(baldes[0], 2u * kVezes);
    EXPECT_EQ(baldes[1], 2u * kVezes);
    // Each pair of observations adds 1.25, and 4 * 50000 / 2 is 100000 pairs, so the sum is
    // 125000.
    EXPECT_DOUBLE_EQ(hist.Soma(), kThreads * kVezes / 2 * 1.25);
}

TEST(Metricas, QuemPodeLer) {
    struct Caso {
        const char* ip;
        const char* autorizacao;
        const char* token;
        bool permitido;
    };
    const Caso casos[] = {
        {"127.0.0.1", "", "", true},
        {"127.0.0.42", "", "segredo", true},
        {"::1", "", "", true},
        {"::ffff:127.0.0.1", "", "", true},
        {"192.0.2.5", "", "", false},                    // no token: loopback only
        {"192.0.2.5", "Bearer ", "", false},             // an empty token never matches
        {"192.0.2.5", "Bearer segredo", "segredo", true},
        {"192.0.2.5", "Bearer segred", "segredo", false},
        {"192.0.2.5", "Bearer segredo2", "segredo", false},
        {"192.0.2.5", "bearer segredo", "segredo", false},
        {"192.0.2.5", "segredo", "segredo", false},
        {"128.0.0.1", "", "", false},
    };
    for (const Caso& c : casos) EXPECT_EQ(AcessoPermitido(c.ip, c.autorizacao, c.token), c.permitido) << c.ip << " " << c.autorizacao;
}

// One HTTP exchange with the listener; answers the whole reply.
std::string Pedir(unsigned short porta, const std::string& pedido) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(porta);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        // An empty reply matches no status line, so a failed connection shows up as a failed check
        // in the caller.
        return {};
    }
    (void)!::send(fd, pedido.data(), pedido.size(), MSG_NOSIGNAL);
    std::string r;
    char b[4096];
    // The reply is read until the peer closes, without looking at its length. This relies on the
    // listener closing after each answer, even for HTTP/1.1; a connection kept open would block
    // here.
    for (ssize_t n; (n = ::recv(fd, b, sizeof b, 0)) > 0;) r.append(b, size_t(n));
    ::close(fd);
    return r;
}

TEST(Metricas, OuvinteDoColetorServeMetricasESaude) {
    Registro r;
    auto& c = r.Contadores("x_total", "x").Com({});
    MetricasProcesso(r);
    // Port 0 lets the system choose a free port, which Porta then reports. The callback holds the
    // registry by reference, so the registry is declared first and outlives the listener.
    ServidorMetricas s("127.0.0.1", 0, "", [&] { return r.Expor(); });
    ASSERT_GT(s.Porta(), 0);
    // Counting after the listener has started shows that the text is built for each request, not
    // once at the start.
    c.Somar(5);

    // a silent client holds the listener for its header's time limit at most; the next is served
    int mudo = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(s.Porta());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(mudo, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);

    std::string m = Pedir(s.Porta(), "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix.
    EXPECT_EQ(m.rfind("HTTP/1.1 200", 0), 0u) << m;
    EXPECT_NE(m.find("Content-Type: text/plain; version=0.0.4"), std::string::npos);
    // The leading line feed ties the match to a sample line, which the HELP and TYPE lines cannot
    // satisfy.
    EXPECT_NE(m.find("\nx_total 5\n"), std::string::npos) << m;
    ::close(mudo);

    // what the process holds is read at each scrape: ten more descriptors show
    auto abertos = [&] {
        std::smatch x;
        std::string corpo = Pedir(s.Porta(), "GET /metrics HTTP/1.0\r\n\r\n");
        // A missing metric gives -1 on both readings, and the later comparison with antes + 10
        // then fails instead of passing by chance.
        return std::regex_search(corpo, x, std::regex("\nprocess_open_fds (\\d+)\n")) ? std::stoi(x[1]) : -1;
    };
    int antes = abertos();
    std::vector<int> fds;
    for (int i = 0; i < 10; ++i) fds.push_back(::open("/dev/null", O_RDONLY));
    // Client and listener live in this one process, so the sockets of the scrape itself are
    // counted too. They weigh the same in both readings and cancel out, leaving the ten.
    EXPECT_EQ(abertos(), antes + 10);
    for (int fd : fds) ::close(fd);

    EXPECT_EQ(Pedir(s.Porta(), "GET /health HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_EQ(Pedir(s.Porta(), "GET /outro HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 404", 0), 0u);
    // A known path with the wrong method gets 405, while an unknown path gets 404.
    EXPECT_EQ(Pedir(s.Porta(), "POST /metrics HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 405", 0), 0u);
}

}  // namespace
}  // namespace orvalis::metricas

// The RouterOS API client and the router operations, over real sockets against the simulator.
#include "drivers/routeros/mikrotik_api.hpp"
#include "sim/routeros_sim.hpp"
#include "support/cliente_http.hpp"
#include "support/processo.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include <thread>

namespace orvalis {
namespace {

using namespace routeros;
using sim::SimuladorRouterOS;

// The last sentence the router received once it starts with `comando` (requests sent without
// waiting for their reply reach the router a moment later).
std::vector<std::string> Ultima(SimuladorRouterOS& sim, const std::string& comando) {
    // Waits up to 200 times 10 ms, about two seconds. Each turn takes a fresh copy of the record,
    // because the simulator goes on adding to it.
    for (int i = 0; i < 200; ++i) {
        auto r = sim.Recebidas();
        if (!r.empty() && r.back()[0] == comando) return r.back();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // When the wait runs out, the last sentence is returned whatever it is, so the caller's
    // comparison fails and prints what did arrive. Callers have logged in before, so there is one.
    return sim.Recebidas().back();
}

TEST(RosPalavra, LengthEncodingAtEveryBoundary) {
    struct Caso {
        uint32_t tamanho;
        size_t bytes;
        uint8_t primeiro;
    };
    // The values sit on both sides of each change of size: 0x7F and 0x80, 0x3FFF and 0x4000, and
    // so on. The first byte carries the size marker in its top bits: 0x3FFF with 0x8000 added is
    // 0xBFFF, so it starts with 0xBF, and 0x1FFFFF with 0xC00000 added starts with 0xDF.
    for (Caso c : {Caso{0, 1, 0}, Caso{0x7F, 1, 0x7F}, Caso{0x80, 2, 0x80}, Caso{0x3FFF, 2, 0xBF}, Caso{0x4000, 3, 0xC0},
                   Caso{0x1FFFFF, 3, 0xDF}, Caso{0x200000, 4, 0xE0}, Caso{0xFFFFFFF, 4, 0xEF}, Caso{0x10000000, 5, 0xF0}}) {
        std::string e = CodificarTamanho(c.tamanho);
        EXPECT_EQ(e.size(), c.bytes) << std::hex << c.tamanho;
        EXPECT_EQ(uint8_t(e[0]), c.primeiro) << std::hex << c.tamanho;
    }
    // The length 5 is given because the text holds zero bytes; without it the string would end at
    // the first one, after two bytes.
    EXPECT_EQ(CodificarTamanho(0x10000000), std::string("\xF0\x10\x00\x00\x00", 5));
    // The split is at the first "=" after the leading character, so an attribute keeps its own "="
    // in the name and later ones stay in the value. A word with no separator gets an empty value.
    EXPECT_EQ(DividirPalavra("=name=a=b"), (TRosApiWord{"=name", "a=b"}));
    EXPECT_EQ(DividirPalavra(".tag=0001"), (TRosApiWord{".tag", "0001"}));
    EXPECT_EQ(DividirPalavra("!done"), (TRosApiWord{"!done", ""}));
    // The two refusals have different causes: "0A" has an upper-case digit, and "abc" has an odd
    // number of digits.
    EXPECT_THROW(HexToStr("0A"), ErroRos);
    EXPECT_THROW(HexToStr("abc"), ErroRos);
    EXPECT_EQ(HexToStr("41ff"), "A\xFF");
}

class RouterOS : public ::testing::Test {
protected:
    // The simulator is declared before the client, so it is destroyed after it and is still there
    // while the client closes its connection.
    SimuladorRouterOS sim;
    TRosApiClient cliente;
    bool Conectar(const std::string& senha = "s3nha") {
        return cliente.Connect("127.0.0.1", "admin", senha, std::to_string(sim.Porta()));
    }
    // Turns a thrown error into its text, or "" when nothing was thrown. It tells failures that
    // throw from those reported by a false return and LastError.
    std::string Erro(std::function<void()> f) {
        try {
            f();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(RouterOS, ChallengeAndPlainLogins) {
    ASSERT_TRUE(Conectar());
    auto r = sim.Recebidas();
    // The first /login carries no credentials and fetches the challenge; the second answers it. A
    // login therefore uses tags 0001 and 0002, which the tag numbers in the later tests count on.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0], (std::vector<std::string>{"/login", ".tag=0001"}));
    EXPECT_EQ(r[1][1], "=name=admin");
    // "00" and MD5(a zero byte, "s3nha", the simulator's 16-byte challenge), computed apart
    EXPECT_EQ(r[1][2], "=response=00a4f2e52d73b7492b0dad8f9a58628768");

    TRosApiClient outro;
    // A wrong password is an ordinary outcome: Connect returns false and keeps the router's
    // message, it does not throw.
    EXPECT_FALSE(outro.Connect("127.0.0.1", "admin", "errada", std::to_string(sim.Porta())));
    EXPECT_EQ(outro.LastError(), "invalid user name or password (6)");

    sim.login = SimuladorRouterOS::Login::Simples;  // "!done" without attributes: name and password
    TRosApiClient moderno;
    ASSERT_TRUE(moderno.Connect("127.0.0.1", "admin", "s3nha", std::to_string(sim.Porta())));
    // The tag is 0002 because the client still opens with a bare /login. It sends the name and
    // password only after a reply that brings no challenge.
    EXPECT_EQ(sim.Recebidas().back(), (std::vector<std::string>{"/login", "=name=admin", "=password=s3nha", ".tag=0002"}));

    sim.login = SimuladorRouterOS::Login::DesafioMaiusculo;
    TRosApiClient maiusculo;
    // The hex decoder takes only lower-case digits, and its exception leaves Connect, unlike the
    // refused password above.
    EXPECT_EQ(Erro([&] { maiusculo.Connect("127.0.0.1", "admin", "s3nha", std::to_string(sim.Porta())); }), "Invalid hex value");

    TRosApiClient ninguem;
    // Nothing is expected to listen on port 1. The error text comes from the system, so only its
    // presence is checked.
    EXPECT_FALSE(ninguem.Connect("127.0.0.1", "admin", "x", "1"));
    EXPECT_FALSE(ninguem.LastError().empty());

}

TEST_F(RouterOS, SentencesWrittenInPiecesCutInsidePrefixesAndWords) {
    // This only confirms the simulator's default. If it were turned off, the test would still pass
    // without covering any cut.
    ASSERT_TRUE(sim.emPedacos);  // as every test here talks to it
    const std::string longo(200, 'c');  // a two-byte length prefix, cut after its first byte
    // With "=comment=" in front, the long word has 209 bytes (0xD1), so its prefix is 0x80 0xD1. A
    // reader that took the first byte alone as the length would lose its place in the stream.
    sim.Tabela("/ppp/secret", {{{"name", "ana"}, {"comment", longo}}, {{"name", "bia"}, {"comment", "curto"}}});
    ASSERT_TRUE(Conectar()) << cliente.LastError();
    auto r = cliente.Query({"/ppp/secret/print"}, true);
    ASSERT_EQ(r->RowsCount(), 2u);
    EXPECT_EQ(r->ValueByName("name"), "ana");
    EXPECT_EQ(r->ValueByName("comment"), longo);
    r->Next();
    EXPECT_EQ(r->ValueByName("comment"), "curto");
    EXPECT_TRUE(r->Done());
}

// api-ssl: the simulator behind a TLS relay (socat) with a certificate made for 127.0.0.1.
TEST_F(RouterOS, LoginOverTlsChecksTheRoutersCertificate) {
    // The process id in the name keeps test runs going on at the same time from overwriting each
    // other's key and certificate.
    auto pasta = std::filesystem::temp_directory_path() / ("orvalis-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(pasta);
    const std::string cert = (pasta / "cert.pem").string(), chave = (pasta / "key.pem").string();
    ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1"
                           " -keyout " + chave + " -out " + cert + " >/dev/null 2>&1").c_str()),
              0);
    unsigned short porta = teste::PortaLivre();
    // "fork" keeps socat listening after a connection ends; without it the probe in the loop below
    // would use up the only one. "verify=0" stops it asking the client for a certificate.
    teste::Processo relay("/usr/bin/socat", {"openssl-listen:" + std::to_string(porta) + ",bind=127.0.0.1,reuseaddr,fork,verify=0,cert=" +
                                                 cert + ",key=" + chave,
                                             "tcp:127.0.0.1:" + std::to_string(sim.Porta())});
    // The relay starts in its own process and may not be listening yet. This tries to connect for
    // about two seconds at most, 100 times 20 ms.
    for (int i = 0; i < 100 && !teste::ConexaoHttp(porta).Conectada(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));

    TRosApiClient naoConfia;
    naoConfia.Timeout = 3000;
    EXPECT_FALSE(naoConfia.SSLConnect("127.0.0.1", "admin", "s3nha", std::to_string(porta)));
    // Only part of the text is compared, since the rest of the message is left to the TLS library.
    EXPECT_NE(naoConfia.LastError().find("certificate verify failed"), std::string::npos) << naoConfia.LastError();

    TRosApiClient confia;
    confia.Timeout = 3000;
    confia.ArquivoCA = cert;
    ASSERT_TRUE(confia.SSLConnect("127.0.0.1", "admin", "s3nha", std::to_string(porta))) << confia.LastError();
    EXPECT_EQ(confia.Query({"/system/identity/print"}, true)->ValueByName("name"), "RB-Centro");
    confia.Disconnect();
    relay.Parar();
    std::filesystem::remove_all(pasta);
}

TEST_F(RouterOS, TagsInterleavedRepliesAndTraps) {
    ASSERT_TRUE(Conectar());
    sim.Tabela("/interface", {{{"name", "ether1"}}, {{"name", "ether2"}}});
    // The login took tags 1 and 2, so these seven queries take 0003 to 0009 and the next one shows
    // that tags are written in hexadecimal.
    for (int i = 3; i <= 9; ++i) cliente.Query({"/system/identity/print"}, true);
    auto decima = cliente.Query({"/interface/print"}, false);  // 000A
    auto decimaPrimeira = cliente.Query({"/system/identity/print"}, false);
    EXPECT_EQ(decima->Tag, "000A");
    EXPECT_EQ(decimaPrimeira->Tag, "000B");
    // Complete queries go through while 000A and 000B are still unread, so sentences of other tags
    // must be set aside and not lost. These use 000C to 000F, and the next tag is 0010, sixteen.
    for (int i = 12; i <= 15; ++i) cliente.Query({"/system/identity/print"}, true);
    EXPECT_EQ(cliente.Query({"/system/identity/print"}, true)->Tag, "0010");
    // the later tag is read first: the earlier one's sentences wait in the client
    ASSERT_TRUE(decimaPrimeira->GetAll());
    EXPECT_EQ(decimaPrimeira->ValueByName("name"), "RB-Centro");
    size_t antes = sim.Recebidas().size();
    ASSERT_TRUE(decima->GetAll());
    // An unchanged count shows that reading the earlier result asked the router for nothing: its
    // rows were kept when they arrived.
    EXPECT_EQ(sim.Recebidas().size(), antes);
    ASSERT_EQ(decima->RowsCount(), 2u);
    EXPECT_EQ(decima->ValueByName("=name"), "ether1");
    decima->Next();
    EXPECT_EQ(decima->ValueByName("name"), "ether2");
    EXPECT_EQ(decima->ValueByName("nada"), "");
    decima->Next();
    // Past the last row there is nothing to read from, which throws. A name that is missing from a
    // valid row gives "" instead, unless the third argument of GetWordValueByName is true.
    EXPECT_EQ(Erro([&] { decima->ValueByName("name"); }), "No values - use Get* first?");
    EXPECT_EQ(Erro([&] { TRosApiClient::GetWordValueByName({{"!re", ""}}, "x", true); }), "API Word 'x' not found in sentence");

    // A trap does not end the reply: the client reads on to "!done", joins the messages of both
    // traps with "; " and keeps the row that came between them.
    sim.respostasFixas["/falha"] = {{"!trap", "=message=primeira"}, {"!re", "=a=1"}, {"!trap", "=message=segunda"}, {"!done"}};
    EXPECT_FALSE(cliente.Execute({"/falha"}));
    EXPECT_EQ(cliente.LastError(), "primeira; segunda");
    auto r = cliente.Query({"/falha"}, true);
    EXPECT_TRUE(r->Trap());
    EXPECT_EQ(r->RowsCount(), 1u);  // rows are kept, traps are not

    sim.respostasFixas["/done-com-dados"] = {{"!done", "=ret=x"}};
    auto d = cliente.Query({"/done-com-dados"}, true);
    // A "!done" that carries attributes counts as a row, so a value returned that way can be read
    // like any other.
    EXPECT_EQ(d->RowsCount(), 1u);
    EXPECT_TRUE(d->Done());
}

TEST_F(RouterOS, EmptyRepliesFatalAndBrokenStreams) {
    ASSERT_TRUE(Conectar());
    sim.vazioComoEmpty = true;
    auto vazio = cliente.Query({"/ip/address/print"}, true);
    EXPECT_TRUE(vazio->Eof());
    EXPECT_FALSE(vazio->Trap());

    sim.respostaBruta["/reservado"] = std::string("\xF8", 1);
    // 0xF8 is above 0xF0, which starts the longest length prefix, so it cannot begin a word. The
    // stream cannot be followed after that, and the next cases each use a client of their own.
    EXPECT_EQ(Erro([&] { cliente.Query({"/reservado"}, true); }), "Reserved control byte received, cannot proceed");

    TRosApiClient meio;
    ASSERT_TRUE(meio.Connect("127.0.0.1", "admin", "s3nha", std::to_string(sim.Porta())));
    sim.respostaBruta["/corta"] = std::string("\x05!do", 4);  // a word of 5 bytes, 3 sent, then close
    EXPECT_EQ(Erro([&] { meio.Query({"/corta"}, true); }), "Connection closed by the router");

    TRosApiClient fatal;
    ASSERT_TRUE(fatal.Connect("127.0.0.1", "admin", "s3nha", std::to_string(sim.Porta())));
    sim.fatalNoComando = "/quit";
    sim.respostasFixas["/espera"] = {};  // a request the router has not answered yet
    auto pendente = fatal.Query({"/espera"}, false);
    // "!fatal" ends the whole connection and not one request, so the request still waiting must
    // fail with the same message and not wait for a reply.
    EXPECT_EQ(Erro([&] { fatal.Query({"/quit"}, true); }), "session terminated on request");
    EXPECT_EQ(Erro([&] { pendente->GetAll(); }), "session terminated on request");

    TRosApiClient mudo;
    ASSERT_TRUE(mudo.Connect("127.0.0.1", "admin", "s3nha", std::to_string(sim.Porta())));
    // The timeout and the silence are set after Connect, as the login needs its replies.
    mudo.Timeout = 200;
    sim.silencio = true;
    EXPECT_EQ(Erro([&] { mudo.Query({"/system/identity/print"}, true); }), "Socket recv timeout in SockRecvByte");
    auto semEspera = mudo.Query({"/system/identity/print"}, false);
    // With false, GetOne does not wait: having nothing to read is a plain false and not the
    // timeout error above.
    EXPECT_FALSE(semEspera->GetOne(false));
}

TEST_F(RouterOS, StreamsUntilCancel) {
    TMikrotikAPI mk;
    mk.DadosConexao = {"127.0.0.1", sim.Porta(), "admin", "s3nha", "RB", ""};
    ASSERT_TRUE(mk.Conectar());
    std::unique_ptr<TRosApiResult> ping;
    // A zero leaves the option out of the sentence, so only the size is sent. With no count the
    // ping goes on until it is cancelled.
    ASSERT_TRUE(mk.Ping(ping, "192.0.2.1", 0, 56, 0, 0, 0));
    EXPECT_EQ(Ultima(sim, "/ping"), (std::vector<std::string>{"/ping", "=address=192.0.2.1", "=size=56", ".tag=0003"}));
    int linhas = 0;
    for (int i = 0; i < 200 && linhas < 3; ++i) {
        if (ping->GetOne(false)) ++linhas;
        else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(linhas, 3);
    EXPECT_EQ(ping->ValueByName("host"), "192.0.2.1");
    ping->Cancel();
    // Rows already on their way may come after the cancel, so the reply is read to its end. The
    // interruption shows as a trap somewhere before "!done".
    bool interrompido = false;
    while (ping->GetOne(true) && !ping->Done()) interrompido |= ping->Trap();
    EXPECT_TRUE(interrompido);
    ASSERT_TRUE(mk.Ping(ping, "h", 4, 0, 1, 64, 8));
    // The first ping had tag 0003 and its cancel took 0004, which makes this one 0005.
    EXPECT_EQ(Ultima(sim, "/ping"),
              (std::vector<std::string>{"/ping", "=address=h", "=count=4", "=ttl=64", "=dscp=8", "=timeout=1", ".tag=0005"}));
    ping->Cancel();

    std::unique_ptr<TRosApiResult> trafego;
    ASSERT_TRUE(mk.TrafegoPPPoE(trafego, "joao"));
    ASSERT_TRUE(trafego->GetOne(true));
    EXPECT_EQ(trafego->ValueByName("rx-bits-per-second"), "1000");
    EXPECT_EQ(Ultima(sim, "/interface/monitor-traffic")[1], "=interface=<pppoe-joao>");
    std::unique_ptr<TRosApiResult> rota;
    // Unlike in the ping, a count of zero is written out here. The tag is read from the result
    // because the earlier cancel also used one.
    ASSERT_TRUE(mk.Traceroute(rota, "192.0.2.9", 0, 1, 2, true, 3));
    EXPECT_EQ(Ultima(sim, "/tool/traceroute"), (std::vector<std::string>{"/tool/traceroute", "=address=192.0.2.9", "=use-dns=yes", "=count=0",
                                                                ".tag=" + rota->Tag}));
}

TEST(Formatos, UptimeBytesAndRounding) {
    EXPECT_EQ(FormataUptime("45s", 0), "00:00:45");
    EXPECT_EQ(FormataUptime("1w1d2h", 0), "08d 02:00:00");
    // Mode 1 gives seconds: 8 days are 691200 and 2 hours 7200, together 698400. Mode 0 turns
    // weeks into days, hence "08d".
    EXPECT_EQ(FormataUptime("1w1d2h", 1), "698400");
    EXPECT_EQ(FormataUptime("3h7m9s", 0), "03:07:09");
    EXPECT_EQ(FormataUptime("h5m", 1), "300");  // a unit letter without digits counts as 0
    EXPECT_EQ(FormataUptime("", 1), "0");
    // numbers no router prints (past a long long, or whose sum would pass one) count as 0
    EXPECT_EQ(FormataUptime("99999999999999999999999w5s", 1), "5");
    // The number itself fits a long long, but multiplied by the seconds of a week it would not, so
    // the weeks count as 0 and only the minute is left.
    EXPECT_EQ(FormataUptime("9223372036854775807w1m", 1), "60");
    EXPECT_EQ(FormataUptime("999999999d", 1), "86399999913600");
    EXPECT_EQ(FormataBytes("1536"), "1.5KB");
    EXPECT_EQ(FormataBytes("1048576"), "1MB");
    EXPECT_EQ(FormataBytes("1073741824"), "1GB");
    EXPECT_EQ(FormataBytes("1649267441664"), "1.5TB");
    EXPECT_EQ(FormataBytes("abc"), "0KB");
    // 1000 / 1024 is 0.9766, rounded to 0.98. Values under one KB are still given in KB, and zeros
    // at the end of the decimals are dropped, as in "1MB".
    EXPECT_EQ(FormataBytes("1000"), "0.98KB");
    // The rounding goes through three decimals first: 1234.5 -> 1234 -> 123.4 -> 123.
    EXPECT_DOUBLE_EQ(Arredonda2(1.2345), 1.23);
    EXPECT_DOUBLE_EQ(Arredonda2(1.2355), 1.24);  // 1235.5 -> 1235 -> 123.5 -> 124 (even)
    EXPECT_DOUBLE_EQ(Arredonda2(1.2250), 1.22);  // 1225 -> 122.5 -> 122 (halves to even)
}

class Mikrotik : public ::testing::Test {
protected:
    SimuladorRouterOS sim;
    TMikrotikAPI mk;
    void SetUp() override {
        mk.DadosConexao = {"127.0.0.1", sim.Porta(), "admin", "s3nha", "RB", ""};
        // A fatal failure in SetUp keeps the test body from running, so the tests below can rely
        // on an open connection.
        ASSERT_TRUE(mk.Conectar());
        sim.Tabela("/ppp/active", {{{".id", "*1"}, {"name", "joao"}, {"session-id", "0x81"}, {"caller-id", "AA:BB:CC:00:00:01"},
                                    {"address", "100.64.0.10"}, {"uptime", "1w1d2h"}, {"radius", "true"}},
                                   {{".id", "*2"}, {"name", "maria"}, {"address", "100.64.0.11"}, {"uptime", "45s"}}});
        // These rows are in the opposite order to /ppp/active, so a merge by position would give
        // each subscriber the other's interface.
        sim.Tabela("/ip/address", {{{"interface", "<pppoe-maria>"}, {"network", "100.64.0.11"}, {"dynamic", "true"}},
                                   {{"interface", "<pppoe-joao>"}, {"network", "100.64.0.10"}, {"dynamic", "true"}}});
        // The counters are the router's: what it receives is the subscriber's upload (1536,
        // "1.5KB") and what it sends is the download (1048576, "1MB"). maria has no row here, so
        // her traffic stays null.
        sim.Tabela("/interface", {{{"name", "<pppoe-joao>"}, {"type", "pppoe-in"}, {"rx-byte", "1536"}, {"tx-byte", "1048576"}},
                                  {{"name", "ether1"}, {"type", "ether"}, {"rx-byte", "9"}, {"tx-byte", "9"}}});
        // The first lease has a circuit id with blanks around it, which are trimmed to make the
        // login; the second has none and falls back to its MAC address.
        sim.Tabela("/ip/dhcp-server/lease", {{{".id", "*A"}, {"active-address", "127.0.0.5"}, {"active-mac-address", "AA:BB:CC:DD:EE:FF"},
                                              {"agent-circuit-id", "  olt1 pon 1/1  "}},
                                             {{".id", "*B"}, {"active-address", "127.0.0.6"}, {"active-mac-address", "11:22:33:44:55:66"}}});
        // Only a /32 target is matched to a lease. "2048/3145728" is upload then download, 2KB and
        // 3MB. The /24 covers both addresses and must still give its bytes to neither.
        sim.Tabela("/queue/simple", {{{"name", "q1"}, {"target", "127.0.0.6/32"}, {"bytes", "2048/3145728"}},
                                     {{"name", "q2"}, {"target", "127.0.0.0/24"}, {"bytes", "1/1"}}});
    }
};

TEST_F(Mikrotik, ConnectedSubscribersAreMergedFromFourTables) {
    Tabela t;
    // Starts with text so that the check below shows a successful call clears it.
    std::string erro = "x";
    ASSERT_TRUE(mk.ListaClientesConectados(true, true, 7, "RB-Centro", t, erro));
    EXPECT_EQ(erro, "");
    ASSERT_EQ(t.Linhas(), 4u);
    EXPECT_EQ(t.Texto(0, "ID"), "*1");
    EXPECT_EQ(t.Inteiro(0, "Numero"), 1);
    EXPECT_EQ(t.Inteiro(0, "idMikrotik"), 7);
    EXPECT_EQ(t.Texto(0, "TipoAuth"), "PPPoE");
    EXPECT_EQ(t.Texto(0, "Uptime"), "08d 02:00:00");
    EXPECT_EQ(t.Inteiro(0, "UptimeSeg"), 698400);
    EXPECT_EQ(t.Texto(0, "Radius"), "R");
    EXPECT_EQ(t.Texto(1, "Radius"), "L");
    EXPECT_EQ(t.Texto(0, "INTERFACE"), "<pppoe-joao>");
    EXPECT_EQ(t.Texto(0, "Download"), "1MB");
    EXPECT_EQ(t.Texto(0, "Upload"), "1.5KB");
    EXPECT_EQ(t.Texto(1, "INTERFACE"), "<pppoe-maria>");
    EXPECT_TRUE(t.Nulo(1, "Download"));
    EXPECT_EQ(t.Inteiro(2, "Numero"), 1);  // counting again for DHCP
    EXPECT_EQ(t.Texto(2, "Login"), "olt1 pon 1/1");
    EXPECT_EQ(t.Texto(3, "Login"), "11:22:33:44:55:66");
    EXPECT_EQ(t.Texto(3, "Download"), "3MB");
    EXPECT_EQ(t.Texto(3, "Upload"), "2KB");
    EXPECT_TRUE(t.Nulo(2, "Download"));  // the /24 queue matches no row

    // The same table is passed again: its four old rows must go while the columns stay, even when
    // both kinds of subscriber are turned off.
    ASSERT_TRUE(mk.ListaClientesConectados(false, false, 7, "RB", t, erro));
    EXPECT_EQ(t.Linhas(), 0u);
    EXPECT_EQ(t.Colunas().size(), 17u);
}

TEST_F(Mikrotik, DisconnectingSubscribers) {
    EXPECT_TRUE(mk.DesconectaCliente(dcPPPoE, "joao"));
    EXPECT_EQ(sim.Linhas("/ppp/active").size(), 1u);
    // The simulator brings this session back after it is removed, so a true result has to mean the
    // subscriber is really gone and not just that the removal was accepted.
    sim.reaparecem.insert("maria");
    EXPECT_FALSE(mk.DesconectaCliente(dcPPPoE, "maria"));
    EXPECT_TRUE(mk.DesconectaCliente(dcDHCP, "AA:BB:CC:DD:EE:FF"));
    bool porMac = false;
    // Text in the form of a MAC address is searched by MAC; other text, such as "olt1" below, by
    // circuit id.
    for (const auto& s : sim.Recebidas()) porMac |= s.size() > 2 && s[2] == "?active-mac-address=AA:BB:CC:DD:EE:FF";
    EXPECT_TRUE(porMac);
    mk.DesconectaCliente(dcDHCP, "olt1");
    EXPECT_EQ(sim.Recebidas().back()[2], "?agent-circuit-id=olt1");
    size_t antes = sim.Recebidas().size();
    // This kind is refused before anything is sent, which the unchanged count confirms.
    EXPECT_FALSE(mk.DesconectaCliente(dcHotspot, "x"));
    EXPECT_EQ(sim.Recebidas().size(), antes);
}

TEST_F(Mikrotik, SpeedChangesIdentityAndTest) {
    // The queue is found by its comment, which holds the login; its name is different on purpose.
    sim.Tabela("/queue/simple", {{{"comment", "joao"}, {"name", "q"}}});
    EXPECT_TRUE(mk.AlteraVelocidade("joao", "10Mbps"));
    // The burst values are in k with 1024 to the M, so 10M becomes 10240k. The last word is the
    // tag, copied from the sentence itself because its number does not matter here.
    EXPECT_EQ(sim.Recebidas().back(),
              (std::vector<std::string>{"/queue/simple/set", "=.id=" + sim.Linhas("/queue/simple")[0].at(".id"), "=limit-at=10M/10M",
                                        "=max-limit=10M/10M", "=burst-limit=10240k/10240k", "=burst-threshold=10240k/10240k",
                                        "=max-limit=10M", "=total-max-limit=10M", sim.Recebidas().back().back()}));
    size_t antes = sim.Recebidas().size();
    // Only speeds the driver knows are accepted. Another one fails before the queue is even looked
    // up, so nothing is sent.
    EXPECT_FALSE(mk.AlteraVelocidade("joao", "7Mbps"));
    EXPECT_EQ(mk.LastError(), "Velocidade desconhecida: 7Mbps");
    EXPECT_EQ(sim.Recebidas().size(), antes);

    EXPECT_EQ(mk.getVersao(), "6.49.10 (long-term)");
    EXPECT_EQ(mk.getIdentify(), "RB-Centro");
    // The address, user, password and port are passed in, and the outcome comes back as text in
    // both cases, with "\r" as the line end. A refused login gives the router's message after
    // "Erro: ".
    EXPECT_EQ(mk.TestaMikrotik("127.0.0.1", "admin", "s3nha", sim.Porta()), "Sucesso!\r\rVersão...: 6.49.10 (long-term)\rIdentity.: RB-Centro");
    EXPECT_EQ(mk.TestaMikrotik("127.0.0.1", "admin", "x", sim.Porta()), "Erro: \r\rinvalid user name or password (6)");
}

}  // namespace
}  // namespace orvalis

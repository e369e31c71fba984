// ONU WAN connections and port VLAN services over real telnet against the OLT simulator: the
// exact commands of each operation per firmware family, what the OLT keeps afterwards, and what
// the driver reads back.
#include "common/texto.hpp"
#include "drivers/cli/cli.hpp"
#include "drivers/cli/onu_vlan.hpp"
#include "drivers/cli/onu_wan.hpp"
#include "sim/cli_sim.hpp"
#include "support/dados_wan.hpp"

#include <gtest/gtest.h>

namespace orvalis {
namespace {

using cli::TCLI;
using sim::SimuladorCLI;
using sim::WanSim;
using Linhas = std::vector<std::string>;

// One requested WAN connection, as the client's table carries it.
struct Pedido {
    // The driver accepts any mix of case here: "Bridge", "ROUTER" and "IP ESTÁTICO" are all used
    // below. A bridge row leaves tipo empty.
    std::string modo, tipo;
    // The default of 0 is a VLAN the simulated OLT refuses, so a row meant to succeed has to set
    // it.
    int vlan = 0;
    // Ports joined by "-", in the client's names: "LAN1-SSID1" reaches the OLT as "fe1 ssid1".
    std::string portas;
    bool nat = false;
    std::string usuario, senha, ip, gateway, mascara, dns1, dns2;
    bool qinq = false;
    // Goes into the command when qinq is set; with qinq false the command has no QinQ part.
    int svlan = 0;
};

// The values are added by position, so their order must match the columns of TabelaDadosWan. A new
// column there needs its value at the same place here.
Tabela TabelaPedido(const std::vector<Pedido>& pedidos) {
    Tabela t = teste::TabelaDadosWan();
    for (const auto& p : pedidos)
        t.Adicionar({p.modo, p.tipo, p.vlan, p.portas, p.nat, p.usuario, p.senha, p.ip, p.gateway, p.mascara, p.dns1, p.dns2, p.qinq, p.svlan});
    return t;
}

// Joins the driver to a simulated OLT through a real connection. A test connects, prepares what
// the simulator holds, calls wan or vlan, then checks the commands with Comandos and the state
// kept in sim.servicos.
class CliServicos : public ::testing::Test {
protected:
    // Declared before the client so that it is destroyed after it: the simulator is still there
    // while the connection goes away.
    SimuladorCLI sim;
    TCLI s;
    // These two refer to parts of s, so s must stay declared above them.
    cli::TOnuWan& wan = s.Onu.Wan;
    cli::TOnuVLAN& vlan = s.Onu.Vlan;

    // Can be called more than once in a test to change the firmware family; the simulator and its
    // stored services remain the same objects. An ASSERT inside a helper returns from the helper
    // only, so after a failed connection the test itself goes on and fails at its next checks.
    void Conectar(const char* firmware = "VR3.2") {
        // Set before connecting, so the new session meets the simulator already under this
        // version.
        sim.firmware = firmware;
        s.DadosConexao = {"127.0.0.1", sim.Porta(), "admin", "adminpw", "enablepw"};
        // No waiting between steps, which keeps the tests quick.
        wan.Pausa = std::chrono::milliseconds(0);
        std::string erro;
        ASSERT_TRUE(s.TestaConexao(erro)) << erro;
        // Drops what the login typed, so that the first Comandos of a test starts after the
        // connection.
        Esquecer();
    }
    // The commands typed since the last call, navigation left out.
    Linhas Comandos() {
        auto l = sim.Linhas();
        Linhas r;
        for (size_t i = visto_; i < l.size(); ++i)
            if (l[i].rfind("cd ", 0) != 0) r.push_back(l[i]);
        // Moves past the navigation lines as well, otherwise they would be looked at again. The
        // directory is checked through FDiretorioAtual where it matters.
        visto_ = l.size();
        return r;
    }
    // Reads the pending commands and throws them away, so that preparation does not appear in the
    // next comparison.
    void Esquecer() { Comandos(); }

private:
    // Position in the simulator's list of lines. It is not reset by Conectar, which relies on that
    // list growing across reconnections.
    size_t visto_ = 0;
};

// --- WAN configuration ---------------------------------------------------------------------------

TEST_F(CliServicos, ConfiguraWanSendsTheCommandsOfEachKindOfRow) {
    // Each case writes one row to an ONU of its own, numbered 1 to 4, so no case finds connections
    // left by the one before.
    Conectar();
    struct Caso {
        const char* nome;
        Pedido pedido;
        Linhas comandos;  // configuration and binding of the one row
        // Fields left out keep the defaults of WanSim, for instance id 1 for the single row of
        // each case.
        WanSim esperado;  // what the OLT keeps
    };
    // Bridge rows are sent as "slot ... index" and router rows as "sl ... ind"; the wording
    // differs by kind and is compared exactly. The binding counts the ports ahead of their names:
    // "LAN1-LAN2-SSID1" gives "entries 3 fe1 fe2 ssid1". A pppoe row sends null as its service
    // name and auto as the dial mode.
    const Caso casos[] = {
        {"bridge",
         {.modo = "Bridge", .vlan = 200, .portas = "LAN1-LAN2-SSID1"},
         {"set wancfg slot 1 2 1 index 1 mode internet type bridge 200 0 nat disable qos disable dsp null",
          "set wanbind slot 1 2 1 index 1 entries 3 fe1 fe2 ssid1"},
         {.tipo = "bridge", .vlan = 200, .portas = "fe1 fe2 ssid1"}},
        {"pppoe",
         {.modo = "router", .tipo = "PPPoE", .vlan = 100, .portas = "LAN1", .nat = true, .usuario = "ana@isp", .senha = "s3nha"},
         {"set wancfg sl 1 2 2 ind 1 mode internet type route 100 0 nat enable qos disable dsp pppoe proxy disable ana@isp s3nha null auto",
          "set wanbind slot 1 2 2 index 1 entries 1 fe1"},
         {.nat = true, .vlan = 100, .endereco = "pppoe", .usuario = "ana@isp", .senha = "s3nha", .portas = "fe1"}},
        {"static",
         {.modo = "ROUTER", .tipo = "IP ESTÁTICO", .vlan = 300, .portas = "LAN2-LAN3", .ip = "127.0.0.2", .gateway = "127.0.0.1",
          .mascara = "255.255.255.0", .dns1 = "8.8.8.8", .dns2 = "1.1.1.1"},
         {"set wancfg sl 1 2 3 ind 1 mode internet type route 300 0 nat disable qos disable dsp static ip 127.0.0.2 mask 255.255.255.0 "
          "gate 127.0.0.1 master 8.8.8.8 slave 1.1.1.1",
          "set wanbind slot 1 2 3 index 1 entries 2 fe2 fe3"},
         {.vlan = 300, .endereco = "static", .ip = "127.0.0.2", .mascara = "255.255.255.0", .gateway = "127.0.0.1", .dns1 = "8.8.8.8",
          .dns2 = "1.1.1.1", .portas = "fe2 fe3"}},
        {"dhcp",
         {.modo = "router", .tipo = "dhcp", .vlan = 400, .portas = "SSID2", .nat = true},
         {"set wancfg sl 1 2 4 ind 1 mode internet type route 400 0 nat enable qos disable dsp dhcp",
          "set wanbind slot 1 2 4 index 1 entries 1 ssid2"},
         {.nat = true, .vlan = 400, .endereco = "dhcp", .portas = "ssid2"}},
    };
    int onu = 0;
    for (const auto& c : casos) {
        ++onu;
        Esquecer();
        // Starts with text in it to show that ConfiguraWAN clears the log and does not append to
        // what the caller had.
        std::string log = "x";
        EXPECT_TRUE(wan.ConfiguraWAN(1, 2, onu, TabelaPedido({c.pedido}), log)) << c.nome << ": " << log << s.LastError;
        EXPECT_EQ(log, "") << c.nome;
        // The listing comes first because existing connections are removed before new ones are
        // written.
        Linhas esperados = {Formatar("show onu_service slot 1 link 2 onu %d", onu)};  // nothing to delete first
        esperados.insert(esperados.end(), c.comandos.begin(), c.comandos.end());
        // The configuration is applied before the binding that refers to it, and both come once,
        // after the rows.
        esperados.push_back(Formatar("apply wancfg slot 1 2 %d", onu));
        esperados.push_back(Formatar("apply wanbind slot 1 2 %d", onu));
        EXPECT_EQ(Comandos(), esperados) << c.nome;

        auto guardadas = sim.servicos.Wans({1, 2, onu});
        ASSERT_EQ(guardadas.size(), 1u) << c.nome;
        // Checks what the OLT stored, beyond the text that was sent. Just the tied fields take
        // part in the comparison; others such as cos, svlan or servico are not compared here.
        const WanSim& g = guardadas[0];
        const WanSim& e = c.esperado;
        EXPECT_EQ(std::tie(g.id, g.tipo, g.nat, g.vlan, g.qinq, g.endereco, g.usuario, g.senha, g.ip, g.mascara, g.gateway, g.dns1, g.dns2,
                           g.portas),
                  std::tie(e.id, e.tipo, e.nat, e.vlan, e.qinq, e.endereco, e.usuario, e.senha, e.ip, e.mascara, e.gateway, e.dns1, e.dns2,
                           e.portas))
            << c.nome;
    }
}

// Old connections go first, from the highest index down: 2, then 1. Each is unbound, deleted and
// applied on its own, and the binding is applied once at the end. A second listing follows, and
// then the new rows are written with their row number as index, 1 and 2.
TEST_F(CliServicos, ConfiguraWanReplacesWhatWasThereAndNumbersTheRows) {
    Conectar();
    sim.servicos.DefinirWans({1, 1, 9}, {WanSim{.id = 1, .tipo = "bridge", .vlan = 10, .portas = "fe1"},
                                         WanSim{.id = 2, .vlan = 20, .endereco = "dhcp", .portas = "fe2"}});
    Esquecer();
    std::string log;
    ASSERT_TRUE(wan.ConfiguraWAN(1, 1, 9,
                                 TabelaPedido({{.modo = "router", .tipo = "pppoe", .vlan = 100, .portas = "LAN1", .usuario = "u", .senha = "p",
                                                .qinq = true, .svlan = 200},
                                               {.modo = "bridge", .vlan = 300, .portas = "LAN2", .qinq = true, .svlan = 201}}),
                                 log))
        << log;
    // The QinQ part sits between qos and dsp and carries the row's own svlan, 200 for the first
    // and 201 for the second. A bridge row takes it just as a router row does.
    EXPECT_EQ(Comandos(),
              (Linhas{"show onu_service slot 1 link 1 onu 9",
                      "delete wanbind slot 1 1 9 index 2", "delete wancfg slot 1 1 9 index 2", "apply wancfg slot 1 1 9",
                      "delete wanbind slot 1 1 9 index 1", "delete wancfg slot 1 1 9 index 1", "apply wancfg slot 1 1 9",
                      "apply wanbind slot 1 1 9", "show onu_service slot 1 link 1 onu 9",
                      "set wancfg sl 1 1 9 ind 1 mode internet type route 100 0 nat disable qos disable qinq enable 33024 200 null dsp pppoe "
                      "proxy disable u p null auto",
                      "set wanbind slot 1 1 9 index 1 entries 1 fe1",
                      "set wancfg slot 1 1 9 index 2 mode internet type bridge 300 0 nat disable qos disable qinq enable 33024 201 null dsp null",
                      "set wanbind slot 1 1 9 index 2 entries 1 fe2", "apply wancfg slot 1 1 9", "apply wanbind slot 1 1 9"}));
    // Both ids were already in use before the call, so the new svlan values show that these are
    // the new connections and not the old ones.
    auto g = sim.servicos.Wans({1, 1, 9});
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(std::tie(g[0].id, g[0].svlan, g[0].portas), std::make_tuple(1, 200, std::string("fe1")));
    EXPECT_EQ(std::tie(g[1].id, g[1].tipo, g[1].svlan), std::make_tuple(2, std::string("bridge"), 201));
}

// This family has another dialect. The listing says "pon" instead of "link", a connection is
// unbound by binding it to 0 entries, "no wancfg" deletes it, and "clear" is sent after the
// deletion and again at the end, with no "apply wanbind". The set commands for the new row keep
// the common form.
TEST_F(CliServicos, ConfiguraWanOnRP1000) {
    Conectar("V104R000");
    sim.servicos.DefinirWans({2, 1, 5}, {WanSim{.id = 1, .tipo = "bridge", .vlan = 10, .portas = "fe1"}});
    Esquecer();
    std::string log;
    ASSERT_TRUE(wan.ConfiguraWAN(2, 1, 5, TabelaPedido({{.modo = "router", .tipo = "dhcp", .vlan = 100, .portas = "LAN1-LAN2", .nat = true}}),
                                 log))
        << log;
    // Comandos leaves navigation out, so the directory the driver ended in is checked apart from
    // it.
    EXPECT_EQ(s.FDiretorioAtual, "onu\\lan");
    EXPECT_EQ(Comandos(), (Linhas{"show onu_service slot 2 pon 1 onu 5", "set wanbind slot 2 1 5 index 1 entries 0",
                                  "no wancfg slot 2 1 5 index 1", "clear", "apply wancfg slot 2 1 5", "show onu_service slot 2 pon 1 onu 5",
                                  "set wancfg sl 2 1 5 ind 1 mode internet type route 100 0 nat enable qos disable dsp dhcp",
                                  "set wanbind slot 2 1 5 index 1 entries 2 fe1 fe2", "apply wancfg slot 2 1 5", "clear"}));
    auto g = sim.servicos.Wans({2, 1, 5});
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(std::tie(g[0].endereco, g[0].portas), std::make_tuple(std::string("dhcp"), std::string("fe1 fe2")));
}

// Rows 2, 3 and 4 fail before anything is sent for them, while rows 1 and 5 still go to the OLT.
// The call returns false in that case, even though two connections were written and applied.
TEST_F(CliServicos, ConfiguraWanSendsNoRowThatCannotBeBuilt) {
    Conectar();
    std::string log;
    const std::vector<Pedido> pedidos = {
        {.modo = "router", .tipo = "dhcp", .vlan = 100, .portas = "LAN1"},
        {.modo = "nat", .vlan = 101, .portas = "LAN2"},                                                     // neither bridge nor router
        {.modo = "router", .tipo = "l2tp", .vlan = 102, .portas = "LAN3"},                                  // no such router type
        {.modo = "router", .tipo = "pppoe", .vlan = 103, .portas = "LAN4", .usuario = "ana", .senha = "a b"},  // a blank in a word
        {.modo = "bridge", .vlan = 104, .portas = "SSID1"},
    };
    EXPECT_FALSE(wan.ConfiguraWAN(1, 3, 1, TabelaPedido(pedidos), log));
    // The messages are joined without a separator and name the row counted from 1. The refused
    // password is described by its column and reason, without its text.
    EXPECT_EQ(log,
              "Erro na linha 2: MODO deve ser bridge ou router"
              "Erro na linha 3: TIPO deve ser dhcp, pppoe ou ip estático"
              "Erro na linha 4: Valor recusado em PPPoE_Senha: contém espaço");
    // The index is the row number in the request, not a count of the rows sent: the last row goes
    // out as index 5 although it is the second one written.
    EXPECT_EQ(Comandos(), (Linhas{"show onu_service slot 1 link 3 onu 1",
                                  "set wancfg sl 1 3 1 ind 1 mode internet type route 100 0 nat disable qos disable dsp dhcp",
                                  "set wanbind slot 1 3 1 index 1 entries 1 fe1",
                                  "set wancfg slot 1 3 1 index 5 mode internet type bridge 104 0 nat disable qos disable dsp null",
                                  "set wanbind slot 1 3 1 index 5 entries 1 ssid1", "apply wancfg slot 1 3 1", "apply wanbind slot 1 3 1"}));
    auto g = sim.servicos.Wans({1, 3, 1});
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].id, 1);
    // Indexes 2 to 4 stay unused; the gap is not closed.
    EXPECT_EQ(g[1].id, 5);
}

// Here the rows can be built and it is the OLT that refuses them. One row that passes both
// configuration and binding makes the result true, with the failures of the others left in the
// log. A caller therefore has to read the log even after true.
TEST_F(CliServicos, ConfiguraWanReportsWhatTheOltRefused) {
    Conectar();
    struct Caso {
        const char* nome;
        std::vector<Pedido> pedidos;
        bool resultado;
        std::string log;
    };
    // The two steps are reported separately. Port LAN9 is refused at the binding although the
    // configuration passed, which gives a single message, while a refused configuration brings a
    // second message from its binding. An empty request writes nothing and returns false with an
    // empty log.
    const Caso casos[] = {
        // the OLT takes row 1 and refuses row 2's VLAN, so its binding finds no connection either
        {"one row refused",
         {{.modo = "bridge", .vlan = 100, .portas = "LAN1"}, {.modo = "bridge", .vlan = 5000, .portas = "LAN2"}},
         true,
         "Erro ao configurar Wancfg: 2Erro ao configurar Wanbind: 2"},
        {"binding refused",
         {{.modo = "bridge", .vlan = 100, .portas = "LAN9"}},
         false,
         "Erro ao configurar Wanbind: 1"},
        {"every row refused",
         {{.modo = "bridge", .vlan = 0, .portas = "LAN1"}},
         false,
         "Erro ao configurar Wancfg: 1Erro ao configurar Wanbind: 1"},
        {"no rows", {}, false, ""},
    };
    int onu = 10;
    for (const auto& c : casos) {
        std::string log;
        // The number is raised before the call, so the cases use ONUs 11 to 14 and each starts
        // without connections.
        EXPECT_EQ(wan.ConfiguraWAN(1, 1, ++onu, TabelaPedido(c.pedidos), log), c.resultado) << c.nome;
        EXPECT_EQ(log, c.log) << c.nome;
    }
}

// Covers both outcomes: the first row is accepted and the second is refused for VLAN 4095, since
// an error path could quote the command along with its password.
TEST_F(CliServicos, PppoePasswordStaysOutOfTheTranscriptAndErrors) {
    Conectar();
    std::string log;
    ASSERT_TRUE(wan.ConfiguraWAN(1, 1, 1,
                                 TabelaPedido({{.modo = "router", .tipo = "pppoe", .vlan = 100, .portas = "LAN1", .usuario = "ana",
                                                .senha = "Segr3do!"},
                                               {.modo = "router", .tipo = "pppoe", .vlan = 4095, .portas = "LAN2", .usuario = "bia",
                                                .senha = "0utro#"}}),
                                 log));
    // The exact comparison also shows that the messages hold the row number and nothing of the
    // command.
    EXPECT_EQ(log, "Erro ao configurar Wancfg: 2Erro ao configurar Wanbind: 2");
    auto linhas = sim.Linhas();
    // The OLT must receive the real password; masking belongs to the transcript alone.
    EXPECT_NE(std::find(linhas.begin(), linhas.end(),
                        "set wancfg sl 1 1 1 ind 1 mode internet type route 100 0 nat disable qos disable dsp pppoe proxy disable ana Segr3do! "
                        "null auto"),
              linhas.end());
    EXPECT_EQ(s.FLogs.find("Segr3do!"), std::string::npos) << s.FLogs;
    EXPECT_EQ(s.FLogs.find("0utro#"), std::string::npos) << s.FLogs;
    // Needed beside the two searches above, which would pass just as well if the command had not
    // been logged at all. The user name stays readable and the password becomes ****.
    EXPECT_NE(s.FLogs.find("Enviando comando [set wancfg sl 1 1 1 ind 1 mode internet type route 100 0 nat disable qos disable dsp pppoe "
                           "proxy disable ana **** null auto]"),
              std::string::npos)
        << s.FLogs;
}

// Runs one command with a secret through the shared path of the WAN and VLAN operations.
struct ComSegredo : cli::TServicoOnu {
    using TServicoOnu::TServicoOnu;
    // Builds the command with Montar and sends it with Executar, so the test sees how a password
    // is treated once the command has been put together. Returns what Executar reports.
    bool Rodar(const std::string& senha) {
        return Executar(Montar("set secret user %s key %s", {cli::Palavra("Usuario", "ana"), cli::Palavra("Senha", senha)}, 1), 2000);
    }
};

TEST_F(CliServicos, AFailedCommandDoesNotQuoteItsSecret) {
    Conectar();
    // The simulator finds the reply by the exact command, real password included. Getting this
    // failure back also proves that the unmasked text was sent.
    sim.respostas["set secret user ana key Segr3do!"] = "Command executes failed.\r\n";
    ComSegredo c{s};
    EXPECT_FALSE(c.Rodar("Segr3do!"));
    // The error is made of the masked command followed by the OLT's whole answer, with the prompt
    // at its end.
    EXPECT_EQ(s.LastError, "Comando falhou!\rset secret user ana key ****\r\nCommand executes failed.\r\nOLT-LAB\\epononu\\qinq# \r\n");
    EXPECT_EQ(s.FLogs.find("Segr3do!"), std::string::npos);
    EXPECT_NE(s.FLogs.find("Enviando comando [set secret user ana key ****]"), std::string::npos);
}

// --- WAN listing ---------------------------------------------------------------------------------

TEST_F(CliServicos, ListarReadsEveryAddressModePerFamily) {
    // Given out of order, 4 first, so that the sort by id is exercised. The four cover pppoe with
    // QinQ, static, dhcp with VLAN translation and a bridge; fields not set keep the simulator's
    // defaults.
    const std::vector<WanSim> wans = {
        WanSim{.id = 4, .tipo = "bridge", .vlan = 400, .portas = "fe4"},
        WanSim{.id = 1, .nat = true, .vlan = 100, .cos = 3, .qinq = true, .svlan = 200, .qinqCos = 1, .endereco = "pppoe", .proxy = true,
               .usuario = "ana", .senha = "s3nha", .servico = "isp", .portas = "fe1 ssid1"},
        WanSim{.id = 2, .qos = true, .vlan = 200, .endereco = "static", .ip = "127.0.0.2", .mascara = "255.255.255.252", .gateway = "127.0.0.1",
               .dns1 = "8.8.8.8", .dns2 = "1.1.1.1", .portas = "fe2"},
        WanSim{.id = 3, .modo = "other", .vlan = 300, .traducao = true, .traducaoVlan = 33, .traducaoCos = 2, .endereco = "dhcp", .portas = "fe3"},
    };
    struct Familia {
        const char* firmware;
        const char* comando;
    };
    // The listing command differs by family in one word, "link" or "pon". An empty firmware
    // version is handled with the "link" form.
    for (Familia f : {Familia{"VR3.0", "show onu_service slot 3 link 4 onu 5"}, Familia{"V104R000", "show onu_service slot 3 pon 4 onu 5"},
                      Familia{"", "show onu_service slot 3 link 4 onu 5"}}) {
        Conectar(f.firmware);
        sim.servicos.DefinirWans({3, 4, 5}, wans);
        Esquecer();
        Tabela t;
        ASSERT_TRUE(wan.Listar(3, 4, 5, t)) << f.firmware << s.LastError;
        // Listing takes a single command, whatever the number of connections.
        EXPECT_EQ(Comandos(), Linhas{f.comando});
        ASSERT_EQ(t.Linhas(), 4u) << f.firmware;
        // Shortens the checks below, which join several cells with "|" so that a failure shows
        // them side by side. An empty cell leaves two bars together.
        auto texto = [&](size_t r, const char* c) { return t.Texto(r, c); };
        // Row r holds id r + 1 after the sort, and the checks that follow count on it.
        EXPECT_EQ(texto(0, "id") + texto(1, "id") + texto(2, "id") + texto(3, "id"), "1234");
        // pppoe with QinQ
        EXPECT_EQ(texto(0, "name"), "1_INTERNET_R_VID_100");
        EXPECT_EQ(texto(0, "auth") + "|" + texto(0, "pppoe_user") + "|" + texto(0, "pppoe_senha") + "|" + texto(0, "pppoe_servico") + "|" +
                      texto(0, "pppoe_dial") + "|" + texto(0, "pppoe_proxy") + "|" + texto(0, "ports"),
                  "pppoe|ana|s3nha|isp|auto|True|fe1 ssid1");
        // Some cells are joined without a bar: "True100" is nat followed by vlan, and "True33024"
        // is qinq followed by tpid.
        EXPECT_EQ(texto(0, "nat") + texto(0, "vlan") + "|" + texto(0, "wan_cos") + "|" + texto(0, "qinq") + texto(0, "tpid") + "|" +
                      texto(0, "qinq_svlan") + "|" + texto(0, "qinq_cos"),
                  "True100|3|True33024|200|1");
        // static
        EXPECT_EQ(texto(1, "auth") + "|" + texto(1, "ip") + "|" + texto(1, "mask") + "|" + texto(1, "gw") + "|" + texto(1, "dns1") + "|" +
                      texto(1, "dns2") + "|" + texto(1, "ports") + "|" + texto(1, "qos"),
                  "static|127.0.0.2|255.255.255.252|127.0.0.1|8.8.8.8|1.1.1.1|fe2|True");
        // dhcp on a connection of mode "other", with VLAN translation
        EXPECT_EQ(texto(2, "mode") + "|" + texto(2, "auth") + "|" + texto(2, "ports") + "|" + texto(2, "translation_state") + "|" +
                      texto(2, "translation_value") + "|" + texto(2, "translation_cos") + "|" + texto(2, "qinq_svlan"),
                  "other|dhcp|fe3|True|33|2|-1");
        // bridge: no address fields
        EXPECT_EQ(texto(3, "type") + "|" + texto(3, "auth") + "|" + texto(3, "ip") + "|" + texto(3, "pppoe_user") + "|" + texto(3, "ports"),
                  "bridge||||fe4");
    }
}

// A failed listing must still leave a table the caller can use, with its columns in place.
TEST_F(CliServicos, ListarFailures) {
    Conectar();
    Tabela t;
    EXPECT_FALSE(wan.Listar(1, 1, 200, t));  // the OLT refuses the ONU number
    // Compares the first 16 characters, the fixed text and its carriage return; the command and
    // the OLT's answer come after them.
    EXPECT_EQ(s.LastError.substr(0, 16), "Comando falhou!\r");
    EXPECT_EQ(t.Colunas().size(), 29u);  // the caller gets the columns also on failure
    EXPECT_FALSE(vlan.Listar(1, 1, 200, t));
    // The same table held the 29 WAN columns a moment before, so the count of 17 shows that Listar
    // replaces the columns it is given and does not add to them.
    EXPECT_EQ(t.Colunas().size(), 17u);
}

// --- WAN deletion --------------------------------------------------------------------------------

TEST_F(CliServicos, DeletaPerFamily) {
    struct Caso {
        const char* nome;
        const char* firmware;
        // 0 asks for every connection of the ONU to be removed, another value for the one with
        // that id.
        int index;
        bool resultado;
        Linhas comandos;
        // Ids still stored on the OLT after the call, in order.
        std::vector<int> ficam;
    };
    // Deletion goes from the highest index down. The link family applies the configuration after
    // each connection and the binding once at the end; RP1000 sends "clear" after each connection
    // and applies the configuration once. Both then list the ONU again. An index that is not there
    // counts as already deleted: the call returns true after the first listing, with no deletion,
    // no apply and no second listing.
    const Caso casos[] = {
        {"all, link family", "VR3.2", 0, true,
         {"show onu_service slot 1 link 1 onu 1", "delete wanbind slot 1 1 1 index 3", "delete wancfg slot 1 1 1 index 3", "apply wancfg slot 1 1 1",
          "delete wanbind slot 1 1 1 index 2", "delete wancfg slot 1 1 1 index 2", "apply wancfg slot 1 1 1",
          "delete wanbind slot 1 1 1 index 1", "delete wancfg slot 1 1 1 index 1", "apply wancfg slot 1 1 1", "apply wanbind slot 1 1 1",
          "show onu_service slot 1 link 1 onu 1"},
         {}},
        {"one, link family", "VR3.2", 2, true,
         {"show onu_service slot 1 link 1 onu 1", "delete wanbind slot 1 1 1 index 2", "delete wancfg slot 1 1 1 index 2",
          "apply wancfg slot 1 1 1", "apply wanbind slot 1 1 1", "show onu_service slot 1 link 1 onu 1"},
         {1, 3}},
        {"absent index sends nothing", "VR3.2", 7, true, {"show onu_service slot 1 link 1 onu 1"}, {1, 2, 3}},
        {"all, RP1000", "V104R000", 0, true,
         {"show onu_service slot 1 pon 1 onu 1", "set wanbind slot 1 1 1 index 3 entries 0", "no wancfg slot 1 1 1 index 3", "clear",
          "set wanbind slot 1 1 1 index 2 entries 0", "no wancfg slot 1 1 1 index 2", "clear", "set wanbind slot 1 1 1 index 1 entries 0",
          "no wancfg slot 1 1 1 index 1", "clear", "apply wancfg slot 1 1 1", "show onu_service slot 1 pon 1 onu 1"},
         {}},
        {"one, RP1000", "V104R000", 3, true,
         {"show onu_service slot 1 pon 1 onu 1", "set wanbind slot 1 1 1 index 3 entries 0", "no wancfg slot 1 1 1 index 3", "clear",
          "apply wancfg slot 1 1 1", "show onu_service slot 1 pon 1 onu 1"},
         {1, 2}},
    };
    for (const auto& c : casos) {
        Conectar(c.firmware);
        // Put back for every case, since the case before may have removed some or all of them from
        // the same ONU.
        sim.servicos.DefinirWans({1, 1, 1}, {WanSim{.id = 1, .tipo = "bridge", .vlan = 10, .portas = "fe1"},
                                             WanSim{.id = 2, .vlan = 20, .endereco = "dhcp", .portas = "fe2"},
                                             WanSim{.id = 3, .vlan = 30, .endereco = "dhcp", .portas = "fe3"}});
        Esquecer();
        EXPECT_EQ(wan.Deleta(1, 1, 1, c.index), c.resultado) << c.nome;
        EXPECT_EQ(Comandos(), c.comandos) << c.nome;
        std::vector<int> ficam;
        for (const auto& w : sim.servicos.Wans({1, 1, 1})) ficam.push_back(w.id);
        // Read from the simulator and not through Listar, so the check does not depend on the
        // driver's own parser.
        EXPECT_EQ(ficam, c.ficam) << c.nome;
    }
}

// Without a listing the driver cannot know which indexes exist, so it stops there: the refused
// listing is the sole command sent, and no deletion follows.
TEST_F(CliServicos, DeletaOnAnOnuThatCannotBeListedFails) {
    Conectar();
    Esquecer();
    EXPECT_FALSE(wan.Deleta(1, 1, 200, 0));
    EXPECT_EQ(Comandos(), Linhas{"show onu_service slot 1 link 1 onu 200"});
    EXPECT_TRUE(wan.Deleta(1, 1, 7, 0));  // an ONU with no connection is clean
}

// --- port VLAN -----------------------------------------------------------------------------------

TEST_F(CliServicos, VlanConfigurarEachModeWithAndWithoutQinq) {
    // The steps are fixed: create the service on the port, set its VLAN mode, add QinQ if asked,
    // then apply to the ONU.
    struct Caso {
        const char* nome;
        const char* firmware;
        // The cases share ONU 3 and use ports 1 to 4, so the services of earlier cases are still
        // there when a later one lists them. A cos of -1 means that none was given.
        int porta, vlanId, cos;
        const char* tag;
        bool qinq;
        int svlan;
        Linhas comandos;
        const char* listado;  // VLAN_MODE|VLAN_ID|VLAN_COS|QINQ_SVID|QINQ_COS as listed afterwards
    };
    // A missing COS is written in two ways: NULL in the vlan_mode command and -1 in the qinq
    // command. When there is one, both use it, so 5 comes back as VLAN_COS and as QINQ_COS. A port
    // set to untag is listed as transparent, and without QinQ the last two values are -1. The set
    // commands say "pon" in both families.
    const Caso casos[] = {
        {"tag", "VR3.2", 1, 100, 3, "tag", false, 0,
         {"set epon slot 1 pon 2 onu 3 port 1 service number 1", "set epon slot 1 pon 2 onu 3 port 1 service 1 vlan_mode tag 3 33024 100",
          "apply onu 1 2 3 vlan"},
         "tag|100|3|-1|-1"},
        {"untag without a COS", "VR3.2", 2, 200, -1, "untag", false, 0,
         {"set epon slot 1 pon 2 onu 3 port 2 service number 1", "set epon slot 1 pon 2 onu 3 port 2 service 1 vlan_mode untag NULL 33024 200",
          "apply onu 1 2 3 vlan"},
         "transparent|200|-1|-1|-1"},
        {"transparent with QinQ", "VR3.2", 3, 300, 5, "transparent", true, 1000,
         {"set epon slot 1 pon 2 onu 3 port 3 service number 1",
          "set epon slot 1 pon 2 onu 3 port 3 service 1 vlan_mode transparent 5 33024 300",
          "set epon slot 1 pon 2 onu 3 port 3 service 1 qinq en 5 33024 null qinq_ftth 1000", "apply onu 1 2 3 vlan"},
         "transparent|300|5|1000|5"},
        {"tag with QinQ and no COS, RP1000", "V104R000", 4, 400, -1, "tag", true, 2000,
         {"set epon slot 1 pon 2 onu 3 port 4 service number 1", "set epon slot 1 pon 2 onu 3 port 4 service 1 vlan_mode tag NULL 33024 400",
          "set epon slot 1 pon 2 onu 3 port 4 service 1 qinq en -1 33024 null qinq_ftth 2000", "apply onu 1 2 3 vlan"},
         "tag|400|-1|2000|-1"},
    };
    for (const auto& c : casos) {
        Conectar(c.firmware);
        Esquecer();
        ASSERT_TRUE(vlan.Configurar(1, 2, 3, c.porta, c.vlanId, c.cos, c.tag, c.qinq, c.svlan, "qinq_ftth")) << c.nome << s.LastError << s.sFRetorno;
        EXPECT_EQ(Comandos(), c.comandos) << c.nome;
        // The two families work from different directories, and Comandos does not show the
        // navigation between them.
        EXPECT_EQ(s.FDiretorioAtual, std::string(c.firmware) == "V104R000" ? "onu\\lan" : "epononu\\qinq");

        Tabela t;
        ASSERT_TRUE(vlan.Listar(1, 2, 3, t)) << c.nome;
        // Unlike the set commands, the listing does change its word, "pon" for RP1000 and "link"
        // otherwise.
        EXPECT_EQ(Comandos(), Linhas{std::string(c.firmware) == "V104R000" ? "show onufe_service slot 1 pon 2 onu 3"
                                                                           : "show onufe_service slot 1 link 2 onu 3"});
        // Starts as the row count, meaning not found. Ports of earlier cases are listed too, so
        // the row is looked up by its port; if none matches, r stays equal to the count and the
        // ASSERT_LT stops the test before a cell is read.
        size_t r = t.Linhas();
        for (size_t i = 0; i < t.Linhas(); ++i)
            if (t.Inteiro(i, "PORT") == c.porta) r = i;
        ASSERT_LT(r, t.Linhas()) << c.nome;
        EXPECT_EQ(t.Texto(r, "VLAN_MODE") + "|" + t.Texto(r, "VLAN_ID") + "|" + t.Texto(r, "VLAN_COS") + "|" + t.Texto(r, "QINQ_SVID") + "|" +
                      t.Texto(r, "QINQ_COS"),
                  c.listado)
            << c.nome;
        // Four cells joined without a separator: slot 1, link 2, ONU 3 and the type unicast.
        EXPECT_EQ(t.Texto(r, "SL") + t.Texto(r, "LI") + t.Texto(r, "ONU") + t.Texto(r, "VLAN_TYPE"), "123unicast");
    }
}

// The first part fails on the OLT, halfway through the steps. The second fails in the driver,
// before the first step.
TEST_F(CliServicos, VlanConfigurarStopsAtTheFirstFailure) {
    Conectar();
    Esquecer();
    // an unknown QinQ profile: the OLT refuses the QinQ step and nothing is applied
    EXPECT_FALSE(vlan.Configurar(1, 1, 1, 1, 100, 0, "tag", true, 200, "nenhum"));
    // The apply command is missing from the list: the failed third step ends the call.
    EXPECT_EQ(Comandos(), (Linhas{"set epon slot 1 pon 1 onu 1 port 1 service number 1",
                                  "set epon slot 1 pon 1 onu 1 port 1 service 1 vlan_mode tag 0 33024 100",
                                  "set epon slot 1 pon 1 onu 1 port 1 service 1 qinq en 0 33024 null nenhum 200"}));
    EXPECT_EQ(s.LastError.substr(0, 16), "Comando falhou!\r");
    // The first two steps had been accepted, yet the simulator keeps no service for this ONU.
    EXPECT_TRUE(sim.servicos.Vlans({1, 1, 1}).empty());
    // a value that would change the command: nothing at all is sent
    EXPECT_FALSE(vlan.Configurar(1, 1, 1, 1, 100, 0, "tag vlan", false, 0, ""));
    EXPECT_EQ(s.LastError, "Valor recusado em Tag: contém espaço");
    // A line break would end the command early and have the rest run as a command of its own, here
    // an apply. The profile is checked before the first step is sent, although it is needed only
    // by the third.
    EXPECT_FALSE(vlan.Configurar(1, 1, 1, 1, 100, 0, "tag", true, 200, "p\r\napply onu 1 1 1 vlan"));
    EXPECT_EQ(s.LastError, "Valor recusado em Profile: contém quebra de linha");
    // Covers both refused calls, as the commands were last read before them.
    EXPECT_TRUE(Comandos().empty());
}

// One command is enough to remove a service; unlike Configurar, Deleta sends no apply. RP1000 sets
// the service number of the port to down, and the other two versions disable service 1 by its
// flag.
TEST_F(CliServicos, VlanDeletaPerFamily) {
    struct Caso {
        const char* firmware;
        const char* comando;
    };
    for (Caso c : {Caso{"VR3.2", "set epon slot 1 pon 2 onu 3 port  2 service 1 serv_flag disable"},
                   Caso{"VR3.0", "set epon slot 1 pon 2 onu 3 port  2 service 1 serv_flag disable"},
                   Caso{"V104R000", "set epon slot 1 pon 2 onu 3 port 2 service number down"}}) {
        Conectar(c.firmware);
        // Two ports are configured so that deleting one can be seen to leave the other alone.
        ASSERT_TRUE(vlan.Configurar(1, 2, 3, 1, 100, 0, "tag", false, 0, ""));
        ASSERT_TRUE(vlan.Configurar(1, 2, 3, 2, 200, 0, "tag", false, 0, ""));
        Esquecer();
        EXPECT_TRUE(vlan.Deleta(1, 2, 3, 2)) << c.firmware << s.LastError;
        EXPECT_EQ(Comandos(), Linhas{c.comando});  // two blanks after "port" outside RP1000
        // Checked twice, in what the OLT keeps and then in what the driver lists, because a
        // disabled service has to disappear from both.
        auto ficam = sim.servicos.Vlans({1, 2, 3});
        ASSERT_EQ(ficam.size(), 1u) << c.firmware;
        EXPECT_EQ(ficam[0].porta, 1);
        Tabela t;
        ASSERT_TRUE(vlan.Listar(1, 2, 3, t));
        ASSERT_EQ(t.Linhas(), 1u);
        EXPECT_EQ(t.Inteiro(0, "PORT"), 1);
        // Removes the remaining service too, so that the next family starts with no service on
        // this ONU.
        ASSERT_TRUE(vlan.Deleta(1, 2, 3, 1));
    }
}

}  // namespace
}  // namespace orvalis

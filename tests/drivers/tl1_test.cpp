// The TL1 session and ONU operations over real sockets against the simulator.
#include "drivers/tl1/onu_tl1.hpp"
#include "support/contar.hpp"
#include "drivers/tl1/tl1.hpp"
#include "sim/tl1_sim.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace orvalis {
namespace {

using sim::SimuladorTL1;
using tl1::TTL1;

using teste::Contar;

// Each test gets its own simulator and session. Members are destroyed in reverse order, so
// declaring sim before s makes the session go away while the simulator it talks to still exists.
class Tl1 : public ::testing::Test {
protected:
    SimuladorTL1 sim;
    TTL1 s;
    std::string erro;
    // The port has to be asked of the running simulator. The last value is the OLT address that
    // replaces [OLT] in commands, separate from the host the socket connects to.
    void SetUp() override { s.DadosConexao = {"127.0.0.1", sim.Porta(), "tl1", "pw", "127.0.0.31"}; }
    // Reconnecting repeats the login, so leaving session traffic out lets tests count only the
    // commands they issued. The rfind calls with position 0 test for a prefix without searching
    // the rest of the text.
    std::vector<std::string> Comandos() {  // without LOGIN and SHAKEHAND
        std::vector<std::string> r;
        for (auto& c : sim.Recebidos())
            if (c.rfind("LOGIN", 0) != 0 && c.rfind("SHAKEHAND", 0) != 0) r.push_back(c);
        return r;
    }
};

TEST_F(Tl1, LoginShakehandAndTheSessionLog) {
    ASSERT_TRUE(s.TestaConexao(erro)) << erro;
    // The login must come first and be answered before the handshake is sent; both texts are
    // compared whole, so a changed field order fails here.
    EXPECT_EQ(sim.Recebidos(), (std::vector<std::string>{"LOGIN:::CTAG::UN=tl1,PWD=pw;", "SHAKEHAND:::CTAG::;"}));
    ASSERT_TRUE(s.TestaConexao(erro));  // logged in already: SHAKEHAND only
    // Two commands from the first call plus one handshake make 3, and the connection count of 1
    // shows that the open socket was reused.
    EXPECT_EQ(sim.Recebidos().size(), 3u);
    EXPECT_EQ(sim.Conexoes(), 1);
    std::string log = s.Logs();
    EXPECT_NE(log.find(" -> Tentantiva 1 de abrir socket\r\n"), std::string::npos);
    EXPECT_NE(log.find(" -> Sucesso ao abrir socket na tentativa 1\r\n"), std::string::npos);
    EXPECT_NE(log.find(" -> Login efetuado com sucesso na tentantiva 1\r\n"), std::string::npos);
    EXPECT_NE(log.find(" -> Enviando comando TL1: SHAKEHAND:::CTAG::;\r\n"), std::string::npos);
    EXPECT_NE(log.find(" -> Comando executado com sucesso!\r\n"), std::string::npos);
    // The search is case sensitive, so the "Login efetuado" message may stay while the login
    // command itself, which carries the password, must be absent from the log.
    EXPECT_EQ(log.find("LOGIN"), std::string::npos);
    EXPECT_EQ(log.find("pw"), std::string::npos);

    // A second session with a wrong password leaves the fixture's logged-in one alone. The caller
    // receives the server's own denial line, while the log records the attempt that failed.
    TTL1 negado;
    negado.DadosConexao = {"127.0.0.1", sim.Porta(), "tl1", "errada", ""};
    EXPECT_FALSE(negado.TestaConexao(erro));
    EXPECT_EQ(erro, "   EN=ENPS   ENDESC=Invalid user name or password");
    EXPECT_NE(negado.Logs().find("Erro ao efetuar login tentantiva 1"), std::string::npos);

    // Nothing is expected to listen on port 1, so opening the socket fails. The phrase counted
    // below occurs once per attempt announcement and not in the "ao abrir socket" messages, so 3
    // is the number of attempts.
    TTL1 semServidor;
    semServidor.DadosConexao = {"127.0.0.1", 1, "a", "b", ""};
    EXPECT_FALSE(semServidor.TestaConexao(erro));
    EXPECT_EQ(erro.rfind("Erro ao abrir socket: ", 0), 0u) << erro;
    EXPECT_EQ(Contar(semServidor.Logs(), "de abrir socket"), 3u);
}

TEST_F(Tl1, SilentLoginIsRetriedOnAFreshConnectionASecondLater) {
    // The simulator leaves one login unanswered. The session must give up on that socket and log
    // in on another one, hence two connections, one time-out entry and success on attempt 2.
    sim.loginsMudos = 1;
    ASSERT_TRUE(s.TestaConexao(erro)) << erro;
    EXPECT_EQ(sim.Conexoes(), 2);
    EXPECT_EQ(Contar(s.Logs(), "TimeOut ao esperar resultado do comando de login! Tentantiva 1"), 1u);
    EXPECT_NE(s.Logs().find("Login efetuado com sucesso na tentantiva 2"), std::string::npos);
}

TEST_F(Tl1, BusyDeniedSilentAndAttemptLimits) {
    ASSERT_TRUE(s.TestaConexao(erro));
    // The value -1 keeps the simulator answering busy through all the calls below, until it is set
    // to 0.
    sim.ocupado = -1;
    // The last argument is the number of the first attempt, with 3 as the limit. Starting at 1
    // sends the command three times, starting at 3 sends it once, and starting at 4 fails without
    // sending anything.
    EXPECT_FALSE(s.ExecutaComando("RESET-ONU::X:CTAG::;", "", 5000, 1));
    EXPECT_EQ(Comandos().size(), 3u);
    EXPECT_EQ(Contar(s.Logs(), "Erro: O dispositivo está ocupado (DDB = device is busy)"), 3u);
    EXPECT_FALSE(s.ExecutaComando("RESET-ONU::Y:CTAG::;", "", 5000, 3));  // the last attempt: sent once
    EXPECT_EQ(Comandos().size(), 4u);
    // The unfiltered list is used here so that even a stray login or handshake would be noticed
    // when no attempt is left.
    size_t antes = sim.Recebidos().size();
    EXPECT_FALSE(s.ExecutaComando("RESET-ONU::Z:CTAG::;", "", 5000, 4));
    EXPECT_EQ(sim.Recebidos().size(), antes);
    sim.ocupado = 0;

    // This denial has two detail lines, and the operation must hand its caller the last one, just
    // as the reply parser does.
    sim.respostas["DEL-ONU"] = SimuladorTL1::Negado("   EN=IRNE   ENDESC=Resource not exist\r\n   EADD=ONU not found\r\n");
    EXPECT_FALSE(s.Onu->Desautorizar(1, 2, "AABB", erro));
    EXPECT_EQ(erro, "   EADD=ONU not found");
    // Without a recognised field the caller gets the full reply text, so the reason is not lost.
    sim.respostas["DEL-ONU"] = SimuladorTL1::Negado("   recusado sem motivo\r\n");
    EXPECT_FALSE(s.Onu->Desautorizar(1, 2, "AABB", erro));
    EXPECT_NE(erro.find("M  CTAG DENY\r\n   recusado sem motivo\r\n;"), std::string::npos) << erro;

    sim.silencio = true;
    // The count is taken before the silent call, since earlier steps already opened a connection.
    // Three attempts time out, and only the second and third reconnect, which gives the increase
    // of 2.
    size_t conexoes = size_t(sim.Conexoes());
    EXPECT_FALSE(s.ExecutaComando("LST-ONUSTATE::X:CTAG::;", "", 200, 1));
    EXPECT_EQ(Contar(s.Logs(), "TimeOut ao esperar resultado do comando! Tentantiva"), 3u);
    EXPECT_EQ(size_t(sim.Conexoes()), conexoes + 2);  // each retry reconnects and logs in again
}

TEST_F(Tl1, TablesFromRepliesInOneOrSeveralBlocks) {
    const std::vector<std::string> cols{"ONUID", "OperState", "RxPower"};
    sim.respostas["LST-A"] = SimuladorTL1::Completo(SimuladorTL1::Tabela(cols, {{"1", "UP", "-20"}, {"2", "DOWN"}, {"3", "UP", "-21", "extra"}}) );
    // No connection test comes first, so ExecutaComando has to open the socket and log in by
    // itself. It returns only success or failure; the table is left in Retorno and RetornoAberto
    // tells whether there is one.
    ASSERT_TRUE(s.ExecutaComando("LST-A::;", "OperState", 5000, 1));
    ASSERT_TRUE(s.RetornoAberto);
    ASSERT_EQ(s.Retorno.Colunas().size(), 3u);
    ASSERT_EQ(s.Retorno.Linhas(), 3u);
    EXPECT_TRUE(s.Retorno.Nulo(1, "RxPower"));  // a short line leaves the rest empty
    EXPECT_EQ(s.Retorno.Texto(2, "RxPower"), "-21");  // extra pieces are dropped

    // header without a closing dashed line: columns, no rows
    sim.respostas["LST-B"] = SimuladorTL1::Completo("ONUID\tOperState\r\n1\tUP\r\n");
    // The scripted reply does contain a data line, but without dashed lines around it that line is
    // not accepted as a row.
    ASSERT_TRUE(s.ExecutaComando("LST-B::;", "OperState", 5000, 1));
    EXPECT_EQ(s.Retorno.Colunas().size(), 2u);
    EXPECT_EQ(s.Retorno.Linhas(), 0u);
    // no line with the trigger: true, no columns
    ASSERT_TRUE(s.ExecutaComando("LST-B::;", "NADA", 5000, 1));
    // The previous call left two columns in Retorno. They must be cleared, or a caller would read
    // the old listing as the answer to this command.
    EXPECT_FALSE(s.RetornoAberto);
    EXPECT_TRUE(s.Retorno.Colunas().empty());

    std::vector<std::vector<std::string>> muitas;
    // The ONUID is the row number from 1 to 250, so a row lost, repeated or swapped where blocks
    // or segments meet shows up in the comparison below. Row 1 is "UP" with "-21" and row 250 is
    // "DOWN" with "-20".
    for (int i = 1; i <= 250; ++i) muitas.push_back({std::to_string(i), i % 2 ? "UP" : "DOWN", "-2" + std::to_string(i % 10)});
    sim.respostas["LST-C"] = SimuladorTL1::EmBlocos(cols, muitas, 100);
    sim.pedacos = 7;  // and cut into several segments
    ASSERT_TRUE(s.ExecutaComando("LST-C::;", "OperState", 5000, 1));
    ASSERT_EQ(s.Retorno.Linhas(), 250u);
    for (size_t i = 0; i < 250; ++i) ASSERT_EQ(s.Retorno.Texto(i, "ONUID"), std::to_string(i + 1));
    // The kept lines must run to the final ";" and not stop at the ">" of an earlier block.
    EXPECT_EQ(s.RetornoTL1.back(), ";");
}

// Habits of real management systems. Each call is the last attempt with a 1500 ms time-out, so
// a reply the session failed to frame fails the call instead of being rescued by a retry.
TEST_F(Tl1, RepliesFramedWhateverFollowsOrPrecedesThem) {
    const std::vector<std::string> cols{"ONUID", "Nome"};
    const std::string nome = "Conexão ótima";  // Windows-1252 on the wire
    // Only the reply is converted; the expected name stays in UTF-8. The comparison below
    // therefore passes only if the session converts the received bytes back.
    sim.respostas["LST-N"] = SimuladorTL1::Completo(SimuladorTL1::EmWindows1252(SimuladorTL1::Tabela(cols, {{"1", nome}})));
    struct Caso {
        const char* nome;
        std::function<void()> habito;
    };
    const Caso casos[] = {
        {"as they stand", [] {}},
        {"blank line after \";\"", [&] { sim.aposResposta = "\r\n"; }},
        {"blank line and prompt after \";\"", [&] { sim.aposResposta = "\r\n\r\n<"; }},
        {"trailing blanks after \";\"", [&] { sim.aposResposta = "   \r\n"; }},
        {"\"IP\" acknowledgement first", [&] { sim.confirmaIP = true; }},
        {"alarm before the reply", [&] { sim.alarmeAntes = true; }},
        {"LF line ends", [&] { sim.soLF = true; }},
        {"every habit, in segments", [&] {
             sim.aposResposta = "\r\n\r\n<";
             sim.confirmaIP = sim.alarmeAntes = sim.soLF = true;
             sim.pedacos = 5;
         }},
    };
    for (const Caso& c : casos) {
        // All cases share one simulator, so every habit is put back to its neutral value before
        // the next is applied. Otherwise a failure could come from a habit set by an earlier case.
        sim.aposResposta.clear();
        sim.confirmaIP = sim.alarmeAntes = sim.soLF = false;
        sim.pedacos = 1;
        c.habito();
        // A new session per case makes the habit affect the login and the handshake too, not only
        // the listing.
        TTL1 t;
        t.DadosConexao = {"127.0.0.1", sim.Porta(), "tl1", "pw", "127.0.0.31"};
        ASSERT_TRUE(t.TestaConexao(erro)) << c.nome << ": " << erro;
        ASSERT_TRUE(t.ExecutaComando("LST-N::OLTID=[OLT]:CTAG::;", "Nome", 1500, 3)) << c.nome << ": " << t.LastError() << t.Logs();
        ASSERT_EQ(t.Retorno.Linhas(), 1u) << c.nome;
        EXPECT_EQ(t.Retorno.Texto(0, "Nome"), nome) << c.nome;
        for (const auto& l : t.RetornoTL1) EXPECT_EQ(l.find("REPT"), std::string::npos) << c.nome << ": " << l;
        // A second command on the same session checks what the first one left behind: a blank line
        // or prompt received after ";" must not be taken for part of this reply.
        EXPECT_TRUE(t.ExecutaComando("SHAKEHAND:::CTAG::;", "", 1500, 3)) << c.nome << ": " << t.LastError();
        // The login may retry even though the two commands cannot, so the log is searched to catch
        // a time-out that a later login attempt would have hidden.
        EXPECT_EQ(t.Logs().find("TimeOut"), std::string::npos) << c.nome;
    }
}

TEST_F(Tl1, AFailedCallAlwaysSaysWhatHappened) {
    ASSERT_TRUE(s.TestaConexao(erro)) << erro;
    // PRTL is neither COMPLD nor DENY, so the call fails with the response line quoted. The run of
    // blanks after "M" is reduced to one in the message.
    sim.respostas["RTRV-X"] = SimuladorTL1::ComDesfecho("PRTL");
    EXPECT_FALSE(s.ExecutaComando("RTRV-X:::CTAG::;", "", 1500, 1));
    EXPECT_EQ(s.LastError(), "Resposta TL1 não reconhecida: M CTAG PRTL");
    sim.silencio = true;
    // Here the alarm is the only thing that arrives. The wait must go on to its 200 ms limit, and
    // the message states that limit.
    sim.alarmeAntes = true;  // an alarm is not a reply
    EXPECT_FALSE(s.ExecutaComando("RTRV-X:::CTAG::;", "", 200, 3));
    EXPECT_EQ(s.LastError(), "TimeOut ao esperar resultado do comando! (200 ms)");
    sim.silencio = false;
    sim.alarmeAntes = false;
    // The parser gives busy replies an empty error text, so the session has to supply this message
    // itself once its attempts are used up.
    sim.ocupado = -1;
    EXPECT_FALSE(s.ExecutaComando("RTRV-X:::CTAG::;", "", 1500, 1));
    EXPECT_EQ(s.LastError(), "Erro: O dispositivo está ocupado (DDB = device is busy)");
}

TEST_F(Tl1, EveryOperationSendsItsExactCommand) {
    Tabela t;
    // This prefix serves the operations that put the ONU before the CTAG. ADD-ONU and DEL-ONU
    // carry it after the CTAG, and the VLAN commands have no fields there, so those are written
    // out.
    const std::string onu = "OLTID=127.0.0.31,PONID=NA-NA-1-2,ONUIDTYPE=MAC,ONUID=FHTT1234:CTAG::";
    struct Caso {
        // Wrapping each call in a function delays it until the loop, where the command it sent can
        // be checked right after it runs.
        std::function<bool()> operacao;
        std::string comando;
    };
    // Some arguments change the shape of the command. Slot 0 lists the whole OLT, so PONID is left
    // out even with PON 2. The LAN address is sent again as the DHCP gateway. For WIFI, WPA2PSK
    // sends the key once as PRESHARED-KEY, OPEN ignores the given "AES" and key and sends NONE,
    // and WEPAUTO sends WEP with the same key in all four slots.
    const Caso casos[] = {
        {[&] { return s.Onu->Autorizar(1, 2, "FHTT1234", "HG6245D", "cliente 7", erro); },
         "ADD-ONU::OLTID=127.0.0.31,PONID=NA-NA-1-2:CTAG::ONUTYPE=HG6245D,NAME=cliente 7,AUTHTYPE=MAC,ONUID=FHTT1234;"},
        {[&] { return s.Onu->Desautorizar(1, 2, "FHTT1234", erro); },
         "DEL-ONU::OLTID=127.0.0.31,PONID=NA-NA-1-2:CTAG::AUTHTYPE=MAC,ONUID=FHTT1234;"},
        {[&] { return s.Onu->NivelSinal(1, 2, "FHTT1234", t, erro); }, "LST-OMDDM::" + onu + ";"},
        {[&] { return s.Onu->OnusNaoAutorizadas(0, 2, t, erro); }, "LST-UNREGONU::OLTID=127.0.0.31:CTAG::;"},
        {[&] { return s.Onu->OnusNaoAutorizadas(1, 2, t, erro); }, "LST-UNREGONU::OLTID=127.0.0.31,PONID=NA-NA-1-2:CTAG::;"},
        {[&] { return s.Onu->Reboot(1, 2, "FHTT1234", erro); }, "RESET-ONU::" + onu + ";"},
        {[&] { return s.Onu->ResetFabrica(1, 2, "FHTT1234", erro); }, "RESTORE-DEFAULTCFG::" + onu + ";"},
        {[&] { return s.Onu->Lan.ListarIP(1, 2, "FHTT1234", t, erro); }, "LST-USERDHCPSERVER::" + onu + ";"},
        {[&] { return s.Onu->Lan.Configurar(1, 2, "FHTT1234", "127.168.1.1", "255.255.255.0", "8.8.8.8", "1.1.1.1", "127.168.1.10",
                                            "127.168.1.99", true, erro); },
         "CFG-USERDHCPSERVER::" + onu +
             "LANIP=127.168.1.1,ENABLE=true,DHCPPOOLSTART=127.168.1.10,DHCPPOOLEND=127.168.1.99,DHCPPRIDNS=8.8.8.8,"
             "DHCPSECDNS=1.1.1.1,DHCPGATEWAY=127.168.1.1,DHCPMASK=255.255.255.0;"},
        {[&] { return s.Onu->Wan.Listar(1, 2, "FHTT1234", t, erro); }, "LST-ONUWANSERVICECFG::" + onu + ";"},
        {[&] { return s.Onu->WIFI.Listar(1, 2, "FHTT1234", t, erro); }, "LST-WIFISERVICE::" + onu + ";"},
        {[&] { return s.Onu->WIFI.Configurar(1, 2, "FHTT1234", true, false, 1, 6, 100, "Casa", "segredo12", "b/g/n", "WPA2PSK",
                                             "AES", erro); },
         "CFG-WIFISERVICE::" + onu +
             "WILESS-AREA=1,WILESS-CHANNEL=6,WILESS-STANDARD=b/g/n,T-POWER=100,SSID=1,SSID-ENABLE=1,SSID-NAME=Casa,"
             "SSID-VISIBALE=0,AUTH-MODE=WPA2PSK,ENCRYP-TYPE=AES,PRESHARED-KEY=segredo12;"},
        {[&] { return s.Onu->WIFI.Configurar(1, 2, "FHTT1234", false, true, 2, 11, 50, "Rua", "segredo12", "n", "OPEN", "AES", erro); },
         "CFG-WIFISERVICE::" + onu +
             "WILESS-AREA=1,WILESS-CHANNEL=11,WILESS-STANDARD=n,T-POWER=50,SSID=2,SSID-ENABLE=0,SSID-NAME=Rua,SSID-VISIBALE=1,"
             "AUTH-MODE=OPEN,ENCRYP-TYPE=NONE;"},
        {[&] { return s.Onu->WIFI.Configurar(1, 2, "FHTT1234", true, false, 1, 1, 1, "W", "k", "g", "WEPAUTO", "", erro); },
         "CFG-WIFISERVICE::" + onu +
             "WILESS-AREA=1,WILESS-CHANNEL=1,WILESS-STANDARD=g,T-POWER=1,SSID=1,SSID-ENABLE=1,SSID-NAME=W,SSID-VISIBALE=0,"
             "AUTH-MODE=WEPAUTO,ENCRYP-TYPE=WEP,WEP-KEYINDEX=1,WEP-ENCRYPTIONLEVEL=1,WEPKEY1=k,WEPKEY2=k,WEPKEY3=k,WEPKEY4=k;"},
        {[&] { return s.Onu->Usuarios.Listar(1, 2, "FHTT1234", t, erro); }, "LST-WEBADMINISTRATOR::" + onu + ";"},
        {[&] { return s.Onu->Usuarios.Configurar(1, 2, "FHTT1234", "admin", "web!pw", erro); },
         "CFG-WEBADMINISTRATOR::" + onu + "WEBUSERNAME=admin,WEBPASSWORD=web!pw;"},
        {[&] { return s.Onu->Vlan.Listar(1, 2, "FHTT1234", t, erro); },
         "LST-PORTVLAN::OLTID=127.0.0.31,PONID=NA-NA-1-2,ONUIDTYPE=MAC,ONUID=FHTT1234:CTAG::;"},
        {[&] { return s.Onu->Vlan.Deletar(1, 2, "FHTT1234", 3, erro); },
         "DEL-LANPORTVLAN::OLTID=127.0.0.31,PONID=NA-NA-1-2,ONUIDTYPE=MAC,ONUID=FHTT1234,ONUPORT=NA-NA-NA-3:CTAG::;"},
        {[&] { return s.ListarWAN(1, 2, "FHTT1234"); }, "LST-ONUWANSERVICECFG::" + onu + ";"},
    };
    for (const Caso& c : casos) {
        EXPECT_TRUE(c.operacao()) << c.comando << " " << erro;
        // The list includes earlier cases, so only its last entry belongs to this one. The
        // expected text has the OLT address in place of [OLT], which makes this a check of what
        // was sent and not of the template.
        EXPECT_EQ(Comandos().back(), c.comando);
    }
    // The commands above reached the simulator with their passwords in full; masking applies to
    // the logged copy alone.
    EXPECT_EQ(s.Logs().find("web!pw"), std::string::npos);  // passwords stay out of the log
    EXPECT_EQ(s.Logs().find("segredo12"), std::string::npos);
    EXPECT_NE(s.Logs().find("WEBPASSWORD=***"), std::string::npos);

    size_t antes = sim.Recebidos().size();
    // An unknown authentication mode is refused before anything is sent, and the error names it.
    // The unchanged count proves that no partial command went out.
    EXPECT_FALSE(s.Onu->WIFI.Configurar(1, 2, "X", true, false, 1, 1, 1, "W", "k", "g", "WPA3", "", erro));
    EXPECT_NE(erro.find("WPA3"), std::string::npos);
    EXPECT_EQ(sim.Recebidos().size(), antes);
    // "[OLT]" in another letter case is not a placeholder
    s.ExecutaComando("X::OLTID=[olt];", "", 5000, 1);
    EXPECT_EQ(Comandos().back(), "X::OLTID=[olt];");
}

TEST_F(Tl1, OnuStateRebootOfUnknownOnuAndListings) {
    // Each call scripts a one-row state listing and then asks whether the ONU is on, so the checks
    // below vary only the OperState value.
    auto estado = [&](const std::string& valor) {
        sim.respostas["LST-ONUSTATE"] = SimuladorTL1::Completo(SimuladorTL1::Tabela({"ONUID", "OperState"}, {{"FHTT1", valor}}));
        return s.Onu->Ligada(1, 1, "FHTT1", erro);
    };
    EXPECT_TRUE(estado("UP"));
    // Only the exact text "UP" means on: lower case or a trailing blank gives false. The empty
    // error separates "off" from a query that failed, and an empty listing is treated the same
    // way.
    EXPECT_FALSE(estado("up"));
    EXPECT_FALSE(estado("UP "));
    EXPECT_EQ(erro, "");
    sim.respostas["LST-ONUSTATE"] = SimuladorTL1::Completo(SimuladorTL1::Tabela({"ONUID", "OperState"}, {}));
    EXPECT_FALSE(s.Onu->Ligada(1, 1, "FHTT1", erro));
    EXPECT_EQ(erro, "");

    sim.respostas["RESET-ONU"] = SimuladorTL1::Negado("   EN=IRNE   ENDESC=ONU Not Registered\r\n");
    // Rebooting an ONU that is not registered counts as done, with no error, although the server
    // denied the command. The next denial, with another description, shows that other refusals
    // still fail.
    EXPECT_TRUE(s.Onu->Reboot(1, 1, "FHTT1", erro));
    EXPECT_EQ(erro, "");
    sim.respostas["RESET-ONU"] = SimuladorTL1::Negado("   EN=X   ENDESC=offline\r\n");
    EXPECT_FALSE(s.Onu->Reboot(1, 1, "FHTT1", erro));
    EXPECT_EQ(erro, "   EN=X   ENDESC=offline");

    Tabela t;
    sim.respostas["LST-UNREGONU"] = SimuladorTL1::Completo(SimuladorTL1::Tabela({"SLOT", "PON", "MAC", "TYPE"}, {{"1", "2", "FHTT9", "HG"}}));
    ASSERT_TRUE(s.Onu->OnusNaoAutorizadas(0, 0, t, erro));
    ASSERT_EQ(t.Linhas(), 1u);
    EXPECT_EQ(t.Texto(0, "MAC"), "FHTT9");
    // The copy is taken while the table holds the FHTT9 row, so the comparison after the denial
    // can detect a cleared or replaced table.
    Tabela intacta = t;
    sim.respostas["LST-UNREGONU"] = SimuladorTL1::Negado("   ENDESC=no\r\n");
    EXPECT_FALSE(s.Onu->OnusNaoAutorizadas(1, 1, t, erro));
    EXPECT_EQ(t.Dados(), intacta.Dados());  // a denied listing leaves the caller's table alone
}

TEST(Tl1Wan, BuildersFillEveryPlaceholderAndNameTheOlt) {
    // The builders only produce text and need no session, so [OLT] stays in place for the session
    // to fill when the command is sent. Add gives STATUS=1, and the unused PPPOENAME is sent
    // empty.
    EXPECT_EQ(TTL1::getComandoPPPoE(tl1::Add, 100, 1, 2, 1, "FHTT1", "user", "pass"),
              "SET-WANSERVICE::OLTID=[OLT],PONID=NA-NA-1-2,ONUIDTYPE=MAC,ONUID=FHTT1:CTAG::STATUS=1,MODE=2,CONNTYPE=2,VLAN=100,COS=1,"
              "QOS=2,NAT=1,IPMODE=3,PPPOEPROXY=2,PPPOEUSER=user,PPPOEPASSWD=pass,PPPOENAME=,PPPOEMODE=1,UPORT=1;");
    // Del gives STATUS=2, and port -1 leaves [PORTA] in the text, while a real port number is
    // written directly.
    EXPECT_EQ(TTL1::getComandoBridge(tl1::Del, 10, 3, 4, -1, "S"),
              "SET-WANSERVICE::OLTID=[OLT],PONID=NA-NA-3-4,ONUIDTYPE=MAC,ONUID=S:CTAG::STATUS=2,MODE=2,CONNTYPE=1,VLAN=10,COS=1,QOS=1,"
              "NAT=2,UPORT=[PORTA];");
    EXPECT_NE(TTL1::getComandoEstatico(tl1::Add, 1, 1, 1, 2, "S", "1.2.3.4", "255.0.0.0", "1.2.3.1", "8.8.8.8", "8.8.4.4")
                  .find("WANIP=1.2.3.4,WANMASK=255.0.0.0,WANGATEWAY=1.2.3.1,MASTERDNS=8.8.8.8,SLAVEDNS=8.8.4.4,UPORT=2;"),
              std::string::npos);
    EXPECT_NE(TTL1::getComandoDHCP(tl1::Add, 7, 1, 1, 1, "S").find("IPMODE=1,UPORT=1;"), std::string::npos);
    EXPECT_EQ(TTL1::getComandoListaWAN(1, 2, "S"), "LST-ONUWANSERVICECFG::OLTID=[OLT],PONID=NA-NA-1-2,ONUIDTYPE=MAC,ONUID=S:CTAG::;");
    EXPECT_EQ(tl1::MascararSenhas("LOGIN:::CTAG::UN=a,PWD=b;"), "LOGIN:::CTAG::UN=a,PWD=***;");
}

TEST(TL1Mascara, SecretsAreMaskedInOnePassWhateverTheirLength) {
    // A name matches in any letter case but only as a whole field, so OLDPWD and PWDX are left
    // alone. The value runs to the next comma, colon or semicolon. An empty value after "PWD=" is
    // still masked, while "PWD" without the equals sign is plain text.
    const std::pair<std::string, std::string> casos[] = {
        {"SET-WIFI::A=1:CTAG::PRESHARED-KEY=segredo,SSID=rede;", "SET-WIFI::A=1:CTAG::PRESHARED-KEY=***,SSID=rede;"},
        {"X::webpassword=abc:wepkey3=z;", "X::webpassword=***:wepkey3=***;"},
        {"X::PPPOEPASSWD=p,PPPOEUSER=u;", "X::PPPOEPASSWD=***,PPPOEUSER=u;"},
        {"X::OLDPWD=a,PWDX=b,WEPKEY5=c;", "X::OLDPWD=a,PWDX=b,WEPKEY5=c;"},  // not whole field names
        {"X::PWD=", "X::PWD=***"},
        {"PWD", "PWD"},
        {"", ""},
    };
    for (const auto& [entrada, esperado] : casos) EXPECT_EQ(tl1::MascararSenhas(entrada), esperado) << entrada;
    // a value of megabytes (a regular expression overflowed the stack at 40 KB)
    std::string grande = "SET-WIFI::CTAG::PRESHARED-KEY=" + std::string(4 << 20, 'k') + ",SSID=r;";
    // The value is 4 << 20, or 4,194,304 characters, and shrinks to three asterisks, so the log
    // does not show how long the secret was. The field after it must survive intact.
    EXPECT_EQ(tl1::MascararSenhas(grande), "SET-WIFI::CTAG::PRESHARED-KEY=***,SSID=r;");
}

}  // namespace
}  // namespace orvalis

// NGN voice operations and ONU voice ports over real telnet against the simulated OLT.
#include "common/texto.hpp"
#include "drivers/cli/cli.hpp"
#include "sim/cli_sim.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace orvalis {
namespace {

using cli::TCLI;
using cli::TConexaoStatus;
using cli::TDadosUsuarioNGN;
using sim::SimuladorCLI;
using sim::VozOLT;
using Linhas = std::vector<std::string>;

// Spelled so that neither can turn up in a command by chance; pp0e! is not part of the keyword
// pppoe. Finding one in a log therefore means that the password itself was written there. The
// expected commands below repeat these values as plain text, so both places must change together.
const std::string kSenhaSip = "s3gr3d0", kSenhaPPPoE = "pp0e!";

// googletest builds a new fixture for each test, so simulator and driver start fresh. Within one
// test the simulator keeps its users and ports across reconnections, which is why loops over
// firmwares call Esvaziar or use new numbers.
class CliVoip : public ::testing::Test {
protected:
    // Declared before the driver and so destroyed after it: the simulated OLT is still there while
    // the driver is being torn down.
    SimuladorCLI sim;
    TCLI s;
    std::string erro;
    void SetUp() override {
        // The port is asked from the running simulator, so nothing depends on a fixed port being
        // free.
        s.DadosConexao = {"127.0.0.1", sim.Porta(), "admin", "adminpw", "enablepw"};
        sim.pedacos = 3;  // every answer reaches the driver in several segments
    }
    // Connects to an OLT of that firmware ("VR3.0", "VR3.2", "V104R000" or "").
    void Conectar(const std::string& firmware) {
        // Set before connecting, because the commands the driver uses afterwards depend on the
        // firmware of the OLT it has met.
        sim.firmware = firmware;
        // A failed assertion here leaves only this function; the calling test continues and its
        // own checks fail after it.
        ASSERT_TRUE(s.TestaConexao(erro)) << erro;
    }
    // A position in the list of lines received so far. Take it after connecting and before the
    // operation, so that Comandos returns what that operation sent and nothing from the login.
    size_t Marca() { return sim.Linhas().size(); }
    // The commands the OLT received since `marca`, directory changes left out.
    Linhas Comandos(size_t marca) {
        Linhas r;
        // One copy is taken for the whole loop, so its size and its contents belong to the same
        // moment.
        auto l = sim.Linhas();
        // rfind with position 0 matches at the start of the line only, so a command that merely
        // contains the text stays in. Directory changes differ between firmwares and are checked
        // through FDiretorioAtual where they matter.
        for (size_t i = marca; i < l.size(); ++i)
            if (l[i].rfind("cd ", 0) != 0) r.push_back(l[i]);
        return r;
    }
    // Fills the fields for every authentication type at once, so the expected commands also show
    // which of them the driver leaves out.
    static TDadosUsuarioNGN Usuario(int numero, const std::string& tipo) {
        TDadosUsuarioNGN u;
        u.Numero = numero;
        u.NomeServico = "voz";
        u.IP = "127.0.0.2";
        u.MASK = "255.255.255.0";
        u.GW = "127.0.0.1";
        u.SipNome = "assinante";
        u.SipLogin = "551130000001";
        u.SipSenha = kSenhaSip;
        // The user number doubles as the telephone, so adding the same user twice collides
        // whichever of the two the OLT compares.
        u.Telefone = std::to_string(numero);
        u.Vlan = 100;
        // Set for every user, but expected in the command only for the cases that turn QinQ on.
        u.SuperVlanID = 200;
        u.TipoAuth = tipo;
        u.pppoeUser = "voip1";
        u.pppoeSenha = kSenhaPPPoE;
        return u;
    }
    // A record placed straight into the simulator, without going through the driver. Index and
    // telephone are separate arguments so that tests can make them differ; the other fields derive
    // from them, such as sipLogin 55117 for telephone 7.
    static VozOLT::Usuario NoOLT(int indice, const std::string& telefone) {
        VozOLT::Usuario u;
        u.indice = indice;
        u.ip = "10.0.0." + std::to_string(indice);
        u.mascara = "255.255.255.0";
        u.gateway = "127.0.0.254";
        u.telefone = u.sipNome = telefone;
        u.sipLogin = "5511" + telefone;
        u.sipSenha = "x" + telefone;
        return u;
    }
    // Checks both places where text from a command can end up, the transcript and the last error.
    // The place named in the argument tells which step failed.
    void ConferirSemSenhas(const std::string& onde) {
        for (const std::string& senha : {kSenhaSip, kSenhaPPPoE}) {
            EXPECT_EQ(s.FLogs.find(senha), std::string::npos) << onde;
            EXPECT_EQ(s.LastError.find(senha), std::string::npos) << onde;
        }
    }
};

TEST_F(CliVoip, AddUserCommandPerFamilyAndAuthenticationType) {
    // The number sign of the format is replaced by the case's number through Formatar further
    // down. The text is used as a format, so a literal percent sign in it would have to be
    // doubled.
    const std::string antigo =
        "set ngn_uplink_user servicename voz phone %d public_ip 127.0.0.2 public_subnet 255.255.255.0 public_gate 127.0.0.1 "
        "protocol_port 5060 username assinante sip_user_name 551130000001 sip_user_password s3gr3d0";
    // Sent as a second command on V104R000, where the user command carries no SIP login. Both
    // numbers are the same here because Usuario uses one value for the telephone and the user
    // number.
    const std::string portaSip = "set ngn_uplink_user_port phone %d usern assinante sip_user_n 551130000001 sip_user_p s3gr3d0 user_in %d";
    struct Caso {
        const char* firmware;
        // Applied to the base user after Usuario has filled it, so each case states just what
        // differs.
        std::function<void(TDadosUsuarioNGN&)> ajustar;
        std::string tipo, comando, dir;
    };
    auto nada = [](TDadosUsuarioNGN&) {};
    const Caso casos[] = {
        // RP1000: the type picks the command, unset parts leave no trace
        {"V104R000", nada, "PPPoE",
         "set new_ngn_uplink_user servicename voz vid 100 service_cos 0 customer_cos 0 ip_mode PPPoE pppoeuser voip1 password pp0e! "
         "protocol_port 5060 user_index %d",
         "onu\\ngn"},
        {"V104R000", [](TDadosUsuarioNGN& u) { u.QinQ = true, u.domainname = "sip.isp"; }, "pppoev6",
         "set new_ngn_uplink_user servicename voz vid 100 potsqinqstate enable svlanid 200 service_cos 0 customer_cos 0 ip_mode pppoev6 "
         "pppoeuser voip1 password pp0e! domainname sip.isp protocol_port 5060 user_index %d",
         "onu\\ngn"},
        {"V104R000", [](TDadosUsuarioNGN& u) { u.dhcpOption60 = true, u.dhcpValor = "voip60"; }, "dhcp",
         "set new_ngn_uplink_user servicename voz vid 100 service_cos 0 customer_cos 0 ip_mode dhcp dhcp_option60 enable "
         "dhcp_value voip60 protocol_port 5060 user_index %d",
         "onu\\ngn"},
        {"V104R000", [](TDadosUsuarioNGN& u) { u.QinQ = true, u.dhcpValor = "ignorado"; }, "DHCPv6",
         "set new_ngn_uplink_user servicename voz vid 100 potsqinqstate enable svlanid 200 service_cos 0 customer_cos 0 ip_mode DHCPv6 "
         "protocol_port 5060 user_index %d",
         "onu\\ngn"},
        {"V104R000", [](TDadosUsuarioNGN& u) { u.domainname = "sip.isp"; }, "static",
         "set new_ngn_uplink_user servicename voz vid 100 service_cos 0 customer_cos 0 ip_mode static public_ip ipv4 127.0.0.2/24 "
         "public_gate ipv4 127.0.0.1 domainname sip.isp  protocol_port 5060 user_index %d",
         "onu\\ngn"},
        {"V104R000", [](TDadosUsuarioNGN& u) { u.IP = "2001:db8::2", u.GW = "2001:db8::1", u.MASK = "255.255.0.0"; }, "static",
         "set new_ngn_uplink_user servicename voz vid 100 service_cos 0 customer_cos 0 ip_mode static public_ip ipv6 2001:db8::2/16 "
         "public_gate ipv6 2001:db8::1  protocol_port 5060 user_index %d",
         "onu\\ngn"},
        // the other families: one command whatever the type, SIP credentials inside it
        {"VR3.2", nada, "pppoe", antigo, "ngn"},
        {"VR3.2", nada, "dhcp", antigo, "ngn"},
        {"VR3.2", nada, "static", antigo, "ngn"},
        {"VR3.0", nada, "dhcpv6", antigo, "ngn"},
        {"", nada, "pppoev6", antigo, "onu\\ngn"},
    };
    // Grows with every case because the users added earlier stay in the simulator; a repeated
    // number would be refused.
    int numero = 0;
    // Matches no firmware in the list, so the first case always connects.
    std::string conectado = "-";
    for (const Caso& c : casos) {
        ++numero;
        SCOPED_TRACE(std::string(c.firmware) + " " + c.tipo + " #" + std::to_string(numero));
        // Cases of the same firmware stand next to each other and share one connection.
        if (conectado != c.firmware) {
            Conectar(c.firmware);
            conectado = c.firmware;
        }
        TDadosUsuarioNGN u = Usuario(numero, c.tipo);
        c.ajustar(u);
        size_t marca = Marca();
        ASSERT_TRUE(s.VoIP.AdicionaUsuario(u)) << s.LastError;
        Linhas esperado{Formatar(c.comando.c_str(), numero)};
        // The order is part of the check: first the user, then the SIP port line that refers to it
        // by number.
        if (std::string(c.firmware) == "V104R000") esperado.push_back(Formatar(portaSip.c_str(), numero, numero));
        EXPECT_EQ(Comandos(marca), esperado);
        EXPECT_EQ(s.FDiretorioAtual, c.dir);
        // the OLT took the user, and the transcript shows the commands without their passwords
        auto usuarios = sim.voz.Usuarios();
        EXPECT_TRUE(std::any_of(usuarios.begin(), usuarios.end(), [&](const VozOLT::Usuario& x) {
            return x.telefone == std::to_string(numero) && x.sipSenha == kSenhaSip;
        }));
        // Proves that the SIP command is in the transcript at all; on an empty log the search for
        // passwords would pass without showing anything.
        EXPECT_NE(s.FLogs.find("sip_user_"), std::string::npos);
        ConferirSemSenhas("transcrição");
    }
    EXPECT_NE(s.FLogs.find("sip_user_password ***"), std::string::npos);
    // Comes from the pppoev6 case, where more words follow the password: the mask replaces the
    // value alone and the rest of the command stays readable.
    EXPECT_NE(s.FLogs.find("password *** domainname"), std::string::npos);
}

TEST_F(CliVoip, PasswordsStayOutOfFailureTexts) {
    struct Caso {
        const char* firmware;
        const char* mascarado;
    };
    // The refused command differs by family. On V104R000 it is the user command, which holds the
    // PPPoE password, and on VR3.2 it is the single command that holds the SIP password.
    for (Caso c : {Caso{"V104R000", "password *** protocol_port"}, Caso{"VR3.2", "sip_user_password ***"}}) {
        SCOPED_TRACE(c.firmware);
        Conectar(c.firmware);
        ASSERT_TRUE(s.VoIP.AdicionaUsuario(Usuario(1, "pppoe"))) << s.LastError;
        // the same user number (RP1000) or telephone (others) again: the OLT refuses it
        EXPECT_FALSE(s.VoIP.AdicionaUsuario(Usuario(1, "pppoe")));
        // rfind at position 0 is a check of the beginning; the refused command follows later in
        // the same text.
        EXPECT_EQ(s.LastError.rfind("Comando falhou!\r", 0), 0u) << s.LastError;
        EXPECT_NE(s.LastError.find(c.mascarado), std::string::npos) << s.LastError;
        ConferirSemSenhas(c.firmware);
        // Frees user 1 for the next firmware, whose first addition must succeed.
        sim.voz.Esvaziar();
    }
    // an OLT that quotes the password in its own refusal
    sim.respostas[Formatar("set ngn_uplink_user servicename voz phone 2 public_ip 127.0.0.2 public_subnet 255.255.255.0 "
                           "public_gate 127.0.0.1 protocol_port 5060 username assinante sip_user_name 551130000001 "
                           "sip_user_password %s",
                           kSenhaSip.c_str())] = "\r\n% the password " + kSenhaSip + " is too weak.\r\nCommand executes failed.\r\n";
    EXPECT_FALSE(s.VoIP.AdicionaUsuario(Usuario(2, "dhcp")));
    // The password is masked in the OLT's own words too, not just in the command that the driver
    // quotes.
    EXPECT_NE(s.LastError.find("the password *** is too weak."), std::string::npos) << s.LastError;
    ConferirSemSenhas("recusa da OLT");
    // a PPPoE uplink account of an ONU as well
    ASSERT_TRUE(s.VoIP.HabilitaPPPoE(1, 2, 3, true, "conta", kSenhaPPPoE)) << s.LastError;
    // The password is the last word of the command here. The closing bracket must survive behind
    // the mask, so the replacement ends where the password ends.
    EXPECT_NE(s.FLogs.find("pppoe enable name conta password ***]"), std::string::npos);
    ConferirSemSenhas("PPPoE");
}

TEST_F(CliVoip, UnknownAuthenticationTypeIsRefusedAndNothingIsSent) {
    Conectar("V104R000");
    // The whole text must match a known type: "pppoe " with a trailing blank and "static6" are
    // refused, although upper and lower case may be mixed, as the cases above show.
    for (const char* tipo : {"radius", "", "pppoe ", "static6"}) {
        // Counts the raw lines instead of using Comandos, so that even a directory change would be
        // noticed.
        size_t marca = sim.Linhas().size();
        EXPECT_FALSE(s.VoIP.AdicionaUsuario(Usuario(1, tipo))) << tipo;
        EXPECT_EQ(s.LastError, "Tipo de autenticação desconhecido: use pppoe, pppoev6, dhcp, dhcpv6 ou static");
        EXPECT_EQ(sim.Linhas().size(), marca) << tipo;
    }
    // a value the SIP port command would refuse stops the user command too
    auto u = Usuario(1, "dhcp");
    // On this firmware the login travels in the second command only. It has to be checked before
    // the first one goes out, or the OLT would keep a user without its SIP data.
    u.SipLogin = "5511 3000";
    size_t marca = Marca();
    EXPECT_FALSE(s.VoIP.AdicionaUsuario(u));
    EXPECT_EQ(s.LastError, "Valor recusado em SipLogin: contém espaço");
    EXPECT_EQ(sim.Linhas().size(), marca);
    EXPECT_TRUE(sim.voz.Usuarios().empty());
}

TEST_F(CliVoip, NumberForANewUserFromTheListing) {
    struct Caso {
        const char* firmware;
        std::vector<std::pair<int, std::string>> usuarios;  // user number, telephone
        int esperado;
    };
    // The answer comes from the telephones, not from the user numbers: users 5 and 6 with
    // telephones 2 and 3 give 4, not 7. With telephones 1, 2, 3 and 7 the free number just below
    // the highest is taken, 6.
    const Caso casos[] = {
        {"V104R000", {}, 1},
        {"VR3.2", {}, 1},
        {"V104R000", {{1, "1"}, {2, "2"}, {3, "3"}, {4, "7"}}, 6},
        {"VR3.2", {{5, "2"}, {6, "3"}}, 4},
        {"VR3.0", {{1, "1"}, {3, "2"}}, 3},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.firmware + std::string(" ") + std::to_string(c.usuarios.size()) + " usuários");
        // Users registered for the previous case would otherwise still be listed.
        sim.voz.Esvaziar();
        for (const auto& [i, tel] : c.usuarios) sim.voz.Cadastrar(NoOLT(i, tel));
        Conectar(c.firmware);
        Tabela t("usuarios");
        size_t marca = Marca();
        ASSERT_TRUE(s.VoIP.ListarUsuariosCadastrados(t, -1)) << s.LastError;
        EXPECT_EQ(Comandos(marca), Linhas{"show ngn_settings user"});
        // Stops the test before the loop reads rows that are not there.
        ASSERT_EQ(t.Linhas(), c.usuarios.size());
        // The users of each case are written in ascending order of number, so row i of the sorted
        // table is entry i of the case.
        for (size_t i = 0; i < c.usuarios.size(); ++i) {
            EXPECT_EQ(t.Texto(i, "index"), std::to_string(c.usuarios[i].first));
            EXPECT_EQ(t.Texto(i, "telephoneno"), c.usuarios[i].second);
            EXPECT_EQ(t.Texto(i, "the_sip_user_name"), "5511" + c.usuarios[i].second);
        }
        EXPECT_EQ(s.VoIP.getUltimoPhoneNumber(t), c.esperado);
    }
}

// The path goes from the port to its telephone, from the telephone to the user that holds it, and
// from there to the user number that the deletion needs.
TEST_F(CliVoip, RemovingAPortDeletesTheUserBoundToIt) {
    struct Caso {
        const char* firmware;
        Linhas comandos;
    };
    // The port has telephone 7, held by user 2, so the last command names index 2 and not 7. The
    // user is looked up before the first deletion. On VR3.2 the PPPoE uplink is found enabled and
    // is switched off, while the DHCP one is not configured and gets its question but no command
    // to disable it.
    const Caso casos[] = {
        {"VR3.2",
         {"show ngn_voice_service slot 1 pon 1 onu 1 pots_config", "show ngn_uplink_pppoe slot 1 pon 1 onu 1 pppoe_information",
          "set ngn_uplink_pppoe slot 1 pon 1 onu 1 pppoe disable", "show ngn_uplink_dhcp slot 1 pon 1 onu 1 uplink_dhcp",
          "set ngn_port_activation slot 1 pon 1 onu 1 port 2 inactive", "show ngn_settings user",
          "delete ngn_voice_service slot 1 pon 1 onu 1 pots 2", "del ngn_uplink_user index 2"}},
        // RP1000 keeps no per-ONU voice uplinks: no status questions
        {"V104R000",
         {"show ngn_voice_service slot 1 pon 1 onu 1 pots_config", "set ngn_port_activation slot 1 pon 1 onu 1 port 2 inactive",
          "show ngn_settings user", "no ngn_voice_service slot 1 pon 1 onu 1 pots 2", "no ngn_uplink_user index 2"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.firmware);
        sim.voz.Esvaziar();
        // user numbers and telephones differ; the port's user is neither the first nor the last row
        sim.voz.Cadastrar(NoOLT(1, "5"));
        sim.voz.Cadastrar(NoOLT(2, "7"));
        sim.voz.Cadastrar(NoOLT(3, "9"));
        // A second port of the same ONU, with its own user, that must come through unchanged.
        sim.voz.ConfigurarPorta({1, 1, 1, 1}, {.telefone = 5, .vid = 100, .ativa = true});
        sim.voz.ConfigurarPorta({1, 1, 1, 2}, {.telefone = 7, .vid = 100, .ativa = true});
        // Enabled so that the VR3.2 sequence contains the command to disable it; the V104R000
        // sequence ignores it.
        sim.voz.DefinirPPPoE({1, 1, 1}, {"enable", "conta", "senha"});
        Conectar(c.firmware);
        size_t marca = Marca();
        ASSERT_TRUE(s.Onu.VoIP.DeletaVoIP(1, 1, 1, 2)) << s.LastError;
        // Compares the full list in order, so an extra, missing or moved command fails.
        EXPECT_EQ(Comandos(marca), c.comandos);
        auto usuarios = sim.voz.Usuarios();
        // Guards the two index accesses below; users 1 and 3 must be the ones that remain.
        ASSERT_EQ(usuarios.size(), 2u);
        EXPECT_EQ(usuarios[0].indice, 1);
        EXPECT_EQ(usuarios[1].indice, 3);
        // The port entry still exists after the removal, with its number back at 0 and switched
        // off.
        EXPECT_EQ(sim.voz.PortaDe({1, 1, 1, 2})->telefone, 0);
        EXPECT_FALSE(sim.voz.PortaDe({1, 1, 1, 2})->ativa);
        EXPECT_EQ(sim.voz.PortaDe({1, 1, 1, 1})->telefone, 5);
    }
}

TEST_F(CliVoip, RemovingAPortWithoutItsUserOrNumber) {
    sim.voz.Cadastrar(NoOLT(1, "5"));
    sim.voz.ConfigurarPorta({1, 1, 1, 1}, {.telefone = 5, .ativa = true});
    sim.voz.ConfigurarPorta({1, 1, 1, 3}, {.telefone = 11, .ativa = true});  // nobody holds 11
    // Telephone 0 stands for a port without a number, which takes a different path from a number
    // that nobody holds.
    sim.voz.ConfigurarPorta({1, 1, 1, 4}, {.telefone = 0, .ativa = true});
    Conectar("VR3.2");
    // Counts deletions by their first letters, which covers both "delete ngn_voice_service" and
    // "del ngn_uplink_user" of this firmware.
    auto apagou = [&](size_t marca) {
        auto c = Comandos(marca);
        return std::count_if(c.begin(), c.end(), [](const std::string& l) { return l.rfind("del", 0) == 0; });
    };

    size_t marca = Marca();
    EXPECT_FALSE(s.Onu.VoIP.DeletaVoIP(1, 1, 1, 3));
    EXPECT_EQ(s.LastError, "Nenhum usuário NGN com o número 11 da porta 3; nada foi excluído");
    EXPECT_EQ(apagou(marca), 0);
    // The port keeps its number when the user is not found, so the state that caused the refusal
    // can still be seen on the OLT.
    EXPECT_EQ(sim.voz.PortaDe({1, 1, 1, 3})->telefone, 11);
    EXPECT_EQ(sim.voz.Usuarios().size(), 1u);

    // no number on the port: switched off and reported removed, no user touched
    marca = Marca();
    EXPECT_TRUE(s.Onu.VoIP.DeletaVoIP(1, 1, 1, 4)) << s.LastError;
    auto c = Comandos(marca);
    // Nothing follows the deactivation: without a number there is no user to look up, so the
    // listing is not requested either.
    EXPECT_EQ(c.back(), "set ngn_port_activation slot 1 pon 1 onu 1 port 4 inactive");
    EXPECT_EQ(std::count(c.begin(), c.end(), "show ngn_settings user"), 0);
    EXPECT_FALSE(sim.voz.PortaDe({1, 1, 1, 4})->ativa);

    // ONU 1 has voice ports but no port 6, so the listing succeeds and the search in it fails. ONU
    // 9 below has none, and the listing itself counts as failed, with another message.
    EXPECT_FALSE(s.Onu.VoIP.DeletaVoIP(1, 1, 1, 6));
    EXPECT_EQ(s.LastError, "Erro ao verificar configurações da porta 6 da ONU");
    EXPECT_FALSE(s.Onu.VoIP.DeletaVoIP(1, 1, 9, 1));  // an ONU without voice ports
    EXPECT_EQ(s.LastError, "Erro ao listar portas VoIP da ONU");
    EXPECT_EQ(sim.voz.Usuarios().size(), 1u);
}

TEST_F(CliVoip, CallTestsStartAndStop) {
    struct Caso {
        const char* firmware;
        const char* dir;
    };
    // The directory depends on the operation as well as on the firmware: with the empty firmware
    // name, call tests run in ngn, while adding a user ran in onu\ngn.
    for (Caso c : {Caso{"V104R000", "onu\\ngn"}, Caso{"VR3.0", "ngn"}, Caso{"", "ngn"}}) {
        SCOPED_TRACE(c.firmware);
        sim.voz.ConfigurarPorta({1, 2, 3, 1}, {.telefone = 7, .ativa = true});
        Conectar(c.firmware);
        // Old text that must be gone afterwards, since the operation replaces the result and does
        // not append to it.
        std::string resultado = "velho";
        size_t marca = Marca();
        ASSERT_TRUE(s.Onu.VoIP.SimularChamadaEntrada(true, 1, 2, 3, 1, 30, resultado)) << s.LastError;
        EXPECT_EQ(s.FDiretorioAtual, c.dir);
        // The text between the echoed command and the prompt, with the leading line end kept.
        EXPECT_EQ(resultado, "\r\n Callin simulation started, timeout 30s.\r\n status:ringing\r\n");
        // The timeout is passed again but is not part of the stop command; the same holds for the
        // telephone when the outgoing call is stopped below.
        ASSERT_TRUE(s.Onu.VoIP.SimularChamadaEntrada(false, 1, 2, 3, 1, 30, resultado)) << s.LastError;
        EXPECT_EQ(resultado, "\r\n Callin simulation stopped.\r\n status:idle\r\n");
        ASSERT_TRUE(s.Onu.VoIP.SimularChamadaSaida(true, 1, 2, 3, 1, 20, "551130009999", resultado)) << s.LastError;
        EXPECT_EQ(resultado, "\r\n Callout simulation started, timeout 20s.\r\n status:dialing 551130009999\r\n");
        ASSERT_TRUE(s.Onu.VoIP.SimularChamadaSaida(false, 1, 2, 3, 1, 20, "551130009999", resultado)) << s.LastError;
        EXPECT_EQ(Comandos(marca), (Linhas{"set ngn_callin_sim slot 1 pon 2 onu 3 port 1 timeout 30 start",
                                           "set ngn_callin_sim slot 1 pon 2 onu 3 port 1 end",
                                           "set ngn_callout_sim slot 1 pon 2 onu 3 port 1 tel 551130009999 timeout 20 start",
                                           "set ngn_callout_sim slot 1 pon 2 onu 3 port 1 end"}));
        // stopping a call that is not running: the OLT reports no status
        EXPECT_FALSE(s.Onu.VoIP.SimularChamadaSaida(false, 1, 2, 3, 1, 20, "", resultado));
        // The text of the previous call must not remain after a failure, or a caller could show an
        // old status as the new one.
        EXPECT_EQ(resultado, "");
        // The blank would split the number into two words of the command, so the value is refused
        // with the name of its field.
        EXPECT_FALSE(s.Onu.VoIP.SimularChamadaSaida(true, 1, 2, 3, 1, 20, "55 11", resultado));
        EXPECT_EQ(s.LastError, "Valor recusado em Telefone: contém espaço");
    }
}

TEST_F(CliVoip, PortServiceAndUplinkOperations) {
    sim.voz.Cadastrar(NoOLT(4, "7"));
    sim.voz.DefinirPPPoE({1, 1, 2}, {"enable", "conta2", "s2"});
    sim.voz.DefinirDHCP({1, 1, 3}, false);
    Conectar("VR3.2");

    ASSERT_TRUE(s.VoIP.AtivaPortaVoip(1, 1, 1, 1, true)) << s.LastError;
    // The numbers after the port are the telephone, the VLAN, the input gain and the output gain;
    // the two flags at the end are silence suppression and echo cancelling. The command text below
    // shows where each one lands.
    ASSERT_TRUE(s.VoIP.ConfiguraLinha(1, 1, 1, 1, 7, 100, 2, -1, "g729", "t38", "rfc2833", "t38", true, false)) << s.LastError;
    EXPECT_EQ(sim.Linhas().back(),
              "set ngn_voice_service slot 1 pon 1 onu 1 pots 1 phonenum 7 vid 100 code_mode g729 fax_mode t38 slience enable "
              "echo_cancel disable input_gain 2 voice_value -1 dtmf rfc2833 fax_control t38");
    Tabela portas;
    ASSERT_TRUE(s.Onu.VoIP.ListarPortas(1, 1, 1, portas)) << s.LastError;
    ASSERT_EQ(portas.Linhas(), 1u);
    // Some settings are read back under other names than they were sent with: voice_value -1
    // returns as output_gain and slience as slienceSp. The active state comes from the separate
    // activation call above.
    for (auto [coluna, valor] : std::vector<std::pair<const char*, const char*>>{
             {"port", "1"}, {"phonenum", "7"}, {"vlan_id", "100"}, {"code_mode", "g729"}, {"slienceSp", "enable"},
             {"echo_cancel", "disable"}, {"input_gain", "2"}, {"output_gain", "-1"}, {"port_activation", "active"},
             {"rms_state", "normal"}})
        EXPECT_EQ(portas.Texto(0, coluna), valor) << coluna;
    EXPECT_FALSE(s.VoIP.ConfiguraLinha(1, 1, 1, 1, 7, 100, 2, -1, "g7 29", "t38", "rfc2833", "t38", true, false));
    EXPECT_EQ(s.LastError, "Valor recusado em Codec: contém espaço");

    // Three outcomes are told apart: an enabled uplink, an ONU with no entry at all, and an entry
    // that exists but is disabled.
    EXPECT_EQ(s.VoIP.CheckPPPoeStatus(1, 1, 2), TConexaoStatus::csAtivado);
    EXPECT_EQ(s.VoIP.CheckPPPoeStatus(1, 1, 9), TConexaoStatus::csNaoConfigurado);
    EXPECT_EQ(s.VoIP.CheckDHCPStatus(1, 1, 3), TConexaoStatus::csDesativo);
    // Turns the existing entry on, so the next query must give a new answer for the same ONU.
    ASSERT_TRUE(s.VoIP.HabilitaDHCP(1, 1, 3, true));
    EXPECT_EQ(s.VoIP.CheckDHCPStatus(1, 1, 3), TConexaoStatus::csAtivado);
    Tabela dhcp, pppoe;
    ASSERT_TRUE(s.VoIP.UsuariosDHCP(dhcp));
    ASSERT_EQ(dhcp.Linhas(), 1u);
    EXPECT_EQ(dhcp.Texto(0, "dhcp"), "enable");
    ASSERT_TRUE(s.VoIP.UsuariosPPPoE(pppoe));
    ASSERT_EQ(pppoe.Linhas(), 1u);
    EXPECT_EQ(pppoe.Texto(0, "name"), "conta2");

    Tabela interfaces;
    ASSERT_TRUE(s.VoIP.ListarServidores(interfaces, "")) << s.LastError;
    // An empty name asks for all interfaces, and the command then ends in a blank, which is part
    // of the comparison.
    EXPECT_EQ(sim.Linhas().back(), "show ngn_uplink_interface ");
    ASSERT_EQ(interfaces.Linhas(), 2u);
    EXPECT_EQ(interfaces.Texto(0, "masterdns"), "8.8.8.8");
    EXPECT_EQ(interfaces.Texto(0, "slavedns"), "8.8.4.4");
    EXPECT_EQ(interfaces.Texto(1, "servicename"), "reserva");
    // Uses the table that already holds two rows. One row afterwards means that the listing
    // replaces the old content.
    ASSERT_TRUE(s.VoIP.ListarServidores(interfaces, "reserva")) << s.LastError;
    ASSERT_EQ(interfaces.Linhas(), 1u);
    EXPECT_EQ(interfaces.Texto(0, "index"), "2");

    Tabela um;
    // Searches by telephone: 7 is the number and 4 the user that holds it.
    ASSERT_TRUE(s.VoIP.PegaDadosUsuario(um, 7)) << s.LastError;
    ASSERT_EQ(um.Linhas(), 1u);
    EXPECT_EQ(um.Texto(0, "index"), "4");
    EXPECT_EQ(um.Texto(0, "the_sip_user_name"), "55117");
    EXPECT_TRUE(s.VoIP.RegistraSIP(7, true)) << s.LastError;
    EXPECT_FALSE(s.VoIP.PegaDadosUsuario(um, 8));

    // the OLT answers a deletion it does not make without "can del"
    EXPECT_FALSE(s.VoIP.DeletaUsuario(99));
    EXPECT_EQ(s.LastError.rfind("Exclusão do usuário NGN não confirmada!\r", 0), 0u) << s.LastError;
    // Takes the user number, 4, where the lookup above took the telephone, 7. Mixing them up would
    // delete another user or none.
    EXPECT_TRUE(s.VoIP.DeletaUsuario(4)) << s.LastError;
    EXPECT_TRUE(sim.voz.Usuarios().empty());
}

TEST_F(CliVoip, Rp1000KeepsNoPerOnuUplinks) {
    Conectar("V104R000");
    size_t marca = Marca();
    // Pointers to member functions let both listings go through the same checks.
    for (auto listar : {&cli::TVoip::UsuariosDHCP, &cli::TVoip::UsuariosPPPoE}) {
        Tabela t;
        // A column left from earlier use, which must be gone afterwards: the operation rebuilds
        // the table instead of adding to it.
        t.AdicionarColuna("antiga", TipoCampo::Texto);
        // No uplinks is a successful answer on this firmware, not an error, so callers get true
        // and a table without rows.
        EXPECT_TRUE((s.VoIP.*listar)(t, -1));
        ASSERT_EQ(t.Colunas().size(), 1u);
        EXPECT_EQ(t.Colunas()[0].nome, "null");
        EXPECT_EQ(t.Colunas()[0].tipo, TipoCampo::Booleano);
        EXPECT_TRUE(t.Vazia());
    }
    // Compares raw lines, so the answer must come without even a directory change on the OLT.
    EXPECT_EQ(sim.Linhas().size(), marca);
}

}  // namespace
}  // namespace orvalis

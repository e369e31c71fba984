// Command-line-backed methods end to end: the server program, a real database file, the telnet
// OLT simulator, calls over HTTP as clients make them.
#include "common/json.hpp"
#include "sim/cli_sim.hpp"
#include "support/dados_wan.hpp"
#include "support/servidor_vivo.hpp"

#include <algorithm>

namespace orvalis {
namespace {

namespace json = boost::json;
using sim::SimuladorCLI;
using sim::VozOLT;
using teste::Celula;
using teste::Linhas;

// Thirty-two characters mixing digits and both letter cases. SetUp stores it on grant 7, so the
// tests can present it in the place of a session key.
const char* const kChaveApi = "0123456789abcdef0123456789ABCDEF";

// The simulator is a member, so its port is already known when SetUp writes OLT 5. Methods take
// the ID of a usuarios_olts row, not of an OLT. Grant 7 gives the technician OLT 5 and carries the
// API key, 8 gives the administrator that same OLT, and 9 gives the technician OLT 6.
class MetodosCLI : public teste::ServidorVivo {
protected:
    SimuladorCLI olt;
    int tecnico = 0;
    std::string chaveTecnico;
    void SetUp() override {
        // Set first, so that the base SetUp already sees the flag when it runs.
        comoProcesso = true;
        teste::ServidorVivo::SetUp();
        // OLT 5 answers on the simulator; OLT 6 on a port where nobody listens
        Sql("insert into olts (ID, NOME, ANM2K_OLT_IP2, TELNET_PORTA, TELNET_LOGIN, TELNET_SENHA, TELNET_SENHA_EN) values "
            "(5, 'OLT-5', '127.0.0.1', :p, 'admin', :s, :e)",
            {int(olt.Porta()), CifrarSenha("adminpw"), CifrarSenha("enablepw")});
        Sql("insert into olts (ID, NOME, ANM2K_OLT_IP2, TELNET_PORTA, TELNET_LOGIN, TELNET_SENHA, TELNET_SENHA_EN) values "
            "(6, 'OLT-6', '127.0.0.1', :p, 'admin', :s, :e)",
            {int(teste::PortaLivreTeste()), CifrarSenha("adminpw"), CifrarSenha("enablepw")});
        // The user has to exist before Entrar can log in with the same name and password, and the
        // grants below need its ID.
        tecnico = NovoUsuario("tec", "t", false);
        chaveTecnico = Entrar("tec", "t");
        Sql("insert into usuarios_olts (ID, ID_USUARIO, ID_OLT, API_KEY) values (7, :u, 5, :k)", {tecnico, kChaveApi});
        // Same OLT as grant 7 but another owner: a 403 for the technician on grant 8 therefore
        // comes from who holds the grant, not from which OLT it opens.
        Sql("insert into usuarios_olts (ID, ID_USUARIO, ID_OLT) values (8, :u, 5)", {idAdmin});
        Sql("insert into usuarios_olts (ID, ID_USUARIO, ID_OLT) values (9, :u, 6)", {tecnico});
    }
    // The ONU at slot 1, PON 2, number 1 of the simulated OLT.
    json::array Onu(const std::string& chave, int uoID) { return {chave.c_str(), uoID, 1, 2, 1}; }
};

// The administrator's key is used so that the answer comes from the grant lookup in the method and
// not from the access rule, which would end in a 403.
TEST_F(MetodosCLI, UnknownGrantAnswersWithoutTelnet) {
    struct Caso {
        const char* metodo;
        json::array params;
        // The value in the last position depends on what the method returns: null for a listing, 0
        // for a distance, false for an action, RP0000 for a version.
        json::value falha;
    };
    const std::vector<Caso> casos{
        {"CliLanListar", {admin.c_str(), 999, 1, 2, 1}, nullptr},
        {"CliVoipListarServidores", {admin.c_str(), 999}, nullptr},
        {"CliOnuDistancia", {admin.c_str(), 999, 1, 2, 1}, 0},
        {"CliOnuVlanAdd", {admin.c_str(), 999, 1, 2, 1, 1, 100, 0, 0, "tag", false, ""}, false},
        {"CliVersao", {admin.c_str(), 999}, "RP0000"},
    };
    for (const auto& c : casos) {
        auto r = Resultado(c.metodo, c.params);
        // An ASSERT, because back() on an empty array would be undefined.
        ASSERT_FALSE(r.empty()) << c.metodo;
        EXPECT_EQ(r.back(), c.falha) << c.metodo;
        EXPECT_EQ(r[r.size() - 2], "OLT não localizadao!") << c.metodo;
    }
    // One check after the loop is enough: the simulator is new in each test, so zero means that
    // none of the calls above connected.
    EXPECT_EQ(olt.Conexoes(), 0);
}

TEST_F(MetodosCLI, ListingsAndQueries) {
    auto lan = Resultado("CliLanListar", Onu(chaveTecnico, 7));
    auto portas = Resultado("CliOnuPortasLanListar", Onu(chaveTecnico, 7));
    ASSERT_EQ(lan.size(), 2u);
    EXPECT_EQ(lan[0], "");
    EXPECT_FALSE(Linhas(lan[1]).empty());
    // Both method names must give the same answer, rows and error text included.
    EXPECT_EQ(lan, portas);

    auto distancia = Resultado("CliOnuDistancia", Onu(chaveTecnico, 7));
    EXPECT_EQ(distancia, (json::array{"", 1432}));

    // The simulator's ONU is edited in place between two calls. The ASSERT that follows guards the
    // dereference of o.
    auto o = std::find_if(olt.olt.onus.begin(), olt.olt.onus.end(), [](auto& x) { return x.slot == 1 && x.pon == 2 && x.onu == 1; });
    ASSERT_NE(o, olt.olt.onus.end());
    // Stored without units, which the answer adds: "45" comes back as "45 °C" and "-23.1" as
    // "-23.1 dbm". The -19.34 in the first position is not set here.
    o->temperatura = "45", o->sinal = "-23.1";
    EXPECT_EQ(Resultado("CliOnuNivelSinal", Onu(chaveTecnico, 7)), (json::array{"-19.34 dbm", "-23.1 dbm", "45 °C", "", true}));
    // an ONU that is off: the OLT's refusal reaches Erro
    auto desligada = Resultado("CliOnuNivelSinal", {chaveTecnico.c_str(), 7, 1, 2, 2});
    // The answer holds three readings, then Erro at index 3, then the success flag.
    EXPECT_EQ(desligada.back(), false);
    EXPECT_NE(std::string(desligada[3].as_string()), "");

    struct Serial {
        const char* serial;
        json::array esperado;
    };
    // A serial that is not found is no error: the position is 0, 0, 0, the model and the error
    // text stay empty, and only the final flag tells it apart.
    for (const auto& s : std::vector<Serial>{{"FHTT00000003", {1, 2, 3, "HG6143D", "", true}},
                                             {"FHTT0000NADA", {0, 0, 0, "", "", false}}})
        EXPECT_EQ(Resultado("DadosOnuBySerial", {chaveTecnico.c_str(), s.serial, 7}), s.esperado) << s.serial;

    EXPECT_EQ(Resultado("CliVersao", {chaveTecnico.c_str(), 7}), (json::array{"", "RP0700"}));
    // Grant 9 leads to the port without a listener. The version falls back to RP0000 as for an
    // unknown grant, but here the error text comes from the failed connection, so it is only
    // required not to be empty.
    auto fora = Resultado("CliVersao", {chaveTecnico.c_str(), 9});
    ASSERT_EQ(fora.size(), 2u);
    EXPECT_EQ(fora[1], "RP0000");
    EXPECT_NE(std::string(fora[0].as_string()), "");
}

TEST_F(MetodosCLI, ApiKeyEntry) {
    // the key's own holder: its grant, its user and the ONU
    auto r = Resultado("getApiDados", {kChaveApi, kChaveApi, "FHTT00000001"});
    // In order: user ID, grant, login, name, slot, PON, ONU number, model, error text, found. The
    // name is read back from the database because NovoUsuario picked it.
    EXPECT_EQ(r, (json::array{tecnico, 7, "tec", Valor1("select NOME from usuarios where ID = :i", {tecnico}), 1, 2, 1, "HG6143D", "", true}));
    // an administrator may look any key up; an unknown key finds no grant and no OLT
    EXPECT_EQ(Resultado("getApiDados", {admin.c_str(), kChaveApi, "FHTT00000001"}).back(), true);
    auto nenhuma = Resultado("getApiDados", {admin.c_str(), "ffffffffffffffffffffffffffffffff", "FHTT00000001"});
    // The key has the usual 32 characters, so it is the lookup that fails: grant 0 and a false
    // flag, in an ordinary answer.
    EXPECT_EQ(nenhuma[1], 0);
    EXPECT_EQ(nenhuma.back(), false);
    // the holder's session key is not the API key, nor is another user's key
    EXPECT_EQ(Chamar("getApiDados", {chaveTecnico.c_str(), kChaveApi, "FHTT00000001"}).first, 403);
}

// The table compares HTTP statuses only; the calls after it look at the answers an administrator
// gets.
TEST_F(MetodosCLI, AccessRulesAndInputBounds) {
    struct Caso {
        const char* metodo;
        json::array params;
        int status;
    };
    const std::vector<Caso> casos{
        {"CliLanListar", Onu(chaveTecnico, 8), 403},          // a grant of another user
        {"CliOnuDistancia", Onu(chaveTecnico, 8), 403},
        {"CliVersao", {chaveTecnico.c_str(), 8}, 403},
        {"DadosOnuBySerial", {chaveTecnico.c_str(), "FHTT00000001", 8}, 403},
        {"CliTeste", {chaveTecnico.c_str(), "127.0.0.1", "admin", "adminpw", "enablepw", int(olt.Porta())}, 403},
        {"CliTesteByID", {chaveTecnico.c_str(), 5}, 403},
        {"CliLanListar", Onu(kChaveApi, 7), 200},             // the grant's own API key
        {"CliLanListar", Onu(kChaveApi, 8), 403},
        {"CliLanListar", Onu(admin, 7), 200},
        {"DadosOnuBySerial", {chaveTecnico.c_str(), std::string(200, 'A').c_str(), 7}, 400},  // text too long for any field
    };
    for (const auto& c : casos) EXPECT_EQ(Chamar(c.metodo, c.params).first, c.status) << c.metodo;

    // CliTesteByID takes the ID of the OLT itself, so 5 here is OLT 5 and no grant is involved.
    EXPECT_EQ(Resultado("CliTesteByID", {admin.c_str(), 5}), (json::array{"", true}));
    EXPECT_EQ(Resultado("CliTesteByID", {admin.c_str(), 77}), (json::array{"Registro não localizado!", false}));
    EXPECT_EQ(Resultado("CliTeste", {admin.c_str(), "127.0.0.1", "admin", "adminpw", "enablepw", int(olt.Porta())}),
              (json::array{"", true}));
    // The simulator refuses this password. The wording of the failure is left open and only the
    // flag is compared.
    EXPECT_EQ(Resultado("CliTeste", {admin.c_str(), "127.0.0.1", "admin", "errada", "enablepw", int(olt.Porta())}).back(), false);
}

// The WAN connections a client sends, one row each.
json::value PedidoWan(std::initializer_list<std::tuple<const char*, const char*, int, const char*>> linhas) {
    // Only four fields vary. The fourteen values are positional and must follow the column order
    // of TabelaDadosWan.
    Tabela t = teste::TabelaDadosWan();
    for (auto& [modo, tipo, vlan, portas] : linhas) t.Adicionar({modo, tipo, vlan, portas, true, "", "", "", "", "", "", "", false, 0});
    return DataSetsParaJson(TFDJSONDataSets(std::move(t)));
}

TEST_F(MetodosCLI, WanConfiguration) {
    EXPECT_EQ(Resultado("CliOnuWanConfigura", {chaveTecnico.c_str(), 7, 1, 2, 1, PedidoWan({{"router", "dhcp", 100, "LAN1-LAN2"}})}),
              (json::array{"", true}));
    // The simulator is asked for slot 1, PON 2, ONU 1, so the check is on what reached the OLT and
    // not on what the server answered.
    auto wans = olt.servicos.Wans({1, 2, 1});
    ASSERT_EQ(wans.size(), 1u);
    // The port list is translated on the way: "LAN1-LAN2" from the client is "fe1 fe2" on the OLT.
    EXPECT_EQ(std::tie(wans[0].endereco, wans[0].vlan, wans[0].portas), std::make_tuple(std::string("dhcp"), 100, std::string("fe1 fe2")));
    // a row the driver cannot build: its reason comes back in Erro
    auto ruim = Resultado("CliOnuWanConfigura", {chaveTecnico.c_str(), 7, 1, 2, 1, PedidoWan({{"router", "nenhum", 100, "LAN1"}})});
    ASSERT_EQ(ruim.size(), 2u);
    EXPECT_EQ(ruim[1], false);
    EXPECT_NE(std::string(ruim[0].as_string()), "");
}

class VozCLI : public MetodosCLI {
protected:
    // Everything but the SIP login is fixed. The tests count on the service name "voz", which
    // appears in the recorded command, and on port 1 of ONU 1/2/1.
    json::array Configurar(const char* sipLogin) {
        return Resultado("CliOnuVoipConfigurar",
                         {chaveTecnico.c_str(), 7, 1, 2, 1, 1, 100, 5060, 0, 0, "voz", "127.0.0.9", "255.255.255.0", "127.0.0.1", "Cliente",
                          sipLogin, "sipsenha", "g711a", "t38", "rfc2833", "t38", false, true, false, 0, "static", false, "", "", "",
                          ""});
    }
    // The address ends in 8 where Configurar sends 9, so an equal SIP login, not an equal address,
    // ties an earlier user to the new request.
    VozOLT::Usuario Anterior(int indice, const char* sip, const char* telefone) {
        VozOLT::Usuario u;
        u.indice = indice, u.sipLogin = sip, u.telefone = telefone, u.sipNome = sip, u.ip = "127.0.0.8", u.mascara = "255.255.255.0",
        u.gateway = "127.0.0.1";
        return u;
    }
    // Positions in the simulator's record of the first line starting with each prefix.
    size_t Posicao(const std::string& prefixo) {
        // Copied once, because both iterators must come from the same container.
        auto linhas = olt.Linhas();
        auto it = std::find_if(linhas.begin(), linhas.end(), [&](const std::string& l) { return l.rfind(prefixo, 0) == 0; });
        // npos is the largest size_t, so a missing line would count as later than any other.
        // Callers must rule it out before comparing two positions.
        return it == linhas.end() ? std::string::npos : size_t(it - linhas.begin());
    }
};

TEST_F(VozCLI, ReplacesAnEarlierRegistrationOfTheSameSipUser) {
    // Starts with no users, so the numbers below depend only on the two entered here.
    olt.voz.Esvaziar();
    olt.voz.Cadastrar(Anterior(1, "5511999", "1"));
    olt.voz.Cadastrar(Anterior(2, "outro", "2"));
    EXPECT_EQ(Configurar("5511999"), (json::array{"", true}));

    // Phones 1 and 2 are taken, so the new user gets 3. The number 1 freed by the deletion is not
    // handed out again.
    const size_t apagou = Posicao("del ngn_uplink_user index 1"), adicionou = Posicao("set ngn_uplink_user servicename voz phone 3");
    ASSERT_NE(apagou, std::string::npos);
    ASSERT_NE(adicionou, std::string::npos);
    EXPECT_LT(apagou, adicionou);
    auto usuarios = olt.voz.Usuarios();
    // The untouched "outro" and the new user; the old entry for 5511999 is gone.
    ASSERT_EQ(usuarios.size(), 2u);
    auto novo = std::find_if(usuarios.begin(), usuarios.end(), [](auto& u) { return u.sipLogin == "5511999"; });
    ASSERT_NE(novo, usuarios.end());
    EXPECT_EQ(novo->telefone, "3");
    auto porta = olt.voz.PortaDe({1, 2, 1, 1});
    ASSERT_TRUE(porta);
    EXPECT_TRUE(porta->ativa);
    // The port holds the phone as a number, while the user entry above holds it as text.
    EXPECT_EQ(porta->telefone, 3);
}

// With no user to count from, numbering starts at 1.
TEST_F(VozCLI, FirstUserOnAnEmptyOltTakesNumberOne) {
    olt.voz.Esvaziar();
    EXPECT_EQ(Configurar("5511888"), (json::array{"", true}));
    auto usuarios = olt.voz.Usuarios();
    ASSERT_EQ(usuarios.size(), 1u);
    EXPECT_EQ(usuarios[0].telefone, "1");
}

TEST_F(VozCLI, RefusedDeletionStopsBeforeAnythingIsAdded) {
    olt.voz.Esvaziar();
    olt.voz.Cadastrar(Anterior(1, "5511999", "1"));
    // A reply fixed for this exact command replaces the simulator's own handling, so user 1 stays
    // registered.
    olt.respostas["del ngn_uplink_user index 1"] = "The ngn uplink user 1 is in use by an onu, can not delete it.\r\n";
    auto r = Configurar("5511999");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1], false);
    // Only the opening of the message is compared.
    EXPECT_EQ(std::string(r[0].as_string()).rfind("Sip Login já está em uso por outra ONU:\r", 0), 0u) << r[0];
    // Here npos is the wanted result: no command adding a user was sent after the refusal.
    EXPECT_EQ(Posicao("set ngn_uplink_user"), std::string::npos);
    EXPECT_EQ(olt.voz.Usuarios().size(), 1u);
}

}  // namespace
}  // namespace orvalis

// TL1- and router-backed methods and the configuration lookups, end to end: the server program,
// a real database file, the TL1 and RouterOS simulators, calls over HTTP as clients make them.
#include "sim/routeros_sim.hpp"
#include "sim/tl1_sim.hpp"
#include "support/servidor_vivo.hpp"

#include <chrono>
#include <filesystem>
#include <thread>

namespace orvalis {
namespace {

namespace json = boost::json;
using sim::SimuladorRouterOS;
using sim::SimuladorTL1;
using teste::Celula;
using teste::Linhas;

// Both simulators are members, so their ports are known when SetUp writes them to the database. A
// TL1 call goes from grant 7 to OLT 5, from there through ID_SERVIDOR to server 1, and so to the
// simulator. Router calls are shorter: they name the router's own ID, and access is a plain pair
// of user and router without an ID of its own.
class Dispositivos : public teste::ServidorVivo {
protected:
    SimuladorTL1 tl1;
    SimuladorRouterOS ros;
    int tecnico = 0;
    std::string chaveTecnico;
    void SetUp() override {
        // Set before the base SetUp, which has to find it already in place.
        comoProcesso = true;
        teste::ServidorVivo::SetUp();
        // The password is stored through CifrarSenha, yet the simulator must receive it as plain
        // "pw" in the LOGIN command, so each TL1 test also covers the decryption.
        Sql("insert into servidores_anm2k (ID, NOME, TIPO_SERVIDOR, HOST, TL1_PORTA, TL1_LOGIN, TL1_SENHA) values (1, 'NMS', 'ANM', "
            "'127.0.0.1', :p, 'tl1', :s)",
            {int(tl1.Porta()), CifrarSenha("pw")});
        Sql("insert into olts (ID, NOME, ID_SERVIDOR, ANM2K_OLT_IP2) values (5, 'OLT-5', 1, '127.0.0.40')");
        tecnico = NovoUsuario("tec", "t", false);
        chaveTecnico = Entrar("tec", "t");
        Sql("insert into usuarios_olts (ID, ID_USUARIO, ID_OLT) values (7, :u, 5)", {tecnico});
        // Same OLT as grant 7 but held by the administrator, for the refusals based on who owns a
        // grant.
        Sql("insert into usuarios_olts (ID, ID_USUARIO, ID_OLT) values (8, :u, 5)", {idAdmin});
        Sql("insert into mikrotiks (ID, NOME, HOST, PORTA_API, LOGIN, SENHA) values (3, 'RB-Centro', '127.0.0.1', :p, 'admin', :s)",
            {int(ros.Porta()), CifrarSenha("s3nha")});
        Sql("insert into usuarios_mikrotiks (ID_USUARIO, ID_MIKROTIK) values (:u, 3)", {tecnico});
    }
};

TEST_F(Dispositivos, AuthorisingAnOnuTravelsToTheManagementSystem) {
    // After the key and the grant come slot 1 and PON 2, which the command carries as
    // PONID=NA-NA-1-2, then the model, the serial and the customer's name.
    auto r = Resultado("TL1AutorizaOnu", {chaveTecnico.c_str(), 7, 1, 2, "HG6245D", "FHTT0001", "Cliente Silva"});
    EXPECT_EQ(r, (json::array{"", true}));
    auto recebidos = tl1.Recebidos();
    // At least three and not exactly three, because the logout may or may not have been read by
    // now.
    ASSERT_GE(recebidos.size(), 3u);
    // Each session opens with LOGIN and SHAKEHAND; the command proper is the third line.
    EXPECT_EQ(recebidos[0], "LOGIN:::CTAG::UN=tl1,PWD=pw;");
    EXPECT_EQ(recebidos[1], "SHAKEHAND:::CTAG::;");
    EXPECT_EQ(recebidos[2], "ADD-ONU::OLTID=127.0.0.40,PONID=NA-NA-1-2:CTAG::ONUTYPE=HG6245D,NAME=Cliente Silva,AUTHTYPE=MAC,ONUID=FHTT0001;");

    // From here on the simulator denies ADD-ONU. The client gets the reason with its leading
    // spaces kept and the final line break removed.
    tl1.respostas["ADD-ONU"] = SimuladorTL1::Negado("   EN=IIPE   ENDESC=ONU already exists\r\n");
    EXPECT_EQ(Resultado("TL1AutorizaOnu", {chaveTecnico.c_str(), 7, 1, 2, "HG", "FHTT0001", "x"}),
              (json::array{"   EN=IIPE   ENDESC=ONU already exists", false}));

    // a grant of another user, and a grant nobody has
    EXPECT_EQ(Chamar("TL1AutorizaOnu", {chaveTecnico.c_str(), 8, 1, 2, "HG", "S", "x"}).first, 403);
    // Counted just before the call, since the earlier calls of this test have connected already.
    // An unchanged count shows that an unknown grant is answered without opening a session.
    size_t conexoes = size_t(tl1.Conexoes());
    EXPECT_EQ(Resultado("TL1DesautorizaOnu", {admin.c_str(), 999, 1, 1, "S"}), (json::array{"Servidor não localizado!", false}));
    EXPECT_EQ(size_t(tl1.Conexoes()), conexoes);
}

TEST_F(Dispositivos, Tl1ListingsAndTests) {
    // Replies are registered by command verb and stay in force until replaced.
    tl1.respostas["LST-UNREGONU"] =
        SimuladorTL1::Completo(SimuladorTL1::Tabela({"SLOT", "PON", "MAC", "ONUTYPE"}, {{"1", "1", "FHTT9", "HG"}, {"2", "3", "FHTT8", "HG"}}));
    auto lista = Resultado("TL1NaoAutorizados", {chaveTecnico.c_str(), 7});
    ASSERT_EQ(lista[0], "");
    EXPECT_EQ(Linhas(lista[1]).size(), 2u);
    // Rows count from zero, so row 1 is the second one.
    EXPECT_EQ(Celula(lista[1], 1, "MAC"), "FHTT8");
    // the answer may reach us before the simulator has read the logout that followed it
    auto recebidos = tl1.Recebidos();
    // Polls for at most 500 times 10 ms, about five seconds. The test for an empty list comes
    // first because back() needs an element.
    for (int i = 0; i < 500 && (recebidos.empty() || recebidos.back() != "LOGOUT:::CTAG::;"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        recebidos = tl1.Recebidos();
    }
    ASSERT_GE(recebidos.size(), 2u);
    // Once the logout is the last entry, the listing command is the one right before it. Without
    // the wait above this index could point at an earlier line.
    EXPECT_EQ(recebidos[recebidos.size() - 2], "LST-UNREGONU::OLTID=127.0.0.40:CTAG::;");  // every PON: no PONID
    EXPECT_EQ(recebidos.back(), "LOGOUT:::CTAG::;");  // the session ends before it is freed

    tl1.respostas["LST-OMDDM"] = SimuladorTL1::Negado("   EN=X   ENDESC=sinal indisponivel\r\n");
    auto sinal = Resultado("TL1OnuSinal", {chaveTecnico.c_str(), 7, 1, 1, "FHTT1"});
    // A refused reading gives the reason and null, so the client can tell "no value" from a real
    // signal level.
    EXPECT_EQ(sinal, (json::array{"   EN=X   ENDESC=sinal indisponivel", nullptr}));

    tl1.respostas["LST-ONUSTATE"] = SimuladorTL1::Completo(SimuladorTL1::Tabela({"ONUID", "OperState"}, {{"FHTT1", "UP"}}));
    // An OperState of "UP" is reported as true.
    EXPECT_EQ(Resultado("TL1OnuLigada", {chaveTecnico.c_str(), 7, 1, 1, "FHTT1"}), (json::array{"", true}));

    EXPECT_EQ(Resultado("TL1TesteByID", {admin.c_str(), 1}), (json::array{"", true}));
    // These take the ID of the server row, not a grant. Only server 1 exists, so 2 is answered
    // with a message and false.
    EXPECT_EQ(Resultado("TL1TesteByID", {admin.c_str(), 2}), (json::array{"Registro não localizado!", false}));
    auto fechada = Resultado("TL1Teste", {admin.c_str(), "127.0.0.1", "a", "b", int(teste::PortaLivreTeste())});
    EXPECT_EQ(fechada[1], false);
    // Only the start of the text is fixed; the rest is left open and printed if the check fails.
    EXPECT_EQ(std::string(fechada[0].as_string()).rfind("Erro ao abrir socket", 0), 0u) << fechada[0];
    // The refusal concerns the caller, so it does not matter what, if anything, listens on port 1.
    EXPECT_EQ(Chamar("TL1Teste", {chaveTecnico.c_str(), "127.0.0.1", "a", "b", 1}).first, 403);
}

// Each TL1 method once through the server: the command the management system received and the
// answer the client got.
TEST_F(Dispositivos, EveryTl1OnuMethodSendsItsCommand) {
    // The address part shared by the commands below: slot 1 and PON 2 become NA-NA-1-2, and the
    // ONU is named by its serial. Deleting a VLAN appends the port to it, so 3 turns into
    // ONUPORT=NA-NA-NA-3.
    const std::string onu = "OLTID=127.0.0.40,PONID=NA-NA-1-2,ONUIDTYPE=MAC,ONUID=FHTT0001";
    struct Caso {
        const char* metodo;
        json::array extras;    // after Key, grant, slot, PON and serial
        const char* verbo;
        // The whole line is compared, so the order of the fields counts as much as their values.
        std::string comando;
        std::vector<std::string> colunas;  // a listing's reply table (one row); empty: an action
    };
    // The client's argument order is not the command's. For DHCP the DNS addresses come before the
    // pool, and the first address is used twice, as LANIP and as DHCPGATEWAY. Booleans are written
    // in two ways: true is ENABLE=true for DHCP, while for Wi-Fi true and false become
    // SSID-ENABLE=1 and SSID-VISIBALE=0.
    const Caso casos[] = {
        {"TL1RebootONU", {}, "RESET-ONU", "RESET-ONU::" + onu + ":CTAG::;", {}},
        {"TL1ResetaFabricaONU", {}, "RESTORE-DEFAULTCFG", "RESTORE-DEFAULTCFG::" + onu + ":CTAG::;", {}},
        {"TL1ConfigurarDHCP", {"127.168.1.1", "255.255.255.0", "8.8.8.8", "1.1.1.1", "127.168.1.10", "127.168.1.99", true},
         "CFG-USERDHCPSERVER",
         "CFG-USERDHCPSERVER::" + onu + ":CTAG::LANIP=127.168.1.1,ENABLE=true,DHCPPOOLSTART=127.168.1.10,DHCPPOOLEND=127.168.1.99,"
         "DHCPPRIDNS=8.8.8.8,DHCPSECDNS=1.1.1.1,DHCPGATEWAY=127.168.1.1,DHCPMASK=255.255.255.0;", {}},
        {"TL1ConfigurarUsuarioWeb", {"suporte", "w3b"}, "CFG-WEBADMINISTRATOR",
         "CFG-WEBADMINISTRATOR::" + onu + ":CTAG::WEBUSERNAME=suporte,WEBPASSWORD=w3b;", {}},
        {"TL1ConfigurarWIFI", {true, false, 1, 6, 100, "Casa", "s3nh4", "80211bgn", "WPA2PSK", "AES"}, "CFG-WIFISERVICE",
         "CFG-WIFISERVICE::" + onu + ":CTAG::WILESS-AREA=1,WILESS-CHANNEL=6,WILESS-STANDARD=80211bgn,T-POWER=100,SSID=1,"
         "SSID-ENABLE=1,SSID-NAME=Casa,SSID-VISIBALE=0,AUTH-MODE=WPA2PSK,ENCRYP-TYPE=AES,PRESHARED-KEY=s3nh4;", {}},
        {"TL1OnuDeletarVlan", {3}, "DEL-LANPORTVLAN", "DEL-LANPORTVLAN::" + onu + ",ONUPORT=NA-NA-NA-3:CTAG::;", {}},
        {"TL1ListaLan", {}, "LST-USERDHCPSERVER", "LST-USERDHCPSERVER::" + onu + ":CTAG::;", {"LANIP", "LANMASK"}},
        {"TL1ListaUsuariosWeb", {}, "LST-WEBADMINISTRATOR", "LST-WEBADMINISTRATOR::" + onu + ":CTAG::;", {"WEBUSERNAME", "WEBPASSWORD"}},
        {"TL1OnuWifiListar", {}, "LST-WIFISERVICE", "LST-WIFISERVICE::" + onu + ":CTAG::;", {"SSIDNO", "SSID-NAME"}},
        {"TL1WanListar", {}, "LST-ONUWANSERVICECFG", "LST-ONUWANSERVICECFG::" + onu + ":CTAG::;", {"SVCNAME", "VLANID"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.metodo);
        std::vector<std::string> linha;
        // Each cell carries the method's name and the column's position, such as "TL1WanListar-0",
        // so a row left over from another method or a swapped column cannot pass.
        for (size_t i = 0; i < c.colunas.size(); ++i) linha.push_back(std::string(c.metodo) + "-" + std::to_string(i));
        // An action is confirmed with an empty body, a listing with a table of one row.
        tl1.respostas[c.verbo] = SimuladorTL1::Completo(c.colunas.empty() ? "" : SimuladorTL1::Tabela(c.colunas, {linha}));
        json::array params{chaveTecnico.c_str(), 7, 1, 2, "FHTT0001"};
        // The five parameters every method here takes come first; what is particular to one method
        // follows.
        for (const auto& v : c.extras) params.push_back(v);
        // Marks where this call's commands begin. If the previous logout is still on its way, it
        // lands after this mark: with a count of 4, entry 4 may be that LOGOUT and entry 5 the
        // LOGIN. The filter below drops it, so LOGIN is at index 0 either way.
        const size_t antes = tl1.Recebidos().size();
        auto r = Resultado(c.metodo, params);
        // this call's commands; the previous call's logout may arrive after its answer
        std::vector<std::string> recebidos;
        for (size_t i = antes; i < tl1.Recebidos().size(); ++i)
            if (tl1.Recebidos()[i] != "LOGOUT:::CTAG::;") recebidos.push_back(tl1.Recebidos()[i]);
        // Guards the three indexes below.
        ASSERT_GE(recebidos.size(), 3u);
        EXPECT_EQ(recebidos[0], "LOGIN:::CTAG::UN=tl1,PWD=pw;");
        EXPECT_EQ(recebidos[1], "SHAKEHAND:::CTAG::;");
        EXPECT_EQ(recebidos[2], c.comando);
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0], "");
        if (c.colunas.empty()) {
            EXPECT_EQ(r[1], true);
            // For an action r[1] is a boolean, which must not reach the row checks below.
            continue;
        }
        ASSERT_EQ(Linhas(r[1]).size(), 1u);
        for (size_t i = 0; i < c.colunas.size(); ++i) EXPECT_EQ(Celula(r[1], 0, c.colunas[i]), json::value(linha[i]));
    }
}

// A failure caught inside a method reaches the client as the method's fixed message; the
// reason goes to the log only. The failures are forced in the database: a column whose value
// cannot be computed makes the statement that reads it fail.
TEST_F(Dispositivos, CaughtFailuresGiveTheFixedMessages) {
    // Adding the column succeeds because its expression is evaluated only when a row is read.
    // Names such as "RB-Centro" or "OLT-5" are no integers, so the cast then fails, but only in
    // statements that read this column.
    auto quebrar = [](const std::string& tabela) {
        return std::vector<std::string>{"alter table " + tabela + " add QUEBRADA computed by (cast(NOME as integer))"};
    };
    // Returned as a list, like the breaking statements, so that one loop form runs both and an
    // empty list means there is nothing to do.
    auto consertar = [](const std::string& tabela) { return std::vector<std::string>{"alter table " + tabela + " drop QUEBRADA"}; };
    // the TL1 connection reads named columns: the server's address becomes such a column
    const std::vector<std::string> hostQuebrado = {"alter table servidores_anm2k drop HOST",
                                                   "alter table servidores_anm2k add HOST computed by (cast(NOME as integer))"};
    struct Caso {
        const char* metodo;
        json::array params;
        std::vector<std::string> estragar, consertar;
        const char* mensagem;
        // The tag names the place that caught the failure, which need not be the method called:
        // both router calls report ConectaMikrotik.
        const char* log;
    };
    // The order matters at the end. TL1RebootONU replaces HOST and repairs nothing, and
    // TL1WanListar, with no statements of its own, fails only because that column is still broken.
    // Moved ahead of it or run alone, it would find a working connection.
    const Caso casos[] = {
        {"MikrotikConectadosListar", {chaveTecnico.c_str(), 3, true, false}, quebrar("mikrotiks"), consertar("mikrotiks"),
         "Erro ao conectar como Mikrotik", "Erro [ConectaMikrotik]: "},
        {"MikrotikDesconectaCliente", {chaveTecnico.c_str(), 3, false, "AA:BB:CC:DD:EE:FF"}, quebrar("mikrotiks"),
         consertar("mikrotiks"), "Erro ao conectar como Mikrotik", "Erro [ConectaMikrotik]: "},
        {"MikrotikTeste", {3}, quebrar("mikrotiks"), consertar("mikrotiks"), "Erro ao testar Mikrotik", "Erro [MikrotikTeste]: "},
        {"CliTesteByID", {admin.c_str(), 5}, quebrar("olts"), consertar("olts"), "Erro ao testar CLI Fiberhome by ID",
         "Erro [CliTesteByID]: "},
        {"TL1TesteByID", {admin.c_str(), 1}, quebrar("servidores_anm2k"), consertar("servidores_anm2k"), "Erro ao testar TL1 by ID",
         "Erro [TL1TesteByID]: "},
        {"TL1RebootONU", {chaveTecnico.c_str(), 7, 1, 2, "S"}, hostQuebrado, {}, "Erro ao conectar TL1", "Erro [ConectaTL1]: "},
        {"TL1WanListar", {chaveTecnico.c_str(), 7, 1, 2, "S"}, {}, {}, "Erro ao conectar TL1", "Erro [ConectaTL1]: "},
    };
    // Sent only when a case has a single parameter, which is MikrotikTeste alone; the others carry
    // their key as the first parameter.
    const std::map<std::string, std::string> cab{{"Authorization", "Bearer " + chaveTecnico}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.metodo + (" " + json::serialize(c.params)));
        for (const std::string& sql : c.estragar) Sql(sql);
        // Taken after the breaking statements and right before the call, so only the later part of
        // the log is searched.
        const size_t logAntes = Log().size();  // what this call adds comes after
        // MikrotikTeste takes its key from the Authorization header
        auto [status, corpo] = Chamar(c.metodo, c.params, c.params.size() == 1 ? cab : std::map<std::string, std::string>{});
        // Repaired before any check, since a failing ASSERT leaves the test at once. The next
        // router case also adds a column of the same name and would clash with one left behind.
        for (const std::string& sql : c.consertar) Sql(sql);
        // A caught failure is still an ordinary answer: status 200, with the message inside the
        // result.
        ASSERT_EQ(status, 200) << json::serialize(corpo);
        const auto& r = corpo.at("result").as_array();
        EXPECT_EQ(r.at(0), c.mensagem);
        // a listing answers no container, the others false
        const bool listagem = std::string(c.metodo).ends_with("Listar");
        // MikrotikConectadosListar and TL1WanListar end in "Listar" and must give null; the rest
        // must give false.
        EXPECT_EQ(r.back(), listagem ? json::value(nullptr) : json::value(false));
        const std::string novo = Log().substr(logAntes);
        EXPECT_NE(novo.find(c.log), std::string::npos) << novo;
    }
}

TEST_F(Dispositivos, RouterSubscribersDisconnectAndTest) {
    // The router's "45s" must reach the client as "00:00:45".
    ros.Tabela("/ppp/active", {{{"name", "joao"}, {"address", "100.64.0.1"}, {"uptime", "45s"}}});
    ros.Tabela("/ip/dhcp-server/lease", {{{"active-address", "127.0.0.5"}, {"active-mac-address", "AA:BB:CC:DD:EE:FF"}}});
    // With both flags on, one listing joins the two tables: the PPP session is row 0 and the DHCP
    // lease row 1.
    auto lista = Resultado("MikrotikConectadosListar", {chaveTecnico.c_str(), 3, true, true});
    ASSERT_EQ(lista[0], "");
    ASSERT_EQ(Linhas(lista[1]).size(), 2u);
    EXPECT_EQ(Celula(lista[1], 0, "NomeMikrotik"), "RB-Centro");
    EXPECT_EQ(Celula(lista[1], 0, "Uptime"), "00:00:45");
    EXPECT_EQ(Celula(lista[1], 1, "TipoAuth"), "DHCP");

    // With false as the third parameter the last one is matched against the lease's MAC address.
    // The next line looks in the simulator itself, so a mere "true" from the server would not be
    // enough.
    EXPECT_EQ(Resultado("MikrotikDesconectaCliente", {chaveTecnico.c_str(), 3, false, "AA:BB:CC:DD:EE:FF"}), (json::array{"", true}));
    EXPECT_TRUE(ros.Linhas("/ip/dhcp-server/lease").empty());
    // a router nobody holds a grant on: refused to the operator, "not found" to an administrator
    EXPECT_EQ(Chamar("MikrotikDesconectaCliente", {chaveTecnico.c_str(), 99, true, "x"}).first, 403);
    // The administrator passes the access rule without a grant, so the missing router is noticed
    // only by the lookup.
    EXPECT_EQ(Resultado("MikrotikDesconectaCliente", {admin.c_str(), 99, true, "x"}), (json::array{"Mikrotik não localizado!", false}));

    // MikrotikTeste takes its key from the Authorization header
    std::map<std::string, std::string> cab{{"Authorization", "Bearer " + chaveTecnico}};
    auto [st, ok] = Chamar("MikrotikTeste", {3}, cab);
    ASSERT_EQ(st, 200);
    // The three elements are the error text, the report and the flag. Lines of the report are
    // separated by bare carriage returns.
    EXPECT_EQ(ok.at("result"), (json::array{"", "Sucesso!\r\rVersão...: 6.49.10 (long-term)\rIdentity.: RB-Centro", true}));
    // Without the header there is no key at all, hence 401 and not the 403 of a known user who
    // lacks a grant.
    EXPECT_EQ(Chamar("MikrotikTeste", {3}).first, 401);
    // a test text with neither "Erro:" nor "Sucesso!": an exception inside the test gives an empty text
    ros.respostaBruta["/system/resource/print"] = std::string("\xF8", 1);
    auto [st2, nada] = Chamar("MikrotikTeste", {3}, cab);
    // Both texts are empty, so the flag is the only sign of failure the client gets.
    EXPECT_EQ(nada.at("result"), (json::array{"", "", false}));
    // The simulator still expects the first password, so the login is refused. The raw reply set
    // above remains registered, but the session never gets as far as that query.
    Sql("update mikrotiks set senha = :s", {CifrarSenha("errada")});
    auto [st3, erro] = Chamar("MikrotikTeste", {3}, cab);
    // A text starting with "Erro:" goes into the first element and leaves the report empty, the
    // reverse of the successful case.
    EXPECT_EQ(erro.at("result"), (json::array{"Erro: \r\rinvalid user name or password (6)", "", false}));
}

// Routers are reached by administrators and by users holding a router grant; an API key only
// through its user's router grants, whatever OLT grant it is bound to.
TEST_F(Dispositivos, RouterMethodsFollowRouterGrants) {
    ros.Tabela("/ppp/active", {{{"name", "joao"}, {"address", "100.64.0.1"}, {"uptime", "45s"}}});
    // This user gets an OLT grant below but, until the end of the test, no router grant.
    int outro = NovoUsuario("outro", "o", false);
    std::string chaveOutro = Entrar("outro", "o");
    // Both API keys hang on grants for the same OLT 5. What separates them is the user behind
    // each: the technician holds router 3, the other user holds no router.
    Sql("insert into usuarios_olts (ID, ID_USUARIO, ID_OLT, API_KEY) values (20, :u, 5, :k)", {tecnico, std::string(32, 'T')});
    Sql("insert into usuarios_olts (ID, ID_USUARIO, ID_OLT, API_KEY) values (21, :u, 5, :k)", {outro, std::string(32, 'O')});
    const std::string apiTecnico(32, 'T'), apiOutro(32, 'O');
    struct Caso {
        const char* quem;
        std::string chave;
        int status;
    };
    // Two refusals are kept apart: 403 for a known caller without the router grant, 401 for a
    // caller without a key.
    const Caso casos[] = {
        {"administrador", admin, 200},
        {"usuário com a concessão", chaveTecnico, 200},
        {"usuário sem a concessão", chaveOutro, 403},
        {"chave de API de usuário com a concessão", apiTecnico, 200},
        {"chave de API de usuário sem a concessão", apiOutro, 403},
        {"sem chave", "", 401},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.quem);
        EXPECT_EQ(Chamar("MikrotikConectadosListar", {c.chave.c_str(), 3, true, false}).first, c.status);
        // For the last case the header is still sent, but with nothing after "Bearer ", and that
        // must count as no key.
        EXPECT_EQ(Chamar("MikrotikTeste", {3}, {{"Authorization", "Bearer " + c.chave}}).first, c.status);
        // No subscriber has this name, so the table stays as it is for the following cases. Only
        // the status is compared, because the outcome of the disconnection is not the subject
        // here.
        auto [st, r] = Chamar("MikrotikDesconectaCliente", {c.chave.c_str(), 3, true, "ninguem"});
        EXPECT_EQ(st, c.status) << boost::json::serialize(r);
    }
    // a grant on one router opens no other
    Sql("insert into mikrotiks (ID, NOME, HOST, PORTA_API, LOGIN, SENHA) values (4, 'RB-Norte', '127.0.0.1', :p, 'admin', :s)",
        {int(ros.Porta()), CifrarSenha("s3nha")});
    // Router 4 uses the same simulator and password as router 3, so a refusal can only come from
    // the missing grant.
    EXPECT_EQ(Chamar("MikrotikConectadosListar", {chaveTecnico.c_str(), 4, true, false}).first, 403);
    EXPECT_EQ(Chamar("MikrotikConectadosListar", {apiTecnico.c_str(), 4, true, false}).first, 403);
    // granting through the administration methods opens it, removing closes it again
    EXPECT_EQ(Resultado("UsuariosMikrotikIncluir", {admin.c_str(), outro, 4}), (json::array{"", true}));
    // The API key itself is unchanged: it gains the router as soon as its user is granted it,
    // without a new login.
    EXPECT_EQ(Chamar("MikrotikConectadosListar", {apiOutro.c_str(), 4, true, false}).first, 200);
    EXPECT_EQ(Resultado("UsuariosMikrotikExcluir", {admin.c_str(), outro, 4}), (json::array{"", true}));
    // Asked with the session key this time, which was issued before the grant was given and
    // removed; it must follow the current state as well.
    EXPECT_EQ(Chamar("MikrotikConectadosListar", {chaveOutro.c_str(), 4, true, false}).first, 403);
}

TEST_F(Dispositivos, ConfigurationLookups) {
    // Modes and connection types are stored as text and answered as numbers: "Somente Bridge" and
    // "IP Estático" both come back as 2. The flags 1 and 0 for reboot and DHCP become true and
    // false.
    Sql("insert into olts_configs (ID_OLT, VLAN_ID, MODO_OPERACAO, TIPO_CONEXAO, WEB_USUARIO, WEB_SENHA, CONFIG_REBOOT, CONFIG_DHCP, "
        "DHCP_IP, DHCP_FINAL) values (5, 100, 'Somente Bridge', 'IP Estático', 'web', 'w3b', 1, 0, '127.168.1.1', '127.168.1.99')");
    // The doubled quote is SQL for the model name HG'X, which the lookup below must find with its
    // quote intact.
    Sql("insert into olts_configs_onus (ID_OLT, MODELO, MODO_OPERACAO, TIPO_CONEXAO, LAN1, WIFI2) values (5, 'HG''X', 'router', 'DHCP', 1, 1)");
    Sql("insert into olts_configs_vlans (ID_OLT, SLOT, PORTA, VLAN_ID) values (5, 1, 2, 333)");
    EXPECT_EQ(Resultado("PegaConfigsEspecificasOLT", {chaveTecnico.c_str(), 7}), (json::array{2, 2, "web", "w3b", true, false, true}));
    // Here "router" gives -1 and "DHCP" gives 1. LAN1 is the true at index 2 and WIFI2 the one at
    // index 7; columns left unset read as false, and the last element says that a row was found.
    EXPECT_EQ(Resultado("PegaConfigsEspecificasONU", {chaveTecnico.c_str(), 7, "HG'X"}),
              (json::array{-1, 1, true, false, false, false, false, true, false, false, true}));
    EXPECT_EQ(Resultado("PegaConfigsEspecificasONU", {chaveTecnico.c_str(), 7, "outro"})[10], false);
    // Columns that were never filled come back as empty strings, not as null. The first address is
    // at index 0 and the last one at index 5.
    EXPECT_EQ(Resultado("PegaConfigsEspecificasDhcpOLT", {chaveTecnico.c_str(), 7}),
              (json::array{"127.168.1.1", "", "", "", "", "127.168.1.99", true}));
    // The row for slot 1, port 2 wins over the OLT's general VLAN: 333, not 100.
    EXPECT_EQ(Resultado("PegaVlanPadrao", {chaveTecnico.c_str(), 7, 1, 2})[0], 333);
    // Port 3 has no row of its own, so the general VLAN 100 applies.
    EXPECT_EQ(Resultado("PegaVlanPadrao", {chaveTecnico.c_str(), 7, 1, 3})[0], 100);
    // Removes the general settings only. Port 3 then has nothing left to fall back on and gets 0.
    Sql("delete from olts_configs");
    EXPECT_EQ(Resultado("PegaVlanPadrao", {chaveTecnico.c_str(), 7, 1, 3})[0], 0);
    EXPECT_EQ(Resultado("PegaConfigsEspecificasOLT", {chaveTecnico.c_str(), 7}).back(), false);
    EXPECT_EQ(Chamar("PegaVlanPadrao", {chaveTecnico.c_str(), 8, 1, 2}).first, 403);
    // For an administrator an unknown grant is no refusal; it answers 0, the same as an OLT
    // without a VLAN.
    EXPECT_EQ(Resultado("PegaVlanPadrao", {admin.c_str(), 999, 1, 2})[0], 0);
}

// A stop under load: a call that ends within the stop's wait gets its own answer, one that would
// outlast it gets 503 at once, an idle kept-alive connection is closed; nobody is left waiting.
class ParadaComChamadas : public Dispositivos {
protected:
    // Two seconds lies between the two calls of the test: three queries of 300 ms take about 0.9 s
    // and fit, three of 2500 ms take about 7.5 s and do not.
    std::string ParametrosExtras() const override { return "tempo_parada_s=2\n"; }
};

TEST_F(ParadaComChamadas, CallsInFlightAreAnsweredBeforeTheListenerGoes) {
    // A second simulator, because the delay belongs to the simulator and the two routers must
    // differ in it.
    SimuladorRouterOS lento;
    lento.atrasoMs = 2500;  // three queries: about 7.5 s, past the stop's wait
    Sql("insert into mikrotiks (ID, NOME, HOST, PORTA_API, LOGIN, SENHA) values (4, 'RB-Lento', '127.0.0.1', :p, 'admin', :s)",
        {int(lento.Porta()), CifrarSenha("s3nha")});
    ros.atrasoMs = 300;  // three queries: about a second, within it

    // Kept open after one complete exchange, so it is idle, not unused, when the stop begins.
    teste::ConexaoHttp ociosa(porta);
    ASSERT_EQ(ociosa.Pedir("POST", "/datasnap/rest/TMetodosFH/TesteSimples", "[]").status, 200);
    // Each call opens its own connection, so the two requests run side by side and neither waits
    // for the other.
    auto chamar = [&](int roteador) {
        teste::ConexaoHttp c(porta, 30);
        return c.Pedir("POST", "/datasnap/rest/TMetodosFH/MikrotikConectadosListar",
                       json::serialize(json::array{admin.c_str(), roteador, true, false}));
    };
    // Each thread writes one of these, and the main thread reads them only after the joins, so no
    // lock is needed. They are declared before the threads so that they outlive them.
    teste::RespostaHttp dentro, alem;
    std::thread a([&] { dentro = chamar(3); }), b([&] { alem = chamar(4); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // both are in flight
    // Parar runs while both threads are still waiting for their answers: the quick call has some
    // 600 ms left, the slow one about seven seconds. A result of 0 means that the process ended
    // normally.
    EXPECT_EQ(processo->Parar(SIGTERM), 0);
    a.join();
    b.join();

    EXPECT_EQ(dentro.status, 200) << dentro.corpo;
    // The finished call is told that its connection will not be kept, since the server is going
    // away.
    EXPECT_EQ(dentro.Cabecalho("connection"), "close");
    // The column name proves that this is the real listing and not an error sent with status 200.
    EXPECT_NE(dentro.corpo.find("\"NomeMikrotik\""), std::string::npos) << dentro.corpo;
    EXPECT_EQ(alem.status, 503) << alem.corpo;
    EXPECT_NE(alem.corpo.find("Servidor parando"), std::string::npos);
    // The idle client has no answer to wait for; all it should see is its connection being closed.
    EXPECT_TRUE(ociosa.Encerrada());
}

}  // namespace
}  // namespace orvalis

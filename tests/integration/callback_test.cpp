// Callback channels end to end: the server program in this process, listeners on real
// WebSockets, the RouterOS simulator behind the router channels.
#include "sim/cli_sim.hpp"
#include "sim/routeros_sim.hpp"
#include "sim/tl1_sim.hpp"
#include "support/ouvinte_ws.hpp"
#include "support/servidor_vivo.hpp"

#include <atomic>
#include <cctype>
#include <chrono>
#include <thread>

namespace orvalis {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;
using sim::SimuladorRouterOS;
using teste::DeHex;
using teste::OuvinteWs;

class Callbacks : public teste::ServidorVivo {
protected:
    SimuladorRouterOS ros;
    int tecnico = 0, outro = 0;
    std::string chaveTecnico, chaveOutro;

    int espera = 60, maxCanais = 64;  // [callback] of the fixture's server
    std::string callbackExtras;       // more lines of its [callback] section

    void SetUp() override {
        parametrosExtras = "[callback]\nespera_resposta_s=" + std::to_string(espera) + "\nmax_canais=" + std::to_string(maxCanais) + "\n" +
                           callbackExtras;
        teste::ServidorVivo::SetUp();
        tecnico = NovoUsuario("tec", "t", false);
        outro = NovoUsuario("outro", "o", false);
        chaveTecnico = Entrar("tec", "t");
        chaveOutro = Entrar("outro", "o");
        Sql("insert into mikrotiks (ID, NOME, HOST, PORTA_API, LOGIN, SENHA) values (3, 'RB-Centro', '127.0.0.1', :p, 'admin', :s)",
            {int(ros.Porta()), CifrarSenha("s3nha")});
        Sql("insert into usuarios_mikrotiks (ID_USUARIO, ID_MIKROTIK) values (:u, 3)", {tecnico});
    }

    std::string Alvo(const std::string& cliente, const std::string& chave) {
        return "/datasnap/callback?client=" + cliente + "&channel=callback" + (chave.empty() ? "" : "&key=" + chave);
    }
    json::array Ping(const std::string& chave, const std::string& cliente, const std::string& sessao, int count) {
        return Resultado("CallBackMKPing", {chave.c_str(), 3, "192.0.2.7", count, 56, 0, 0, 0, cliente.c_str(), sessao.c_str()});
    }
    // Every message of the listener for one module, after the channel's closing "fim".
    std::vector<OuvinteWs::Frame> AteFim(OuvinteWs& o, const std::string& modulo, std::chrono::seconds limite = 20s) {
        EXPECT_TRUE(o.EsperarObjeto(modulo, "fim", limite)) << modulo;
        return o.Mensagens(modulo);
    }
    static std::vector<std::string> Objetos(const std::vector<OuvinteWs::Frame>& ms) {
        std::vector<std::string> r;
        for (auto& m : ms) r.emplace_back(m.at("objeto").as_string());
        return r;
    }
    // Waits (at most ten seconds) until the listener's socket is closed.
    static bool Fecha(OuvinteWs& o) {
        for (int i = 0; i < 200 && !o.Fechada(); ++i) std::this_thread::sleep_for(50ms);
        return o.Fechada();
    }
    bool RoteadorCancelado() {
        for (auto& s : ros.Recebidas())
            if (s[0] == "/cancel") return true;
        return false;
    }
    json::array Trafego(const std::string& chave, const std::string& cliente) {
        return Resultado("CallBackTrafegoPPPoE", {chave.c_str(), 3, "joao", cliente.c_str(), "s"});
    }
};

TEST_F(Callbacks, ListenersNeedAValidKeyAndReceiveTheKeepAlive) {
    struct Caso {
        std::string alvo;
        std::map<std::string, std::string> cabecalhos;
        int status;
    } casos[] = {
        {Alvo("c1", ""), {}, 401},                                           // no key
        {Alvo("c1", "00000000-0000-0000-0000-000000000000"), {}, 401},       // unknown key
        {Alvo("c1", "x%27%3B--"), {}, 401},                                  // not a key at all
        {Alvo("", admin), {}, 400},                                          // no client id
        {Alvo("c1", admin), {}, 101},                                        // key in the query
        {Alvo("c1", ""), {{"Authorization", "Bearer " + chaveTecnico}}, 101}, // key in the header
    };
    for (auto& c : casos) {
        OuvinteWs o(porta, c.alvo, c.cabecalhos);
        EXPECT_EQ(o.status, c.status) << c.alvo;
    }
    OuvinteWs o(porta, Alvo("tela", chaveTecnico));
    ASSERT_EQ(o.status, 101);
    auto keep = o.EsperarObjeto("KeepAlive", "keep", 8s);
    ASSERT_TRUE(keep);
    // exactly the five members, in their order
    std::vector<std::string> membros;
    for (auto& [k, v] : *keep) membros.emplace_back(k);
    EXPECT_EQ(membros, (std::vector<std::string>{"modulo", "sessao", "objeto", "resultado", "valor"}));
    EXPECT_EQ(json::value(*keep), json::parse(R"({"modulo":"KeepAlive","sessao":"","objeto":"keep","resultado":"True","valor":""})"));
    EXPECT_EQ(o.Frames().front().at("canal"), "callback");
    EXPECT_FALSE(o.Frames().front().contains("seq"));
}

// Every way a key's access ends closes the listeners opened with it: through this server (checked
// at once) or straight in the database, as another instance of the service would (seen at the next
// periodic check). Another user's listener stays open throughout.
TEST_F(Callbacks, EveryRevocationClosesTheListenersOfItsKey) {
    struct Caso {
        const char* nome;
        bool administrador, chaveApi;
        std::function<void(int usuario, const std::string& login, int concessao)> revogar;
    };
    auto chamar = [&](const char* metodo, const json::array& p) { EXPECT_EQ(Chamar(metodo, p).first, 200) << metodo; };
    const Caso casos[] = {
        {"nova senha", false, false,
         [&](int u, const std::string& l, int) { chamar("UsuariosEditar", {admin.c_str(), u, "U", l.c_str(), "outra", false}); }},
        {"administrador removido", true, false,
         [&](int u, const std::string& l, int) { chamar("UsuariosEditar", {admin.c_str(), u, "U", l.c_str(), "", false}); }},
        {"usuário excluído", false, false, [&](int u, const std::string&, int) { chamar("UsuariosExcluir", {admin.c_str(), u}); }},
        {"concessão da chave removida", false, true, [&](int, const std::string&, int g) { chamar("UsuariosOltExcluir", {admin.c_str(), g}); }},
        {"chave de API apagada", false, true,
         [&](int, const std::string&, int g) { chamar("UsuariosOltsConfigurarApiKey", {admin.c_str(), g, ""}); }},
        {"sessões apagadas por outra instância", false, false,
         [&](int u, const std::string&, int) { Sql("delete from usuarios_sessoes where USUARIO_ID = :u", {u}); }},
        {"concessão apagada por outra instância", false, true,
         [&](int, const std::string&, int g) { Sql("delete from usuarios_olts where ID = :g", {g}); }},
    };
    OuvinteWs controle(porta, Alvo("c", chaveOutro));
    ASSERT_EQ(controle.status, 101);
    int n = 0;
    for (const Caso& c : casos) {
        ++n;
        const std::string login = "revogado" + std::to_string(n);
        const int u = NovoUsuario(login, "s", c.administrador), concessao = 100 + n;
        std::string chave = Entrar(login, "s");
        if (c.chaveApi) {
            chave = std::string(31, 'k') + char('a' + n);
            Sql("insert into usuarios_olts (ID, ID_USUARIO, ID_OLT, API_KEY) values (:g, :u, 1, :k)", {concessao, u, chave});
        }
        OuvinteWs o(porta, Alvo("x", chave));
        ASSERT_EQ(o.status, 101) << c.nome;
        c.revogar(u, login, concessao);
        EXPECT_TRUE(Fecha(o)) << c.nome;
    }
    EXPECT_FALSE(controle.Fechada());
}

TEST_F(Callbacks, NoAlarmTotalsWithoutAReachableManagementServer) {
    // a management database nobody answers on
    unsigned short fechada = teste::PortaLivreTeste();
    Sql("insert into servidores_anm2k (ID, NOME, TIPO_SERVIDOR, UNM_HOST, UNM_PORTA, UNM_LOGIN, UNM_SENHA) values (1, 'UNM', 'UNM', "
        "'127.0.0.1', :p, 'u', :s)",
        {int(fechada), CifrarSenha("x")});
    OuvinteWs o(porta, Alvo("c", admin));
    ASSERT_EQ(o.status, 101);
    // two keep-alives: a whole alarm cycle has run in between
    ASSERT_TRUE(o.EsperarContagem("KeepAlive", 2, 15s));
    EXPECT_TRUE(o.Mensagens("AlarmesTotais").empty());
    EXPECT_NE(Log().find("Erro callback alarmes 001: "), std::string::npos) << Log();
}

TEST_F(Callbacks, APingStreamsOneMessagePerReplyThenDoneAndFim) {
    OuvinteWs o(porta, Alvo("tela-ping", chaveTecnico));
    ASSERT_EQ(o.status, 101);
    EXPECT_EQ(Ping(chaveTecnico, "tela-ping", "tela1", 3), (json::array{"", true}));
    auto ms = AteFim(o, "pingMK");
    ASSERT_EQ(Objetos(ms), (std::vector<std::string>{"ping", "ping", "ping", "done", "fim"}));
    for (auto& m : ms) EXPECT_EQ(m.at("sessao"), "tela1");
    for (auto& f : o.Frames())
        if (f.at("mensagem").at("modulo") == "pingMK") EXPECT_EQ(f.at("canal"), "tela-ping");
    // each data message: a one-row table, decoded from the system code page's hex
    std::vector<json::value> linhas;
    for (size_t i = 0; i < 3; ++i) {
        auto tabela = json::parse(DeHex(ms[i].at("valor").as_string()));
        ASSERT_EQ(tabela.as_array().size(), 1u);
        linhas.push_back(tabela.as_array()[0]);
    }
    EXPECT_EQ(linhas[0], json::parse(R"({"seq":1,"host":"192.0.2.7","min":"1ms150us","avg":"1ms","max":"1ms150us","PKT_enviados":1,
        "PKT_recebidos":1,"PKT_perdidos":0,"PKT_tamanho":56,"TTL":64,"Tempo":"1150ms","Status":""})"));
    // a lost probe: no time and no TTL, its status
    EXPECT_EQ(linhas[2].at("Tempo"), "ms");
    EXPECT_EQ(linhas[2].at("TTL"), 0);
    EXPECT_EQ(linhas[2].at("Status"), "timeout");
    EXPECT_EQ(linhas[2].at("PKT_recebidos"), 2);
    EXPECT_EQ(ms[3].at("resultado"), "True");
    EXPECT_EQ(ms[4].at("resultado"), "True");
}

TEST_F(Callbacks, TracerouteAndTrafficRows) {
    OuvinteWs o(porta, Alvo("t", chaveTecnico));
    ASSERT_EQ(o.status, 101);
    EXPECT_EQ(Resultado("CallBackMKTraceroute", {chaveTecnico.c_str(), 3, "192.0.2.9", 1, false, "t", "rota"}), (json::array{"", true}));
    auto ms = AteFim(o, "TracerouteMK");
    ASSERT_EQ(Objetos(ms), (std::vector<std::string>{"trace", "trace", "done", "fim"}));
    EXPECT_EQ(json::parse(DeHex(ms[0].at("valor").as_string())),
              json::parse(R"([{"Host":"127.0.0.1","Status":"","Section":"0","Hop":"","Loss":"0","Sent":"1","Avg":"1.5ms",
                  "Best":"1.1ms","Worst":"2.9","Last":"1.4ms"}])"));
    // a word the reply lacks leaves only its column empty
    EXPECT_EQ(json::parse(DeHex(ms[1].at("valor").as_string())).at(0).at("Last"), "");

    // traffic runs until the client asks to stop
    std::atomic<int> vistos{0};
    OuvinteWs t(porta, Alvo("traf", chaveTecnico), {}, [&](const OuvinteWs::Frame&) {
        return json::value(++vistos >= 3 ? "cancelar" : "ok");
    });
    EXPECT_EQ(Resultado("CallBackTrafegoPPPoE", {chaveTecnico.c_str(), 3, "joao", "traf", "s"}), (json::array{"", true}));
    auto tr = AteFim(t, "TrafPPPoE");
    ASSERT_EQ(Objetos(tr), (std::vector<std::string>{"traf", "traf", "traf", "cancelado", "fim"}));
    EXPECT_EQ(DeHex(tr[0].at("valor").as_string()), "2000|1000");
}

TEST_F(Callbacks, CancellingAPingStopsTheRouterCommand) {
    OuvinteWs o(porta, Alvo("c", chaveTecnico), {}, [](const OuvinteWs::Frame&) { return json::value("cancelar"); });
    ASSERT_EQ(o.status, 101);
    EXPECT_EQ(Ping(chaveTecnico, "c", "s", 0), (json::array{"", true}));
    auto ms = AteFim(o, "pingMK");
    ASSERT_EQ(Objetos(ms), (std::vector<std::string>{"ping", "cancelado", "fim"}));
    EXPECT_EQ(ms[1].at("resultado"), "False");
    EXPECT_EQ(ms[1].at("valor"), "");
    bool cancel = false;
    for (auto& s : ros.Recebidas()) cancel |= s[0] == "/cancel";
    EXPECT_TRUE(cancel);
}

TEST_F(Callbacks, ASilentRouterEndsWithOnlyFim) {
    ros.fluxoMudo = true;
    OuvinteWs o(porta, Alvo("c", chaveTecnico));
    EXPECT_EQ(Ping(chaveTecnico, "c", "s", 4), (json::array{"", true}));
    EXPECT_EQ(Objetos(AteFim(o, "pingMK")), (std::vector<std::string>{"fim"}));
}

TEST_F(Callbacks, ARequestChannelReachesOnlyItsOwnersListener) {
    OuvinteWs dele(porta, Alvo("mesmo", chaveTecnico));
    OuvinteWs alheio(porta, Alvo("mesmo", chaveOutro));
    OuvinteWs outroId(porta, Alvo("outro-id", chaveTecnico));
    ASSERT_EQ(alheio.status, 101);
    EXPECT_EQ(Ping(chaveTecnico, "mesmo", "s", 2), (json::array{"", true}));
    EXPECT_EQ(Objetos(AteFim(dele, "pingMK")), (std::vector<std::string>{"ping", "ping", "done", "fim"}));
    EXPECT_TRUE(alheio.Mensagens("pingMK").empty());
    EXPECT_TRUE(outroId.Mensagens("pingMK").empty());

    // the router methods' rule: a user without the router grant is refused; an administrator passes
    EXPECT_EQ(Chamar("CallBackMKPing", {chaveOutro.c_str(), 3, "h", 1, 0, 0, 0, 0, "mesmo", "s"}).first, 403);
    EXPECT_EQ(Chamar("CallBackMKPing", {"", 3, "h", 1, 0, 0, 0, 0, "mesmo", "s"}).first, 401);
    EXPECT_EQ(Chamar("CallBackStatusDadosONU", {chaveOutro.c_str(), 1, 1, 1, 1, "S", "M", "mesmo", "s"}).first, 403);
    OuvinteWs doAdmin(porta, Alvo("mesmo", admin));
    ASSERT_EQ(doAdmin.status, 101);
    EXPECT_EQ(Ping(admin, "mesmo", "s", 1), (json::array{"", true}));
    // and a channel without a CallBackID does not start
    EXPECT_EQ(Ping(chaveTecnico, "", "s", 1), (json::array{"CallBackID não informado", false}));
}

// A channel starts only when its client's listener is on this instance: behind a proxy that sent
// the call elsewhere than the listener, it would send to no one and poll a device for nothing.
// Neither another user's listener under the same id nor the user's listener under another id
// counts; the router is asked nothing until the listener is there.
TEST_F(Callbacks, AChannelWithoutItsListenerHereDoesNotStart) {
    OuvinteWs alheio(porta, Alvo("aqui", chaveOutro));
    OuvinteWs outroId(porta, Alvo("outro-id", chaveTecnico));
    ASSERT_EQ(alheio.status, 101);
    ASSERT_EQ(outroId.status, 101);
    const json::array semOuvinte{"Nenhum ouvinte de callback aberto neste servidor para este CallBackID: abra o ouvinte antes de "
                                 "iniciar o canal",
                                 false};
    EXPECT_EQ(Ping(chaveTecnico, "ninguem", "s", 1), semOuvinte);
    EXPECT_EQ(Ping(chaveTecnico, "aqui", "s", 1), semOuvinte);
    EXPECT_EQ(Trafego(chaveTecnico, "aqui"), semOuvinte);
    EXPECT_EQ(Resultado("CallBackMKTraceroute", {chaveTecnico.c_str(), 3, "192.0.2.9", 1, false, "aqui", "rota"}), semOuvinte);
    EXPECT_EQ(Resultado("CallBackStatusONU", {admin.c_str(), 999, 1, 2, 2, "S", "aqui", "s"}), semOuvinte);
    EXPECT_EQ(Resultado("CallBackStatusDadosONU", {admin.c_str(), 999, 1, 2, 2, "S", "M", "aqui", "s"}), semOuvinte);

    OuvinteWs dele(porta, Alvo("aqui", chaveTecnico));
    ASSERT_EQ(dele.status, 101);
    EXPECT_EQ(Ping(chaveTecnico, "aqui", "s", 1), (json::array{"", true}));
    EXPECT_EQ(Objetos(AteFim(dele, "pingMK")), (std::vector<std::string>{"ping", "done", "fim"}));
    size_t pings = 0;  // only the channel that started reached the router
    for (auto& frase : ros.Recebidas()) pings += frase[0] == "/ping";
    EXPECT_EQ(pings, 1u);
    EXPECT_TRUE(alheio.Mensagens("pingMK").empty());
    EXPECT_TRUE(outroId.Mensagens("pingMK").empty());
}

TEST_F(Callbacks, TheStopEndsARunningStreamAndTheRouterCommandAndClosesTheListeners) {
    OuvinteWs o(porta, Alvo("p", chaveTecnico), {}, [](const OuvinteWs::Frame&) { return json::value("ok"); });
    ASSERT_EQ(o.status, 101);
    // traffic has no end of its own: only the stop can end it here
    EXPECT_EQ(Resultado("CallBackTrafegoPPPoE", {chaveTecnico.c_str(), 3, "joao", "p", "s"}), (json::array{"", true}));
    ASSERT_TRUE(o.EsperarContagem("TrafPPPoE", 2, 10s));
    servidor->ServiceStop();  // returns only once the channels have ended
    bool cancel = false;
    for (auto& r : ros.Recebidas()) cancel |= r[0] == "/cancel";
    EXPECT_TRUE(cancel);
    for (int i = 0; i < 100 && !o.Fechada(); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(o.Fechada());
    const size_t vistas = o.Mensagens("TrafPPPoE").size();
    std::this_thread::sleep_for(1500ms);  // the router's stream keeps its rhythm: nothing more may come
    EXPECT_EQ(o.Mensagens("TrafPPPoE").size(), vistas);
}

// The same channels with another answer time-out (seconds) and pool size.
template <int Espera, int MaxCanais>
class CallbacksCom : public Callbacks {
protected:
    void SetUp() override {
        espera = Espera;
        maxCanais = MaxCanais;
        Callbacks::SetUp();
    }
};

// A client that never answers holds its channel only for the answer time-out per message, and
// the channels run on a bounded pool: a call that finds it full is refused with a clear Erro.
using CallbacksLimitados = CallbacksCom<1, 1>;

TEST_F(CallbacksLimitados, AClientThatNeverAnswersFreesItsChannelAfterTheTimeOut) {
    OuvinteWs mudo(porta, Alvo("m", chaveTecnico), {}, [](const OuvinteWs::Frame&) { return std::nullopt; });
    ASSERT_EQ(mudo.status, 101);
    EXPECT_EQ(Ping(chaveTecnico, "m", "s", 1), (json::array{"", true}));
    auto cheio = Ping(chaveTecnico, "m", "s", 1);
    ASSERT_EQ(cheio.size(), 2u);
    EXPECT_EQ(cheio[1], false);
    EXPECT_NE(std::string(cheio[0].as_string()).find("canais de callback"), std::string::npos) << cheio;
    // ping, done and fim each wait one second unanswered; then the channel is free again
    ASSERT_TRUE(mudo.EsperarObjeto("pingMK", "fim", 20s));
    bool livre = false;
    for (int i = 0; i < 100 && !livre; ++i) {
        livre = Ping(chaveTecnico, "m", "s", 1) == json::array{"", true};
        if (!livre) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(livre);
}

// With a long answer time-out, only a closed socket counted as a failed delivery at once lets a
// channel whose listener went away end soon.
using CallbacksSemResposta = CallbacksCom<600, 1>;

TEST_F(CallbacksSemResposta, AClosedSocketIsAFailedDeliveryAtOnce) {
    auto o = std::make_unique<OuvinteWs>(porta, Alvo("f", chaveTecnico), std::map<std::string, std::string>{},
                                         [](const OuvinteWs::Frame&) { return std::nullopt; });
    ASSERT_EQ(o->status, 101);
    // a stream without an end of its own: only the failed deliveries can end it
    EXPECT_EQ(Resultado("CallBackTrafegoPPPoE", {chaveTecnico.c_str(), 3, "joao", "f", "s"}), (json::array{"", true}));
    ASSERT_TRUE(o->EsperarObjeto("TrafPPPoE", "traf", 10s));
    EXPECT_EQ(Ping(chaveTecnico, "f", "s", 1)[1], false);  // the one channel is busy waiting
    // another listener of the user, for the channel that shows the first one's place is free
    OuvinteWs outro(porta, Alvo("g", chaveTecnico));
    ASSERT_EQ(outro.status, 101);
    o->Fechar();
    bool livre = false;
    for (int i = 0; i < 300 && !livre; ++i) {
        livre = Ping(chaveTecnico, "g", "s", 1) == json::array{"", true};
        if (!livre) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(livre);
    bool cancel = false;  // and the router was told to stop
    for (auto& s : ros.Recebidas()) cancel |= s[0] == "/cancel";
    EXPECT_TRUE(cancel);
}

// The full ONU report against the OLT's command line and the management system's TL1.
class RelatorioOnu : public Callbacks {
protected:
    sim::SimuladorCLI olt;
    sim::SimuladorTL1 tl1;
    void SetUp() override {
        Callbacks::SetUp();
        Sql("insert into servidores_anm2k (ID, NOME, TIPO_SERVIDOR, HOST, TL1_PORTA, TL1_LOGIN, TL1_SENHA) values (1, 'NMS', 'ANM', "
            "'127.0.0.1', :p, 'tl1', :s)",
            {int(tl1.Porta()), CifrarSenha("pw")});
        Sql("insert into olts (ID, NOME, ID_SERVIDOR, ANM2K_OLT_IP2, TELNET_PORTA, TELNET_LOGIN, TELNET_SENHA, TELNET_SENHA_EN) values "
            "(5, 'OLT-5', 1, '127.0.0.1', :p, 'admin', :s, :e)",
            {int(olt.Porta()), CifrarSenha("adminpw"), CifrarSenha("enablepw")});
        Sql("insert into usuarios_olts (ID, ID_USUARIO, ID_OLT) values (7, :u, 5)", {tecnico});
    }
};

TEST_F(RelatorioOnu, AnOfflineOnuStopsAfterOnuLigadaAndCloses) {
    OuvinteWs o(porta, Alvo("rel", chaveTecnico));
    ASSERT_EQ(o.status, 101);
    // ONU 2 of slot 1, PON 2 is offline on the simulated OLT
    EXPECT_EQ(Resultado("CallBackStatusDadosONU", {chaveTecnico.c_str(), 7, 1, 2, 2, "FHTT00000002", "AN5506-04-F1", "rel", "tela1"}),
              (json::array{"", true}));
    auto ms = AteFim(o, "OnuDados", 60s);
    ASSERT_GE(ms.size(), 3u);
    for (auto& m : ms) EXPECT_EQ(m.at("sessao"), "tela1");
    auto objetos = Objetos(ms);
    std::vector<std::string> fim(objetos.end() - 3, objetos.end());
    EXPECT_EQ(fim, (std::vector<std::string>{"OnuLigada", "pgsFim", "fim"})) << json::serialize(json::value_from(objetos));
    EXPECT_EQ(DeHex(ms[ms.size() - 3].at("valor").as_string()), "False");
    EXPECT_EQ(DeHex(ms.back().at("valor").as_string()), "Processo conclu\xED" "do!");  // Windows-1252
    EXPECT_EQ(ms.back().at("resultado"), "False");
    EXPECT_EQ(DeHex(ms[0].at("valor").as_string()), "Conectando com o banco de dados...");
    EXPECT_NE(std::find(objetos.begin(), objetos.end(), "LastONOFF"), objetos.end());
    EXPECT_EQ(std::find(objetos.begin(), objetos.end(), "Distancia"), objetos.end());

    // a grant nobody has: the report says so and still closes
    OuvinteWs a(porta, Alvo("rel3", admin));
    EXPECT_EQ(Resultado("CallBackStatusDadosONU", {admin.c_str(), 999, 1, 2, 2, "S", "M", "rel3", "x"}), (json::array{"", true}));
    ASSERT_EQ(a.status, 101);
    auto nenhum = AteFim(a, "OnuDados");
    ASSERT_EQ(Objetos(nenhum), (std::vector<std::string>{"msg", "msg", "pgsFim", "fim"}));
    EXPECT_EQ(DeHex(nenhum[1].at("valor").as_string()), "OLT n\xE3o localizadao");
    EXPECT_EQ(nenhum[1].at("resultado"), "False");
}

TEST_F(RelatorioOnu, TheStateIsPolledUntilTheListenerCancels) {
    // each listener cancels at its second state message
    auto cancelaNoSegundo = [](std::atomic<int>& n) {
        return [&n](const OuvinteWs::Frame& f) {
            const bool estado = f.at("mensagem").at("objeto") == "StatusOnu";
            return json::value(estado && ++n >= 2 ? "cancelar" : "ok");
        };
    };
    std::atomic<int> nLigada{0}, nDesligada{0};
    OuvinteWs ligada(porta, Alvo("on", chaveTecnico), {}, cancelaNoSegundo(nLigada));
    OuvinteWs desligada(porta, Alvo("off", chaveTecnico), {}, cancelaNoSegundo(nDesligada));
    ASSERT_EQ(ligada.status, 101);
    ASSERT_EQ(desligada.status, 101);
    // ONU 1 of slot 1, PON 2 is online on the simulated OLT, ONU 2 offline
    EXPECT_EQ(Resultado("CallBackStatusONU", {chaveTecnico.c_str(), 7, 1, 2, 1, "FHTT00000001", "on", "s"}), (json::array{"", true}));
    EXPECT_EQ(Resultado("CallBackStatusONU", {chaveTecnico.c_str(), 7, 1, 2, 2, "FHTT00000002", "off", "s"}), (json::array{"", true}));
    ASSERT_TRUE(ligada.EsperarContagem("OnuStatus", 4, 30s));  // two rounds of ports and state
    ASSERT_TRUE(desligada.EsperarContagem("OnuStatus", 2, 30s));
    std::this_thread::sleep_for(4s);  // a poll period after the cancel: nothing more comes
    auto on = ligada.Mensagens("OnuStatus");
    auto off = desligada.Mensagens("OnuStatus");
    ASSERT_EQ(Objetos(on), (std::vector<std::string>{"PortasLan", "StatusOnu", "PortasLan", "StatusOnu"}));
    ASSERT_EQ(Objetos(off), (std::vector<std::string>{"StatusOnu", "StatusOnu"}));
    EXPECT_EQ(DeHex(on[1].at("valor").as_string()), "True");
    EXPECT_EQ(DeHex(off[0].at("valor").as_string()), "False");
    EXPECT_FALSE(json::parse(DeHex(on[0].at("valor").as_string())).as_array().empty());
}

// The access model holds while channels live, not only when they open. An administrator's state
// channel on the same OLT keeps polling throughout: the clock that shows the user's polling stopped
// (it runs two more rounds, and the user's ONU is asked nothing more).
class AcessoDuranteOCanal : public RelatorioOnu {
protected:
    std::unique_ptr<OuvinteWs> doAdmin;
    void SetUp() override {
        RelatorioOnu::SetUp();
        doAdmin = std::make_unique<OuvinteWs>(porta, Alvo("adm", admin));
        ASSERT_EQ(doAdmin->status, 101);
        EXPECT_EQ(Resultado("CallBackStatusONU", {admin.c_str(), 7, 1, 2, 2, "FHTT00000002", "adm", "s"}), (json::array{"", true}));
    }
    // The state polls the OLT has seen for ONU 1 of slot 1, PON 2 (the technician's).
    size_t ConsultasDaOnu1() {
        size_t n = 0;
        for (std::string l : olt.Linhas()) {
            while (!l.empty() && std::isspace((unsigned char)l.back())) l.pop_back();
            n += l.rfind("show onu_state slot 1 ", 0) != std::string::npos && l.size() > 10 && l.substr(l.size() - 10) == " onulist 1";
        }
        return n;
    }
    // Waits for `rodadas` more state messages of the administrator's channel.
    bool RodadasDoAdmin(size_t rodadas) { return doAdmin->EsperarContagem("OnuStatus", doAdmin->Mensagens("OnuStatus").size() + rodadas, 30s); }
    void ComecarEstadoDoTecnico() {
        EXPECT_EQ(Resultado("CallBackStatusONU", {chaveTecnico.c_str(), 7, 1, 2, 1, "FHTT00000001", "on", "s"}), (json::array{"", true}));
    }
};

TEST_F(AcessoDuranteOCanal, ANewPasswordClosesTheUsersListenerAndStopsHisPolling) {
    OuvinteWs dele(porta, Alvo("on", chaveTecnico));
    ASSERT_EQ(dele.status, 101);
    ComecarEstadoDoTecnico();
    ASSERT_TRUE(dele.EsperarObjeto("OnuStatus", "StatusOnu", 30s));
    ASSERT_GT(ConsultasDaOnu1(), 0u);

    EXPECT_EQ(Resultado("UsuariosEditar", {admin.c_str(), tecnico, "Tecnico", "tec", "nova-senha", false}), (json::array{"", true}));
    EXPECT_TRUE(Fecha(dele));
    ASSERT_TRUE(RodadasDoAdmin(1));  // a poll that was on its way has ended
    const size_t consultas = ConsultasDaOnu1();
    ASSERT_TRUE(RodadasDoAdmin(2));
    EXPECT_EQ(ConsultasDaOnu1(), consultas);
    EXPECT_NE(Log().find("Callback: acesso encerrado, 1 ouvinte(s) fechado(s) e 1 canal(is) cancelado(s)"), std::string::npos) << Log();

    // the old key opens nothing more; the new login listens again
    EXPECT_EQ(OuvinteWs(porta, Alvo("on", chaveTecnico)).status, 401);
    OuvinteWs denovo(porta, Alvo("on", Entrar("tec", "nova-senha")));
    EXPECT_EQ(denovo.status, 101);
}

// Removing a grant cancels the channels that run on it and nothing else: the user's listeners stay
// open. The OLT grant goes through this server; the router grant is removed straight in the
// database, as another instance of the service would, and is seen at the next periodic check.
TEST_F(AcessoDuranteOCanal, RemovingAGrantCancelsTheChannelsThatRunOnIt) {
    OuvinteWs dele(porta, Alvo("on", chaveTecnico));
    OuvinteWs traf(porta, Alvo("traf", chaveTecnico));
    ASSERT_EQ(traf.status, 101);
    ComecarEstadoDoTecnico();
    EXPECT_EQ(Trafego(chaveTecnico, "traf"), (json::array{"", true}));
    ASSERT_TRUE(dele.EsperarObjeto("OnuStatus", "StatusOnu", 30s));
    ASSERT_TRUE(traf.EsperarContagem("TrafPPPoE", 2, 10s));

    EXPECT_EQ(Resultado("UsuariosOltExcluir", {admin.c_str(), 7}), (json::array{"", true}));
    Sql("delete from usuarios_mikrotiks where ID_USUARIO = :u", {tecnico});
    for (int i = 0; i < 200 && !RoteadorCancelado(); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(RoteadorCancelado());
    ASSERT_TRUE(RodadasDoAdmin(1));
    const size_t consultas = ConsultasDaOnu1(), trafegos = traf.Mensagens("TrafPPPoE").size();
    ASSERT_TRUE(RodadasDoAdmin(2));  // the administrator's channel on the same grant goes on
    EXPECT_EQ(ConsultasDaOnu1(), consultas);
    EXPECT_EQ(traf.Mensagens("TrafPPPoE").size(), trafegos);
    EXPECT_FALSE(dele.Fechada());
    EXPECT_FALSE(traf.Fechada());
    // and what they ran on is refused now
    EXPECT_EQ(Chamar("CallBackStatusONU", {chaveTecnico.c_str(), 7, 1, 2, 1, "S", "on", "s"}).first, 403);
    EXPECT_EQ(Chamar("CallBackTrafegoPPPoE", {chaveTecnico.c_str(), 3, "joao", "traf", "s"}).first, 403);
}

// One user's listeners and channels are capped, and his channels' router sessions count against
// his cap on device calls; another user is served all along. Two settings, each cap reached first
// in one of them.
template <int CanaisPorUsuario, int DispositivosPorUsuario>
class CallbacksPorUsuario : public Callbacks {
protected:
    std::string ParametrosExtras() const override { return "max_dispositivo_por_usuario=" + std::to_string(DispositivosPorUsuario) + "\n"; }
    void SetUp() override {
        callbackExtras = "max_ouvintes_por_usuario=2\nmax_canais_por_usuario=" + std::to_string(CanaisPorUsuario) + "\n";
        Callbacks::SetUp();
        Sql("insert into usuarios_mikrotiks (ID_USUARIO, ID_MIKROTIK) values (:u, 3)", {outro});
    }
    int ChamadaDeDispositivo(const std::string& chave) {
        return Chamar("MikrotikTeste", {3}, {{"Authorization", "Bearer " + chave}}).first;
    }
    // Two endless streams of the technician fill a cap; the third is refused with `recusa`.
    void LimiteDeCanais(const std::string& recusa) {
        std::atomic<bool> parar{false};
        OuvinteWs dele(porta, Alvo("t", chaveTecnico), {}, [&](const OuvinteWs::Frame&) { return json::value(parar ? "cancelar" : "ok"); });
        OuvinteWs deOutro(porta, Alvo("o", chaveOutro));
        ASSERT_EQ(dele.status, 101);
        ASSERT_EQ(deOutro.status, 101);
        EXPECT_EQ(Trafego(chaveTecnico, "t"), (json::array{"", true}));
        EXPECT_EQ(Trafego(chaveTecnico, "t"), (json::array{"", true}));
        auto cheio = Trafego(chaveTecnico, "t");
        ASSERT_EQ(cheio.size(), 2u);
        EXPECT_EQ(cheio[1], false);
        EXPECT_NE(std::string(cheio[0].as_string()).find(recusa), std::string::npos) << cheio;
        EXPECT_EQ(ChamadaDeDispositivo(chaveTecnico), 429);  // his device calls are held by the channels
        EXPECT_EQ(Trafego(chaveOutro, "o"), (json::array{"", true}));
        EXPECT_EQ(ChamadaDeDispositivo(chaveOutro), 200);
        ASSERT_TRUE(deOutro.EsperarObjeto("TrafPPPoE", "traf", 10s));
        // his channels end: his places are free again
        parar = true;
        auto fins = [&] {
            size_t n = 0;
            for (auto& m : dele.Mensagens("TrafPPPoE")) n += m.at("objeto") == "fim";
            return n;
        };
        for (int i = 0; i < 200 && fins() < 2; ++i) std::this_thread::sleep_for(50ms);
        ASSERT_EQ(fins(), 2u);
        bool livre = false;
        for (int i = 0; i < 100 && !livre; ++i) {
            livre = ChamadaDeDispositivo(chaveTecnico) == 200;
            if (!livre) std::this_thread::sleep_for(100ms);
        }
        EXPECT_TRUE(livre);
        EXPECT_EQ(Trafego(chaveTecnico, "t"), (json::array{"", true}));
    }
};
using CanaisPorUsuarioPrimeiro = CallbacksPorUsuario<2, 2>;
using DispositivosPorUsuarioPrimeiro = CallbacksPorUsuario<4, 2>;

TEST_F(CanaisPorUsuarioPrimeiro, TheListenerCapCountsAllTheUsersKeysAndFreesAClosedPlace) {
    auto um = std::make_unique<OuvinteWs>(porta, Alvo("a", chaveTecnico));
    OuvinteWs dois(porta, Alvo("b", Entrar("tec", "t")));  // another session of the same user
    ASSERT_EQ(um->status, 101);
    ASSERT_EQ(dois.status, 101);
    EXPECT_EQ(OuvinteWs(porta, Alvo("c", chaveTecnico)).status, 429);
    OuvinteWs deOutro(porta, Alvo("c", chaveOutro));
    EXPECT_EQ(deOutro.status, 101);
    um.reset();
    int status = 0;
    for (int i = 0; i < 100 && status != 101; ++i) {
        status = OuvinteWs(porta, Alvo("c", chaveTecnico)).status;
        if (status != 101) std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(status, 101);
}

TEST_F(CanaisPorUsuarioPrimeiro, TheChannelCapRefusesTheNextChannel) { LimiteDeCanais("canais de callback simultâneos por usuário"); }

TEST_F(DispositivosPorUsuarioPrimeiro, TheDeviceCapRefusesTheNextChannel) { LimiteDeCanais("Chamadas a equipamentos em excesso"); }

}  // namespace
}  // namespace orvalis

// Several server instances on one system database answer alike: two `servidor` processes, each
// from its own installation root (its own settings, port and logs), share the database file and
// Firebird's lock folder. Then nginx, with the shipped configuration, in front of them.
#include "sim/routeros_sim.hpp"
#include "support/cliente_http.hpp"
#include "support/ouvinte_ws.hpp"
#include "support/processo.hpp"
#include "support/raiz_temporaria.hpp"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <thread>

namespace orvalis {
namespace {

namespace json = boost::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using teste::OuvinteWs;
using teste::Processo;
using teste::RaizTemporaria;

// Waits (at most ten seconds) until `condicao` holds.
bool Ate(const std::function<bool()>& condicao) {
    for (int i = 0; i < 200; ++i) {
        if (condicao()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return condicao();
}

class Instancias : public ::testing::Test {
protected:
    RaizTemporaria& raiz = RaizTemporaria::Compartilhada();
    RaizTemporaria segunda;  // the second instance's root
    std::array<unsigned short, 2> portas{};
    std::array<std::unique_ptr<Processo>, 2> servidores;
    std::unique_ptr<PoolBanco> banco;
    std::string admin;

    // More lines of both instances' [servidor] section.
    virtual std::string ExtrasServidor() const { return {}; }

    void SetUp() override {
        portas[0] = teste::PortaLivreTeste();
        do portas[1] = teste::PortaLivreTeste();
        while (portas[1] == portas[0]);
        raiz.CriarBanco(EsquemaAtual());
        std::filesystem::remove(raiz.Raiz() / "logs/servidor.log");
        // One database, one lock folder: the second root's lock folder is the first one's, as
        // every program on one embedded database must share it.
        fs::create_directories(raiz.Raiz() / "db/fblock");
        fs::create_directory_symlink(raiz.Raiz() / "db/fblock", segunda.Raiz() / "db/fblock");
        const RaizTemporaria* raizes[] = {&raiz, &segunda};
        for (int i = 0; i < 2; ++i) {
            std::ofstream(raizes[i]->Raiz() / "configs/parametros.ini", std::ios::trunc)
                << "[servidor]\nporta=" << portas[i] << "\nendereco=127.0.0.1\ncache_chaves_ms=1000\n" << ExtrasServidor()
                << "[banco]\ncaminho=" << raiz.Banco() << "\n";
            servidores[i] = std::make_unique<Processo>(raizes[i]->Instalar(ORVALIS_SERVIDOR_BIN).string());
            ASSERT_TRUE(teste::EsperarPorta(portas[i])) << i << ": " << raizes[i]->LerArquivo("logs/servidor.log");
        }
        banco = std::make_unique<PoolBanco>("firebird", RaizTemporaria::Conexao(raiz.Banco()), 2);
        teste::NovoUsuario(*banco, "admin", "admin-senha", true);
        admin = Entrar(0, "admin", "admin-senha");
        ASSERT_FALSE(admin.empty());
    }
    void TearDown() override {
        for (auto& s : servidores)
            if (s) s->Parar();
        banco.reset();
    }

    std::pair<int, json::value> Chamar(unsigned short porta, const std::string& metodo, const json::array& params,
                                       const std::map<std::string, std::string>& cab = {}) {
        teste::RespostaHttp r = teste::ConexaoHttp(porta).Pedir("POST", "/datasnap/rest/TMetodosFH/" + metodo, json::serialize(params), cab);
        json::error_code ec;
        return {r.status, json::parse(r.corpo, ec)};
    }
    // The call on instance i (0 or 1).
    std::pair<int, json::value> Em(int i, const std::string& metodo, const json::array& params,
                                   const std::map<std::string, std::string>& cab = {}) {
        return Chamar(portas[i], metodo, params, cab);
    }
    json::array Resultado(unsigned short porta, const std::string& metodo, const json::array& params) {
        auto [status, corpo] = Chamar(porta, metodo, params);
        EXPECT_EQ(status, 200) << metodo << ": " << json::serialize(corpo);
        return status == 200 ? corpo.at("result").as_array() : json::array{};
    }
    std::string EntrarPor(unsigned short porta, const std::string& login, const std::string& senha) {
        auto r = Resultado(porta, "Login", {login.c_str(), senha.c_str()});
        return r.size() > 1 ? std::string(r[1].as_string()) : std::string();
    }
    std::string Entrar(int i, const std::string& login, const std::string& senha) { return EntrarPor(portas[i], login, senha); }
    int NovoUsuario(const std::string& login, const std::string& senha, bool adm) { return teste::NovoUsuario(*banco, login, senha, adm); }
    void Sql(const std::string& sql, const ParametrosSql& p = {}) {
        auto s = banco->Obter();
        Executar(*s, sql, p);
        s.Commit();
    }
    static std::string Alvo(const std::string& cliente, const std::string& chave) {
        return "/datasnap/callback?client=" + cliente + "&channel=callback&key=" + chave;
    }
};

const std::regex kEspera(R"(Muitas tentativas de login sem sucesso: aguarde ([0-9]+) segundo\(s\) e tente novamente\.)");

// The seconds of a back-off refusal, or -1 for any other answer.
int Segundos(const std::string& erro) {
    std::smatch m;
    return std::regex_match(erro, m, kEspera) ? std::stoi(m[1]) : -1;
}

// Wrong passwords alternated between the instances are counted together: the fifth failure
// holds the login and the address on both (each instance alone has seen two or three), and the
// delay that follows grows on the other instance as it would on one.
TEST_F(Instancias, TheLoginBackOffIsTheSameWhicheverInstanceAnswers) {
    NovoUsuario("oper", "oper-senha", false);
    auto erro = [&](int i, const char* senha) { return std::string(Resultado(portas[i], "Login", {"oper", senha}).at(0).as_string()); };
    for (int i = 0; i < 5; ++i) EXPECT_EQ(erro(i % 2, "chute"), "Usuário ou senha inválido!") << i;
    for (int i = 0; i < 2; ++i) {
        const int s = Segundos(erro(i, "chute"));
        EXPECT_TRUE(s >= 1 && s <= 5) << i << ": " << s;
        // the address as a whole is held: the right password gets the same answer
        EXPECT_GE(Segundos(erro(i, "oper-senha")), 1) << i;
    }
    // once the delay has passed, a wrong guess on the second instance holds for longer on the first
    int s;
    while ((s = Segundos(erro(1, "chute"))) > 0) std::this_thread::sleep_for(250ms);
    EXPECT_EQ(s, -1);  // that guess was looked at, failed and counted
    const int segunda = Segundos(erro(0, "chute"));
    EXPECT_GT(segunda, 5);
    EXPECT_LE(segunda, 10);
}

// Keys live in the database: a key made on one instance works on the other, and what ends it on
// one (a new password, the administrator flag removed, the user deleted) ends it on the other
// within the time a resolved key is trusted, open listeners included. Grants are read at each
// call: one added on one instance is seen by the next call on the other.
TEST_F(Instancias, KeysAndGrantsMadeOnOneInstanceHoldOnTheOther) {
    const int tecnico = NovoUsuario("tec", "t", false);
    const int chefe = NovoUsuario("chefe", "c", true);
    const int ex = NovoUsuario("ex", "e", false);
    // a router nobody listens for: a device call with the grant answers 200 with its Erro
    Sql("insert into mikrotiks (ID, NOME, HOST, PORTA_API, LOGIN, SENHA) values (3, 'RB', '127.0.0.1', :p, 'admin', :s)",
        {int(teste::PortaLivreTeste()), CifrarSenha("s")});
    const std::string chaveTecnico = Entrar(0, "tec", "t"), chaveChefe = Entrar(0, "chefe", "c"), chaveEx = Entrar(0, "ex", "e");
    auto statusEm1 = [&](const std::string& metodo, const json::array& params) { return Em(1, metodo, params).first; };

    EXPECT_EQ(statusEm1("UserIsAdmin", {chaveTecnico.c_str(), tecnico}), 200);
    EXPECT_EQ(statusEm1("UserIsAdmin", {"11111111-2222-3333-4444-555555555555", tecnico}), 401);
    EXPECT_EQ(statusEm1("GeraSenha", {chaveChefe.c_str(), "x"}), 200);
    EXPECT_EQ(statusEm1("UserIsAdmin", {chaveEx.c_str(), ex}), 200);

    auto roteador = [&](const std::string& chave) { return Em(1, "MikrotikTeste", {3}, {{"Authorization", "Bearer " + chave}}).first; };
    EXPECT_EQ(roteador(chaveTecnico), 403);
    EXPECT_EQ(Resultado(portas[0], "UsuariosMikrotikIncluir", {admin.c_str(), tecnico, 3}), (json::array{"", true}));
    EXPECT_EQ(roteador(chaveTecnico), 200);

    OuvinteWs ouvinte(portas[1], Alvo("t", chaveTecnico));
    ASSERT_EQ(ouvinte.status, 101);
    EXPECT_EQ(Resultado(portas[0], "UsuariosEditar", {admin.c_str(), tecnico, "Tecnico", "tec", "nova", false}), (json::array{"", true}));
    EXPECT_TRUE(Ate([&] { return statusEm1("UserIsAdmin", {chaveTecnico.c_str(), tecnico}) == 401; }));
    EXPECT_TRUE(Ate([&] { return ouvinte.Fechada(); }));
    EXPECT_FALSE(Entrar(1, "tec", "nova").empty());

    EXPECT_EQ(Resultado(portas[0], "UsuariosEditar", {admin.c_str(), chefe, "Chefe", "chefe", "", false}), (json::array{"", true}));
    EXPECT_TRUE(Ate([&] { return statusEm1("GeraSenha", {chaveChefe.c_str(), "x"}) == 401; }));
    // logged in again he is no administrator there either
    EXPECT_EQ(statusEm1("GeraSenha", {Entrar(1, "chefe", "c").c_str(), "x"}), 403);

    EXPECT_EQ(Resultado(portas[0], "UsuariosExcluir", {admin.c_str(), ex}), (json::array{"", true}));
    EXPECT_TRUE(Ate([&] { return statusEm1("UserIsAdmin", {chaveEx.c_str(), ex}) == 401; }));
}

// An instance keeps a listing while its tables are unchanged: every change another instance
// or another program commits shows on the very next call, not after a while.
TEST_F(Instancias, AKeptListingShowsTheOthersChangesOnTheNextCall) {
    const int tecnico = NovoUsuario("tec", "t", false);
    const std::string chaveTecnico = Entrar(1, "tec", "t");
    auto olts = [&](const std::string& chave) {
        std::vector<std::string> r;
        json::array a = Resultado(portas[1], "OltsListar", {chave.c_str()});
        if (a.size() < 2) return r;
        for (const auto& linha : a[1].at("datasets").at(0).at("rows").as_array())
            r.push_back(std::to_string(linha.at(0).to_number<int>()) + ":" + std::string(linha.at(1).as_string()));
        return r;
    };
    using L = std::vector<std::string>;
    Sql("insert into olts (ID, NOME) values (5, 'A')");
    Sql("insert into olts (ID, NOME) values (6, 'B')");
    EXPECT_EQ(olts(admin), (L{"5:A", "6:B"}));
    EXPECT_EQ(olts(admin), (L{"5:A", "6:B"}));
    EXPECT_EQ(olts(chaveTecnico), L{});
    EXPECT_EQ(olts(chaveTecnico), L{});

    Sql("update olts set NOME = 'A2' where ID = 5");
    EXPECT_EQ(olts(admin), (L{"5:A2", "6:B"}));
    EXPECT_EQ(Resultado(portas[0], "OltsExcluir", {admin.c_str(), 6}), (json::array{"", true}));
    EXPECT_EQ(olts(admin), L{"5:A2"});
    // an OLT added and removed again between two calls leaves the listing as it was
    Sql("insert into olts (ID, NOME) values (7, 'C')");
    Sql("delete from olts where ID = 7");
    EXPECT_EQ(olts(admin), L{"5:A2"});
    Sql("update olts set NOME = 'A2' where ID = 5");  // the same value, a new record version
    EXPECT_EQ(olts(admin), L{"5:A2"});

    EXPECT_EQ(Resultado(portas[0], "UsuariosoOltIncluir", {admin.c_str(), tecnico, 5}), (json::array{"", true}));
    EXPECT_EQ(olts(chaveTecnico), L{"5:A2"});
    Sql("delete from usuarios_olts");
    EXPECT_EQ(olts(chaveTecnico), L{});
    EXPECT_EQ(olts(admin), L{"5:A2"});
}

// nginx with the shipped configuration in front of the two instances: a free port on 127.0.0.1,
// its files, temporary folders and log in a folder of its own.
class AtrasDoProxy : public Instancias {
protected:
    sim::SimuladorRouterOS ros;
    fs::path pasta;
    unsigned short portaProxy = 0;
    std::unique_ptr<Processo> nginx;
    int tecnico = 0;

    // the instances trust the proxy's X-Real-IP
    std::string ExtrasServidor() const override { return "proxies_confiaveis=127.0.0.1\n"; }

    void SetUp() override {
        Instancias::SetUp();
        if (HasFatalFailure()) return;
        tecnico = NovoUsuario("tec", "t", false);
        Sql("insert into mikrotiks (ID, NOME, HOST, PORTA_API, LOGIN, SENHA) values (3, 'RB', '127.0.0.1', :p, 'admin', :s)",
            {int(ros.Porta()), CifrarSenha("s3nha")});
        Sql("insert into usuarios_mikrotiks (ID_USUARIO, ID_MIKROTIK) values (:u, 3)", {tecnico});

        std::random_device rd;
        pasta = fs::temp_directory_path() / ("orvalis-nginx-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(pasta / "tmp");
        portaProxy = teste::PortaLivreTeste();
        std::ifstream f(ORVALIS_FONTE "/packaging/nginx-orvalis.conf");
        std::string site((std::istreambuf_iterator<char>(f)), {});
        // the example ports of the shipped file become the instances' and the proxy's
        for (auto [de, para] : {std::pair<std::string, std::string>{"server 127.0.0.1:8211 ", "server 127.0.0.1:" + std::to_string(portas[0]) + " "},
                                {"server 127.0.0.1:8212 ", "server 127.0.0.1:" + std::to_string(portas[1]) + " "},
                                {"listen 211;", "listen 127.0.0.1:" + std::to_string(portaProxy) + ";"}}) {
            size_t p = site.find(de);
            ASSERT_NE(p, std::string::npos) << de;
            site.replace(p, de.size(), para);
        }
        std::ofstream(pasta / "orvalis.conf") << site;
        const std::string t = (pasta / "tmp").string();
        std::ofstream(pasta / "nginx.conf") << "error_log " << (pasta / "error.log").string() << " warn;\n"
                                            << "events { worker_connections 512; }\n"
                                            << "http {\n  access_log off;\n"
                                            << "  client_body_temp_path " << t << "/corpo;\n  proxy_temp_path " << t << "/proxy;\n"
                                            << "  fastcgi_temp_path " << t << "/fcgi;\n  uwsgi_temp_path " << t << "/uwsgi;\n"
                                            << "  scgi_temp_path " << t << "/scgi;\n"
                                            << "  include " << (pasta / "orvalis.conf").string() << ";\n}\n";
        // one process, in the foreground: it stays this test's child and never changes user
        nginx = std::make_unique<Processo>("/usr/sbin/nginx",
                                           std::vector<std::string>{"-p", pasta.string(), "-e", (pasta / "error.log").string(), "-c",
                                                                    (pasta / "nginx.conf").string(), "-g",
                                                                    "daemon off; master_process off; pid " + (pasta / "nginx.pid").string() + ";"});
        ASSERT_TRUE(teste::EsperarPorta(portaProxy)) << ErrosNginx();
    }
    void TearDown() override {
        if (nginx) nginx->Parar(SIGQUIT);
        Instancias::TearDown();
        std::error_code ec;
        fs::remove_all(pasta, ec);
    }
    std::string ErrosNginx() const {
        std::ifstream f(pasta / "error.log");
        return std::string((std::istreambuf_iterator<char>(f)), {});
    }
    json::array Ping(unsigned short porta, const std::string& chave, const std::string& cliente) {
        return Resultado(porta, "CallBackMKPing", {chave.c_str(), 3, "192.0.2.7", 1, 56, 0, 0, 0, cliente.c_str(), "s"});
    }
    static std::vector<std::string> Objetos(const std::vector<OuvinteWs::Frame>& ms) {
        std::vector<std::string> r;
        for (auto& m : ms) r.emplace_back(m.at("objeto").as_string());
        return r;
    }
    // Listens through the proxy under `cliente` and starts a ping channel through it: the call
    // must reach the listener's instance for its messages to arrive.
    void PingPeloProxy(const std::string& chave, const std::string& cliente) {
        OuvinteWs o(portaProxy, Alvo(cliente, chave));
        ASSERT_EQ(o.status, 101) << ErrosNginx();
        EXPECT_EQ(Ping(portaProxy, chave, cliente), (json::array{"", true})) << cliente;
        ASSERT_TRUE(o.EsperarObjeto("pingMK", "fim", 20s)) << cliente;
        EXPECT_EQ(Objetos(o.Mensagens("pingMK")), (std::vector<std::string>{"ping", "done", "fim"}));
    }
};

// Clients log in, call and listen through the proxy, their calls and listeners on one instance;
// that instance stops: the next calls succeed on the other with the same key, and a listener
// opened again lands there with the calls.
TEST_F(AtrasDoProxy, ClientsKeepTheirKeyWhenTheirInstanceStops) {
    const std::string chave = EntrarPor(portaProxy, "tec", "t");
    ASSERT_FALSE(chave.empty()) << ErrosNginx();
    for (const char* cliente : {"tela-1", "tela-2", "tela-3"}) PingPeloProxy(chave, cliente);

    // which instance holds the listeners: there only, a channel for that client id starts
    OuvinteWs aberto(portaProxy, Alvo("aberto", chave), {}, [](const OuvinteWs::Frame&) { return json::value("cancelar"); });
    ASSERT_EQ(aberto.status, 101);
    int dele = -1;
    for (int i = 0; i < 2; ++i)
        if (Ping(portas[i], chave, "aberto") == json::array{"", true}) dele = i;
    ASSERT_NE(dele, -1);
    EXPECT_FALSE(Ping(portas[1 - dele], chave, "aberto").at(1).as_bool());

    EXPECT_EQ(servidores[dele]->Parar(), 0);
    EXPECT_TRUE(Ate([&] { return aberto.Fechada(); }));
    // the same key, through the proxy, now served by the other instance
    auto [status, corpo] = Chamar(portaProxy, "UserIsAdmin", {chave.c_str(), tecnico});
    EXPECT_EQ(status, 200) << json::serialize(corpo) << ErrosNginx();
    EXPECT_EQ(Chamar(portaProxy, "MikrotikTeste", {3}, {{"Authorization", "Bearer " + chave}}).first, 200);
    for (const char* cliente : {"tela-1", "tela-4"}) PingPeloProxy(chave, cliente);
    // and a new login there too
    EXPECT_FALSE(EntrarPor(portaProxy, "tec", "t").empty());
}

// Behind the proxy the instances count a guesser under his own address, which nginx puts in
// X-Real-IP over whatever he sent: his wrong passwords hold him, not every client of the proxy.
// A client that is no trusted proxy cannot name an address of his choice either.
TEST_F(AtrasDoProxy, TheBackOffHoldsTheGuesserBehindTheProxyNotEveryone) {
    // Login from a loopback address, forging X-Real-IP: its Erro and whether it gave a key.
    auto login = [&](const char* origem, unsigned short porta, const char* senha) -> std::pair<std::string, bool> {
        const std::string corpo = json::serialize(json::array{"tec", senha});
        const std::string resposta = teste::PedirDe(origem, porta, "POST /datasnap/rest/TMetodosFH/Login HTTP/1.1\r\nHost: a\r\n"
                                                            "X-Real-IP: 127.0.0.1\r\nConnection: close\r\nContent-Length: " +
                                                                std::to_string(corpo.size()) + "\r\n\r\n" + corpo);
        const size_t fim = resposta.find("\r\n\r\n");
        json::error_code ec;
        auto v = json::parse(fim == std::string::npos ? std::string() : resposta.substr(fim + 4), ec);
        if (ec || !v.is_object() || !v.as_object().contains("result")) {
            ADD_FAILURE() << resposta << ErrosNginx();
            return {resposta, false};
        }
        const auto& res = v.at("result").as_array();
        return {std::string(res.at(0).as_string()), !res.at(1).as_string().empty()};
    };
    for (int i = 0; i < 5; ++i) EXPECT_EQ(login("127.0.0.2", portaProxy, "chute").first, "Usuário ou senha inválido!") << i;
    EXPECT_GE(Segundos(login("127.0.0.2", portaProxy, "t").first), 1);
    // the user from another address logs in through the proxy, on either instance
    EXPECT_TRUE(login("127.0.0.1", portaProxy, "t").second);
    // a guesser calling an instance straight is counted under his own address, whatever he sends
    for (int i = 0; i < 5; ++i) EXPECT_EQ(login("127.0.0.3", portas[i % 2], "chute").first, "Usuário ou senha inválido!") << i;
    EXPECT_GE(Segundos(login("127.0.0.3", portas[0], "t").first), 1);
    EXPECT_TRUE(login("127.0.0.1", portaProxy, "t").second);
}

// The proxy holds request bodies to the servers' own limit ([servidor] max_corpo_bytes, 1 MiB by
// default): a body just under it reaches an instance (which refuses the over-long text itself, in
// JSON), one over it is refused by nginx.
TEST_F(AtrasDoProxy, BodiesStopAtTheProxyAtTheServersLimit) {
    const size_t limite = 1024 * 1024, vazio = json::serialize(json::array{admin.c_str(), ""}).size();
    auto pedir = [&](size_t bytes) {
        const std::string corpo = json::serialize(json::array{admin.c_str(), std::string(bytes - vazio, 'a').c_str()});
        return teste::ConexaoHttp(portaProxy, 30).Pedir("POST", "/datasnap/rest/TMetodosFH/GeraSenha", corpo);
    };
    auto abaixo = pedir(limite - 16);
    EXPECT_EQ(abaixo.status, 400) << ErrosNginx();
    json::error_code ec;
    auto v = json::parse(abaixo.corpo, ec);
    ASSERT_FALSE(ec) << abaixo.corpo;
    EXPECT_EQ(v.at("error").as_string(), "Parâmetro 'Senha' inválido: texto longo demais (no máximo 255 caracteres)");
    auto acima = pedir(limite + 1);
    EXPECT_EQ(acima.status, 413);
    EXPECT_EQ(acima.Cabecalho("server").rfind("nginx", 0), 0u) << acima.Cabecalho("server");
}

}  // namespace
}  // namespace orvalis

// Attacks on a running server, each as an outsider or a user with one grant would make it, and
// what must come out instead: a refusal at the door, bounded memory, log and answers, new
// clients still served.
#include "common/codepage.hpp"
#include "common/texto.hpp"
#include "servidor/rpc/http.hpp"
#include "support/servidor_vivo.hpp"

#include <cstdio>
#include <cstring>
#include <future>
#include <mutex>
#include <regex>
#include <sstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>

namespace fs = std::filesystem;
namespace json = boost::json;

namespace orvalis {
namespace {

long long MemoriaKb(pid_t pid, const char* campo) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string linha;
    while (std::getline(f, linha))
        if (linha.rfind(campo, 0) == 0) return std::stoll(linha.substr(std::strlen(campo)));
    return -1;
}

class Abuso : public teste::ServidorVivo {
protected:
    void SetUp() override {
        comoProcesso = true;  // the installed program: a crash or its memory shows as its own
        fs::remove_all(raiz.Raiz() / "bin/www");
        fs::copy(ORVALIS_FONTE "/www", raiz.Raiz() / "bin/www", fs::copy_options::recursive);
        teste::ServidorVivo::SetUp();
    }
    std::string ParametrosExtras() const override {
        return "max_conexoes=20\ntempo_cabecalho_s=1\ntrabalhadores=4\ntrabalhadores_dispositivo=2\n"
               "max_dispositivo_por_usuario=2\ncache_chaves_ms=600000\n";
    }
    bool Vivo() { return teste::ConexaoHttp(porta).Pedir("GET", "/datasnap/rest/TMetodosFH/TesteSimples").status == 200; }
};

// Over-long texts are refused with 400 and a clear message before any work, whatever their
// destination (a 40 KB Wi-Fi password used to crash the process in the device log's masking).
TEST_F(Abuso, OverLongTextsAreRefusedAtTheDoor) {
    Sql("insert into servidores_anm2k (ID, NOME, TIPO_SERVIDOR, HOST, TL1_PORTA, TL1_LOGIN, TL1_SENHA) values (1, 'NMS', 'ANM', "
        "'127.0.0.1', 1, 'tl1', 'x')");
    Sql("insert into olts (ID, NOME, ID_SERVIDOR) values (5, 'OLT-5', 1)");
    Sql("insert into usuarios_olts (ID, ID_USUARIO, ID_OLT) values (8, :u, 5)", {idAdmin});
    const std::string k40(40 * 1024, 'k');
    struct Caso {
        const char* metodo;
        json::array params;
        const char* parametro;
        int maximo;
    };
    const Caso casos[] = {
        {"TL1ConfigurarWIFI", {admin.c_str(), 8, 1, 1, "FHTT1", true, false, 1, 1, 1, "rede", k40.c_str(), "a", "b", "c"}, "Senha", 255},
        {"TL1ConfigurarUsuarioWeb", {admin.c_str(), 8, 1, 1, "FHTT1", "user", k40.c_str()}, "Senha", 255},
        {"Login", {std::string(61, 'u').c_str(), "x"}, "Login", 60},
        {"UsuariosIncluir", {admin.c_str(), std::string(101, 'n').c_str(), "l", "s", false}, "Nome", 100},
        {"UserIsAdmin", {std::string(37, 'c').c_str(), 1}, "Key", 36},
        {"MikrotikIncluir", {admin.c_str(), "rb", std::string(101, 'h').c_str(), "l", "s", 8728}, "Host", 100},
    };
    for (const Caso& c : casos) {
        auto [status, corpo] = Chamar(c.metodo, c.params);
        EXPECT_EQ(status, 400) << c.metodo;
        EXPECT_EQ(corpo.at("error").as_string(), Formatar("Parâmetro '%s' inválido: texto longo demais (no máximo %d caracteres)",
                                                          c.parametro, c.maximo))
            << c.metodo;
    }
    // as a path segment too; characters, not bytes, are counted
    auto r = teste::ConexaoHttp(porta).Pedir("GET", "/datasnap/rest/TMetodosFH/GeraSenha/" + admin + "/" + std::string(300, 'x'));
    EXPECT_EQ(r.status, 400);
    std::string acentos;
    for (int i = 0; i < 255; ++i) acentos += "ç";
    EXPECT_EQ(Chamar("GeraSenha", {admin.c_str(), acentos.c_str()}).first, 200);
    EXPECT_TRUE(Vivo());
}

// A database error quotes the values sent: neither the answer nor the log carries it, and no
// value forges a log line.
TEST_F(Abuso, DatabaseErrorsStayShortAndOutOfTheAnswer) {
    // within the door's bounds; the database refuses it by a rule of its own
    const std::string marca = "VALOR-DO-ATACANTE-" + std::string(80, 'z');
    Sql("alter table mikrotiks add constraint host_recusado check (host not starting with 'VALOR-DO-ATACANTE')");
    auto [status, corpo] = Chamar("MikrotikIncluir", {admin.c_str(), "rb", marca.c_str(), "l", "s", 8728});
    std::string texto = json::serialize(corpo);
    EXPECT_EQ(status, 200) << texto;
    EXPECT_LT(texto.size(), 300u) << texto;
    EXPECT_EQ(texto.find("VALOR-DO-ATACANTE"), std::string::npos) << texto;
    std::string log = Log();
    EXPECT_NE(log.find("Erro [MikrotikIncluir]"), std::string::npos) << log;
    EXPECT_EQ(log.find("VALOR-DO-ATACANTE"), std::string::npos) << log;
}

// Large bodies in parallel: the limit refuses them while they arrive, and bodies under it are
// parsed on the workers within a bound; the process does not grow with them.
TEST_F(Abuso, ParallelLargeBodiesKeepMemoryBounded) {
    const std::string grande = "[\"" + std::string(16 << 20, 'a') + "\"]";    // 16 MB: over the limit
    const std::string medio = "[\"" + std::string(1000 * 1000, 'a') + "\"]";  // just under 1 MB
    const long long antes = MemoriaKb(processo->Pid(), "VmRSS:");
    std::vector<std::future<int>> chamadas;
    for (int i = 0; i < 16; ++i)
        chamadas.push_back(std::async(std::launch::async, [&, i] {
            teste::ConexaoHttp c(porta);
            const char* metodo = i % 2 ? "TesteSimples" : "Login";
            return c.Pedir("POST", std::string("/datasnap/rest/TMetodosFH/") + metodo, i < 8 ? grande : medio).status;
        }));
    std::map<int, int> porStatus;
    for (auto& f : chamadas) ++porStatus[f.get()];
    const long long pico = MemoriaKb(processo->Pid(), "VmHWM:");
    std::printf("memória residente do servidor: antes %lld kB, pico %lld kB\n", antes, pico);
    // 8 bodies of 16 MB: refused (413, or the connection closed while sending)
    EXPECT_EQ(porStatus[413] + porStatus[0], 8);
    // under the limit: TesteSimples ignores its body, Login refuses the long text (or 503 when
    // the parse budget is taken)
    EXPECT_EQ(porStatus[200] + porStatus[400] + porStatus[503], 8);
    EXPECT_LT(pico - antes, 128 * 1024);  // was gigabytes
    EXPECT_TRUE(Vivo());
}

// Slow clients beyond the connection cap: those that never finish a header are closed, and a
// new client is served.
TEST_F(Abuso, SlowConnectionsAreClosedAndNewClientsServed) {
    std::vector<std::unique_ptr<teste::ConexaoHttp>> lentas;
    for (int i = 0; i < 40; ++i) {
        lentas.push_back(std::make_unique<teste::ConexaoHttp>(porta));
        lentas.back()->EnviarBruto("GET /datasnap/rest/TMetodosFH/TesteSimples HTTP/1.1\r\nHost: x\r\n");
    }
    // every one of them is closed by the server: over the cap at once, the others after the
    // header time (the client's own receive time-out is 10 s)
    int fechadas = 0;
    for (auto& c : lentas) fechadas += c->Encerrada();
    EXPECT_EQ(fechadas, 40);
    EXPECT_TRUE(Vivo());
}

// The installed server with its default budget of request bytes and room for many connections.
class AbusoMemoria : public Abuso {
protected:
    std::string ParametrosExtras() const override { return "max_conexoes=1000\ntempo_ocioso_s=60\n"; }
};

// A hundred connections each announcing a body of 1 MB, sending all of it but the last byte and
// stalling: those past the budget's share for large requests are refused (503 and closed) while
// ordinary calls are served, the server grows by what the budget allows, not by what is sent,
// and once the connections close its resident memory comes back near where it was (it used to
// keep most of its peak; bench/memoria_pedidos_bench shows the part the handing back of pages
// plays, with 2,000 connections).
TEST_F(AbusoMemoria, StalledLargeBodiesAreBoundedAndTheirMemoryGoesBack) {
    constexpr size_t kCorpo = 1024 * 1024;
    const std::string pedido = "POST /datasnap/rest/TMetodosFH/Login HTTP/1.1\r\nHost: a\r\nContent-Length: " + std::to_string(kCorpo) +
                               "\r\n\r\n" + std::string(kCorpo - 1, 'a');
    EXPECT_TRUE(Vivo());
    const long long antes = MemoriaKb(processo->Pid(), "VmRSS:");
    std::vector<std::unique_ptr<teste::ConexaoHttp>> conexoes;
    for (int i = 0; i < 100; ++i) {
        conexoes.push_back(std::make_unique<teste::ConexaoHttp>(porta, 2));
        conexoes.back()->EnviarBruto(pedido);
    }
    // an ordinary call while they stall
    EXPECT_TRUE(Vivo());
    // the refused ones are answered and closed (the 503 may be lost to the reset that closing
    // with their body unread sends); the held ones get nothing (read in parallel: each waits
    // out its two seconds)
    std::vector<std::future<std::pair<int, bool>>> fins;
    for (auto& c : conexoes)
        fins.push_back(std::async(std::launch::async, [&c] {
            const int status = c->Ler().status;
            return std::pair<int, bool>{status, c->Encerrada()};
        }));
    int recusadas = 0, com503 = 0;
    for (auto& f : fins) {
        auto [status, fechada] = f.get();
        recusadas += fechada;
        com503 += status == 503;
        EXPECT_TRUE(status == 503 || status == 0) << status;
    }
    EXPECT_GT(com503, 0);
    const long long pico = MemoriaKb(processo->Pid(), "VmHWM:");
    // 48 MB of the 64 MB budget go to large requests: 48 bodies held at most
    EXPECT_GE(recusadas, 52);
    EXPECT_LT(recusadas, 100);
    conexoes.clear();
    long long depois = MemoriaKb(processo->Pid(), "VmRSS:");
    for (int i = 0; i < 100 && depois > antes * 12 / 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        depois = MemoriaKb(processo->Pid(), "VmRSS:");
    }
    std::printf("memória residente do servidor: antes %lld kB, com as conexões paradas %lld kB, depois %lld kB\n", antes, pico, depois);
    EXPECT_LT(pico - antes, 80 * 1024);   // 100 MB were sent
    EXPECT_LE(depois, antes * 12 / 10);   // within 20 % of before
    EXPECT_TRUE(Vivo());
}

// Processor time of a process so far, in seconds.
double TempoProcessador(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(f)), {});
    std::istringstream campos(stat.substr(stat.rfind(')') + 2));
    std::string campo;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && campos >> campo; ++i) {
        if (i == 14) utime = std::stoll(campo);
        if (i == 15) stime = std::stoll(campo);
    }
    return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

// The server out of file descriptors: the listener waits instead of spinning on the failing
// accept, and serves again as soon as descriptors are free.
class AbusoSemDescritores : public Abuso {
protected:
    void SetUp() override {
        rlimit antes{};
        ::getrlimit(RLIMIT_NOFILE, &antes);
        rlimit pouco = antes;
        pouco.rlim_cur = 256;  // inherited by the server started below
        ::setrlimit(RLIMIT_NOFILE, &pouco);
        Abuso::SetUp();
        ::setrlimit(RLIMIT_NOFILE, &antes);
    }
    std::string ParametrosExtras() const override { return "max_conexoes=5000\ntempo_cabecalho_s=30\ntempo_ocioso_s=30\n"; }
};

TEST_F(AbusoSemDescritores, AcceptBacksOffWhenDescriptorsRunOut) {
    std::vector<std::unique_ptr<teste::ConexaoHttp>> presas;
    for (int i = 0; i < 400; ++i) {
        presas.push_back(std::make_unique<teste::ConexaoHttp>(porta));
        presas.back()->EnviarBruto("GET /datasnap/rest/TMetodosFH/TesteSimples HTTP/1.1\r\n");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double inicio = TempoProcessador(processo->Pid());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double gasto = TempoProcessador(processo->Pid()) - inicio;
    std::printf("processador do servidor sem descritores: %.2f s em 2 s\n", gasto);
    EXPECT_LT(gasto, 0.5);  // a spinning accept loop takes the whole 2 s of a core
    presas.clear();
    EXPECT_TRUE(Vivo());
}

// Calls to a router that accepts and never answers hold the device threads only: Login and
// listings still answer, and the same user's calls over the cap are refused at once (429).
TEST_F(Abuso, SilentRouterHoldsOnlyTheDevicePool) {
    // a router that accepts connections and never says a word
    unsigned short portaRouter = 0;
    int escuta = teste::AbrirLoopback(portaRouter);
    std::mutex mutex;
    std::vector<int> aceitas;
    std::thread router([&] {
        for (int fd; (fd = ::accept(escuta, nullptr, nullptr)) >= 0;) {
            std::lock_guard t(mutex);
            aceitas.push_back(fd);
        }
    });
    auto quantas = [&] {
        std::lock_guard t(mutex);
        return aceitas.size();
    };
    Sql("insert into mikrotiks (ID, NOME, HOST, PORTA_API, LOGIN, SENHA) values (3, 'RB', '127.0.0.1', :p, 'admin', :s)",
        {int(portaRouter), CifrarSenha("s")});
    auto listar = [&] { return Chamar("MikrotikConectadosListar", {admin.c_str(), 3, true, false}); };
    std::vector<std::future<int>> presas;
    for (int i = 0; i < 2; ++i) presas.push_back(std::async(std::launch::async, [&] { return listar().first; }));
    while (quantas() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // the same user's third device call is refused at once
    auto [status, corpo] = listar();
    EXPECT_EQ(status, 429);
    EXPECT_EQ(corpo.at("error").as_string(), "Chamadas a equipamentos em excesso para este usuário: aguarde as anteriores terminarem");
    // an administrator's Login and a listing are served while the device calls still wait
    EXPECT_FALSE(Entrar("admin", "admin-senha").empty());
    EXPECT_EQ(Chamar("MikrotikListar", {admin.c_str()}).first, 200);
    for (auto& p : presas) EXPECT_EQ(p.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    // the router goes away: the held calls end and answer
    ::shutdown(escuta, SHUT_RDWR);
    ::close(escuta);
    router.join();
    for (int fd : aceitas) ::close(fd);
    for (auto& p : presas) EXPECT_EQ(p.get(), 200);
}

// One system-database connection: a login, right or wrong, gives its lease back before it counts
// the failure in the database (which takes a lease of its own). Holding one while waiting for
// another, every login hung once as many logins as connections ran at once.
class AbusoUmaConexao : public Abuso {
protected:
    void SetUp() override {
        parametrosExtras = "[banco]\nconexoes=1\n";
        Abuso::SetUp();
    }
};

TEST_F(AbusoUmaConexao, LoginsAreAnsweredWithOneDatabaseConnection) {
    auto erroDoLogin = [&](const char* login, const char* senha) {
        return std::string(Resultado("Login", {login, senha}).at(0).as_string());
    };
    EXPECT_EQ(erroDoLogin("admin", "errada"), "Usuário ou senha inválido!");
    EXPECT_EQ(erroDoLogin("ninguem", "errada"), "Usuário ou senha inválido!");
    EXPECT_EQ(erroDoLogin("admin", "admin-senha"), "");
    EXPECT_EQ(Chamar("UserIsAdmin", {Entrar("admin", "admin-senha").c_str(), idAdmin}).first, 200);
}

// Guessing: malformed and unknown keys cost no query per try; repeated wrong passwords are
// refused at once with a delay, the same for a login that exists and one that does not.
TEST_F(Abuso, GuessingKeysAndPasswords) {
    // an unknown key is remembered as no one's: made valid behind the server's back, it stays refused
    const std::string chave = "11111111-2222-3333-4444-555555555555";
    EXPECT_EQ(Chamar("UserIsAdmin", {chave.c_str(), 1}).first, 401);
    Sql("insert into usuarios_sessoes (USUARIO_ID, USUARIO_LOGIN, GUID, DATA) values (:u, 'admin', :c, localtimestamp)", {idAdmin, chave});
    EXPECT_EQ(Chamar("UserIsAdmin", {chave.c_str(), 1}).first, 401);
    for (const char* malformada : {"", "x", "0123456789012345678901234567890", "0123456789012345678901234567890123"})
        EXPECT_EQ(Chamar("UserIsAdmin", {malformada, 1}).first, 401) << malformada;

    const std::string forjado = "ninguem\r\n01/01/2020 às 00:00:00 -> forjado";
    auto erroDoLogin = [&](const std::string& login, const std::string& senha) {
        return std::string(Resultado("Login", {login.c_str(), senha.c_str()}).at(0).as_string());
    };
    for (int i = 0; i < 5; ++i) EXPECT_EQ(erroDoLogin(forjado, "chute"), "Usuário ou senha inválido!") << i;
    const std::regex espera(R"(Muitas tentativas de login sem sucesso: aguarde [1-5] segundo\(s\) e tente novamente\.)");
    EXPECT_TRUE(std::regex_match(erroDoLogin(forjado, "chute"), espera));
    // the address is held too: the right password of an existing login gets the same answer
    EXPECT_TRUE(std::regex_match(erroDoLogin("admin", "admin-senha"), espera));
    EXPECT_TRUE(std::regex_match(erroDoLogin(forjado, "chute"), espera));
    std::string log = Log();
    size_t linhas = 0;
    for (size_t p = 0; (p = log.find("Login recusado por excesso de tentativas", p)) != std::string::npos; ++p) ++linhas;
    EXPECT_EQ(linhas, 1u) << log;  // logged once per minute
    EXPECT_EQ(log.find("\r\n01/01/2020"), std::string::npos) << log;
    EXPECT_NE(log.find("ninguem\\r\\n01/01/2020 às 00:00:00 -> forjado"), std::string::npos) << log;
}

// A guesser sending wrong passwords for a login from one address is held, with a delay that
// grows; the real user of that login, from another address, logs in throughout (he used to get
// 1 success in 20 tries while another address guessed his password).
TEST_F(Abuso, GuessingFromOneAddressDoesNotLockTheUserOutFromAnother) {
    NovoUsuario("oper", "oper-senha", false);
    // Login called from the given loopback address: its Erro, and whether it gave a key.
    auto login = [&](const char* origem, const char* usuario, const char* senha) -> std::pair<std::string, bool> {
        const std::string corpo = json::serialize(json::array{usuario, senha});
        const std::string resposta = teste::PedirDe(origem, porta, "POST /datasnap/rest/TMetodosFH/Login HTTP/1.1\r\nHost: a\r\n"
                                                            "Connection: close\r\nContent-Length: " + std::to_string(corpo.size()) +
                                                            "\r\n\r\n" + corpo);
        const size_t fim = resposta.find("\r\n\r\n");
        json::error_code ec;
        auto v = json::parse(fim == std::string::npos ? std::string() : resposta.substr(fim + 4), ec);
        if (ec || !v.is_object() || !v.as_object().contains("result")) {
            ADD_FAILURE() << resposta;
            return {resposta, false};
        }
        const auto& res = v.at("result").as_array();
        return {std::string(res.at(0).as_string()), !res.at(1).as_string().empty()};
    };
    const char* guesser = "127.0.0.2";
    const char* usuario = "127.0.0.1";
    const std::regex espera(R"(Muitas tentativas de login sem sucesso: aguarde ([0-9]+) segundo\(s\) e tente novamente\.)");
    auto segundos = [&](const std::string& erro) {
        std::smatch m;
        return std::regex_match(erro, m, espera) ? std::stoi(m[1]) : -1;
    };
    for (int i = 0; i < 5; ++i) EXPECT_EQ(login(guesser, "admin", "chute").first, "Usuário ou senha inválido!") << i;
    // twenty more guesses, each followed by the real administrator logging in from his address
    for (int i = 0; i < 20; ++i) {
        const int s = segundos(login(guesser, "admin", "chute").first);
        EXPECT_TRUE(s >= 1 && s <= 5) << i << ": " << s;
        auto [erro, entrou] = login(usuario, "admin", "admin-senha");
        EXPECT_TRUE(entrou) << i << ": " << erro;
    }
    // the guesser's address is held as a whole: another login, even with its right password
    EXPECT_GE(segundos(login(guesser, "oper", "oper-senha").first), 1);
    EXPECT_TRUE(login(usuario, "oper", "oper-senha").second);
    // once the delay has passed, the next wrong guess holds him for longer than the first time
    int s;
    while ((s = segundos(login(guesser, "admin", "chute").first)) > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(s, -1);  // that guess was looked at (and failed), and the delay grows from it
    const int segunda = segundos(login(guesser, "admin", "chute").first);
    EXPECT_GT(segunda, 5);
    EXPECT_LE(segunda, 10);
    EXPECT_TRUE(login(usuario, "admin", "admin-senha").second);
}

// What goes out is well-formed: valid UTF-8 in JSON, an escaped Host in the template page, and
// no file served under another type through an encoded NUL.
TEST_F(Abuso, OutputsAreEscaped) {
    auto r = teste::ConexaoHttp(porta).Pedir("GET", "/datasnap/rest/TMetodosFH/M%FF%FEtodo%C3");
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(Utf8Saneado(r.corpo), r.corpo);
    json::error_code ec;
    auto v = json::parse(r.corpo, ec);  // the parser refuses invalid UTF-8
    ASSERT_FALSE(ec) << r.corpo;
    EXPECT_EQ(v.at("error").as_string(), "Método desconhecido: M\xEF\xBF\xBD\xEF\xBF\xBDtodo\xEF\xBF\xBD");

    teste::ConexaoHttp c(porta);
    c.EnviarBruto("GET /ReverseString HTTP/1.1\r\nHost: \"><script>alert(1)</script>\r\n\r\n");
    auto pagina = c.Ler();
    EXPECT_EQ(pagina.status, 200);
    EXPECT_EQ(pagina.corpo.find("<script>alert"), std::string::npos);
    EXPECT_NE(pagina.corpo.find("&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos) << pagina.corpo;

    for (const char* alvo : {"/estilo.css%00.html", "/estilo.css%0a.html", "/estilo.css%00"}) {
        auto nul = teste::ConexaoHttp(porta).Pedir("GET", alvo);
        EXPECT_NE(nul.status, 200) << alvo;
        EXPECT_EQ(nul.corpo.find("font-family"), std::string::npos) << alvo;
    }
    const std::pair<std::string, std::string> utf8[] = {
        {"abc", "abc"}, {"\xC3\xA7", "\xC3\xA7"}, {"\xC3", "\xEF\xBF\xBD"}, {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"}, {"\xF4\x90\x80\x80x", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx"},
    };
    for (const auto& [entrada, esperado] : utf8) EXPECT_EQ(Utf8Saneado(entrada), esperado);
}

}  // namespace
}  // namespace orvalis

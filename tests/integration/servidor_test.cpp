// The server daemon as a black box: the real program in an installation root, a real database
// file, HTTP over loopback, stopped with SIGTERM.
#include "common/texto.hpp"
#include "support/cliente_http.hpp"
#include "support/processo.hpp"
#include "support/raiz_temporaria.hpp"

#include <boost/json.hpp>
#include <gtest/gtest.h>
#include <soci/soci.h>

#include <fstream>
#include <functional>
#include <regex>

namespace fs = std::filesystem;

namespace orvalis {
namespace {

using namespace teste;

// Each test prepares files under a shared installation root, starts the server as a child process,
// talks to it over HTTP and then judges its exit code and log file. SetUp rewrites the settings,
// the database and the log, so a test adds its own settings or damage after SetUp and before the
// process starts. One port number, chosen per fixture object, ties the settings file, the
// readiness wait and the client calls together. The members are public because the failure table's
// lambdas reach them through a plain Servidor&, which protected access from a derived test class
// would not allow.
class Servidor : public ::testing::Test {
public:
    RaizTemporaria& raiz = RaizTemporaria::Compartilhada();
    unsigned short porta = PortaLivreTeste();
    std::string programa;

    void SetUp() override {
        programa = raiz.Instalar(ORVALIS_SERVIDOR_BIN).string();
        fs::create_directories(raiz.Raiz() / "configs");
        fs::create_directories(raiz.Raiz() / "logs");
        // The root outlives a single test, so an old log would break the checks that count on the
        // first entry or on an empty log.
        fs::remove(raiz.Raiz() / "logs/servidor.log");
        Configurar("");
        raiz.CriarBanco(EsquemaAtual());
    }

    // Truncates the file, so each call replaces earlier settings instead of adding to them.
    // `extra` lands inside [servidor] and must consist of whole "key=value" lines; `textoPorta`
    // replaces the port number as raw text, which lets a case write "abc".
    void Configurar(const std::string& extra, const std::string& textoPorta = "") {
        std::ofstream(raiz.Raiz() / "configs/parametros.ini", std::ios::trunc)
            << "[servidor]\nporta=" << (textoPorta.empty() ? std::to_string(porta) : textoPorta)
            << "\nendereco=127.0.0.1\n" << extra;
    }
    std::string Log() const { return raiz.LerArquivo("logs/servidor.log"); }

    std::unique_ptr<Processo> Iniciar() {
        auto p = std::make_unique<Processo>(programa);
        // A failed wait is recorded with the log but does not stop the test, so the caller still
        // receives the process.
        EXPECT_TRUE(EsperarPorta(porta)) << Log();
        return p;
    }
    RespostaHttp Chamar(const std::string& metodo, const std::string& corpo, std::map<std::string, std::string> cab = {}) {
        return ConexaoHttp(porta).Pedir("POST", "/datasnap/rest/TMetodosFH/" + metodo, corpo, cab);
    }
};

TEST_F(Servidor, StartsServesAndStopsWithItsLogLines) {
    auto p = Iniciar();
    RespostaHttp r = ConexaoHttp(porta).Pedir("GET", "/datasnap/rest/TMetodosFH/TesteSimples");
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(std::regex_match(r.corpo, std::regex(R"(\{"result":\["\d\d:\d\d:\d\d \d\d\d"\]\})"))) << r.corpo;
    EXPECT_TRUE(r.Cabecalho("pragma").starts_with("dssession="));
    // Stopping comes before reading the log because the closing lines checked below are written
    // during shutdown.
    EXPECT_EQ(p->Parar(), 0);
    auto linhas = Linhas(Log());
    // Must be fatal: the indexes below subtract from an unsigned size. The last element is not the
    // final message, so with four elements the two stop lines are at 1 and 2.
    ASSERT_GE(linhas.size(), 4u);
    EXPECT_TRUE(linhas[0].ends_with("-> Iniciando servidor na porta " + std::to_string(porta) + "...")) << linhas[0];
    EXPECT_TRUE(linhas[linhas.size() - 3].ends_with("-> Parando Servidor..."));
    EXPECT_TRUE(linhas[linhas.size() - 2].ends_with("-> Servidor Parado!"));
    EXPECT_FALSE(ConexaoHttp(porta).Conectada());
}

TEST_F(Servidor, FailedStartsExitNonZeroWithTheirLogLine) {
    struct Caso {
        const char* nome;
        std::function<void(Servidor&)> preparar;
        std::string linha;  // expected start of the last log line; empty = nothing logged
    };
    // Descriptor of the socket that blocks the port, or -1 when no case has opened one.
    int ocupante = -1;
    const Caso casos[] = {
        {"porta nao numerica", [](Servidor& s) { s.Configurar("", "abc"); }, ""},
        {"porta ocupada",
         [&](Servidor& s) {
             // The socket stays open and listening after this lambda returns, so the port is still
             // taken when the server tries it.
             ocupante = ::socket(AF_INET, SOCK_STREAM, 0);
             sockaddr_in a{};
             a.sin_family = AF_INET;
             a.sin_port = htons(s.porta);
             a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
             ::bind(ocupante, reinterpret_cast<sockaddr*>(&a), sizeof a);
             ::listen(ocupante, 1);
         },
         "Erro ao iniciar servidor, a porta " + std::to_string(porta) + " já está em uso por outro aplicativo!"},
        {"banco ausente", [](Servidor& s) { fs::remove(s.raiz.Banco()); }, "Erro ao iniciar banco de dados: "},
        {"configuracao do firebird ausente",
         [](Servidor& s) { fs::rename(s.raiz.Raiz() / "lib/fb/firebird.conf", s.raiz.Raiz() / "lib/fb/x"); },
         "Erro ao iniciar banco de dados: "},
        {"pasta configs ausente", [](Servidor& s) { fs::remove_all(s.raiz.Raiz() / "configs"); },
         "Erro ao criar arquivo de parâmetros: "},
        {"upgrade falha",
         [](Servidor& s) {
             // Replaces the database SetUp made with an older schema, then adds a version row and
             // the API_KEY column before the server sees it.
             s.raiz.CriarBanco(EsquemaPre101());
             auto db = AbrirSessao("firebird", RaizTemporaria::Conexao(s.raiz.Banco()));
             *db << "insert into informacoes (versao) values (50)";
             *db << "alter table usuarios_olts add API_KEY varchar(45)";
             db->commit();
         },
         "101:"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Run again by hand for each case, since the previous one may have removed the database or
        // the configs folder.
        SetUp();
        c.preparar(*this);
        // Started directly, not through Iniciar, which would wait for a port these cases expect
        // never to be served.
        Processo p(programa);
        EXPECT_EQ(p.Esperar(), 1);
        std::string log = Log();
        if (c.linha.empty()) {
            EXPECT_EQ(log, "");
        } else {
            // the failure is the first entry; an engine message may span several lines
            EXPECT_EQ(log.find("-> "), log.find("-> " + c.linha)) << log;
            // Needed beside the equality above: with an empty log both searches return npos and
            // would compare equal.
            EXPECT_NE(log.find("-> " + c.linha), std::string::npos) << log;
        }
        // Resetting to -1 keeps later cases from closing a descriptor number that may have been
        // reused.
        if (ocupante >= 0) ::close(ocupante), ocupante = -1;
        // SetUp does not itself put this file back, and the root is shared, so later cases and
        // tests depend on this rename.
        if (!fs::exists(raiz.Raiz() / "lib/fb/firebird.conf")) fs::rename(raiz.Raiz() / "lib/fb/x", raiz.Raiz() / "lib/fb/firebird.conf");
    }
}

TEST_F(Servidor, WithoutLogsFolderStartsAndStopsWritingNothing) {
    fs::remove_all(raiz.Raiz() / "logs");
    auto p = Iniciar();
    EXPECT_EQ(ConexaoHttp(porta).Pedir("GET", "/datasnap/rest/TMetodosFH/TesteSimples").status, 200);
    EXPECT_EQ(p->Parar(), 0);
    // Also proves that the server did not recreate the folder while running or stopping.
    EXPECT_FALSE(fs::exists(raiz.Raiz() / "logs"));
}

TEST_F(Servidor, MalformedCallsGetClearErrors) {
    // Written before the start; the small limit lets the 10008-byte body further down exceed it
    // while the table's bodies fit.
    Configurar("max_corpo_bytes=4096\n");
    auto p = Iniciar();
    struct Caso {
        std::string metodo, corpo;
        int status;
        std::string trecho;
    };
    // The UserIsAdmin rows send a meaningless key yet expect 400, not 401, so arguments are
    // checked before the key. 4294967296 is 2^32, one past the largest unsigned 32-bit value.
    const Caso casos[] = {
        {"Login", "[\"a\",", 400, "JSON malformado"},
        {"Login", "{\"a\":1}", 400, "lista JSON"},
        {"Login", "[\"a\"]", 400, "espera 2 parâmetro(s) e recebeu 1"},
        {"Login", "[\"a\",\"b\",\"c\"]", 400, "espera 2"},
        {"Login", "[\"a\",2]", 400, "Parâmetro 'Senha' inválido: esperado texto"},
        {"UserIsAdmin", "[\"k\",\"1\"]", 400, "Parâmetro 'idUsuario' inválido"},
        {"UserIsAdmin", "[\"k\",4294967296]", 400, "32 bits"},
        {"NaoExiste", "[]", 400, "Método desconhecido: NaoExiste"},
    };
    for (const Caso& c : casos) {
        RespostaHttp r = Chamar(c.metodo, c.corpo);
        EXPECT_EQ(r.status, c.status) << c.corpo;
        EXPECT_NE(r.corpo.find(c.trecho), std::string::npos) << r.corpo;
        EXPECT_TRUE(boost::json::parse(r.corpo).as_object().contains("error"));
    }
    EXPECT_EQ(ConexaoHttp(porta).Pedir("POST", "/datasnap/rest/Outra/Login", "[]").status, 400);
    // Here the arguments travel as path segments, and "abc" stands where an integer is expected.
    EXPECT_EQ(ConexaoHttp(porta).Pedir("GET", "/datasnap/rest/TMetodosFH/UserIsAdmin/k/abc").status, 400);
    EXPECT_EQ(ConexaoHttp(porta).Pedir("GET", "/qualquer").status, 302);  // the web module sends it home

    ConexaoHttp grande(porta);
    RespostaHttp r = grande.Pedir("POST", "/datasnap/rest/TMetodosFH/Login", "[\"" + std::string(10000, 'x') + "\",\"y\"]");
    EXPECT_EQ(r.status, 413);

    ConexaoHttp lixo(porta);
    lixo.EnviarBruto("ISSO NAO E HTTP\r\n\r\n");
    EXPECT_EQ(lixo.Ler().status, 400);

    ConexaoHttp viva(porta);  // keep-alive: several calls on one connection
    for (int i = 0; i < 3; ++i) EXPECT_EQ(viva.Pedir("GET", "/datasnap/rest/TMetodosFH/TesteSimples").status, 200);
    EXPECT_EQ(p->Parar(), 0);
}

TEST_F(Servidor, SessionsAreKeptApartAndExpire) {
    Configurar("sessao_inativa_segundos=1\n");
    auto p = Iniciar();
    // Makes one call, optionally presenting a session id, and returns the id the server answers
    // with: "dssession=AB" gives "AB". Each call opens a new connection, so only the header can
    // carry the session over.
    auto sessao = [&](const std::string& id) {
        std::map<std::string, std::string> cab;
        if (!id.empty()) cab["Pragma"] = "no-cache, dssession=" + id;
        std::string pragma = ConexaoHttp(porta).Pedir("GET", "/datasnap/rest/TMetodosFH/TesteSimples", "", cab).Cabecalho("pragma");
        return pragma.substr(pragma.find('=') + 1);
    };
    std::string a = sessao(""), b = sessao("");
    // 36 is the length of a hyphenated GUID, so this also shows that nothing follows the id in the
    // header.
    EXPECT_EQ(a.size(), 36u);
    EXPECT_NE(a, b);
    EXPECT_EQ(sessao(a), a);
    EXPECT_EQ(sessao(b), b);
    // An id the server did not issue is not adopted; the caller gets a different one.
    EXPECT_NE(sessao("desconhecida"), "desconhecida");
    // Longer than the one-second idle limit, so the id presented next has expired and must be
    // replaced.
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    EXPECT_NE(sessao(a), a);
    EXPECT_EQ(p->Parar(), 0);
}

}  // namespace
}  // namespace orvalis

// A management server whose address accepts connections and never answers (no MySQL greeting):
// the calls that reach it wait out the connect time limit on their own pool, holding no
// system-database connection, while every other user is served; past the per-user cap and past
// the bound of ONU lists in flight a call is refused at once; and the service stops without
// starting the calls still waiting for a thread.
#include "support/bancos_xnm.hpp"
#include "support/rede_local.hpp"
#include "support/servidor_vivo.hpp"

#include <poll.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace orvalis {
namespace {

namespace json = boost::json;
using Resposta = std::pair<int, json::value>;

// A peer on 127.0.0.1 that accepts every connection, keeps it open and never sends a byte.
class PeerMudo {
public:
    PeerMudo() : fd_(teste::AbrirLoopback(porta_)) {
        thread_ = std::thread([this] {
            while (!parar_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0) continue;
                int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0) continue;
                std::lock_guard t(mutex_);
                conexoes_.push_back(c);
            }
        });
    }
    ~PeerMudo() {
        parar_ = true;
        thread_.join();
        ::close(fd_);
        for (int c : conexoes_) ::close(c);
    }
    unsigned short Porta() const { return porta_; }
    // Connections accepted so far.
    size_t Aceitas() {
        std::lock_guard t(mutex_);
        return conexoes_.size();
    }

private:
    unsigned short porta_ = 0;
    int fd_;
    std::atomic<bool> parar_{false};
    std::mutex mutex_;
    std::vector<int> conexoes_;
    std::thread thread_;
};

// Waits for the first of the calls to end; answers it and takes it from the list.
Resposta PrimeiraPronta(std::vector<std::future<Resposta>>& chamadas) {
    for (;;)
        for (auto it = chamadas.begin(); it != chamadas.end(); ++it)
            if (it->wait_for(std::chrono::milliseconds(5)) == std::future_status::ready) {
                Resposta r = it->get();
                chamadas.erase(it);
                return r;
            }
}

// The ODBC time limits travel in the connection text to unixODBC's driver manager, which sets
// them on the driver: the login limit on the driver's connection before it connects, the
// statement limit on each statement. Seen in the driver manager's trace, over the SQLite ODBC
// driver (which accepts both and honours neither: how a real Informix driver keeps them cannot be
// seen here). A limit the template sets itself wins.
TEST(TemposOdbc, TheDriverManagerSetsBothLimitsOnTheDriver) {
    std::random_device rd;
    const auto pasta = std::filesystem::temp_directory_path() / ("orvalis-odbc-" + std::to_string(rd()));
    std::filesystem::create_directories(pasta);
    const std::string rastro = (pasta / "rastro.log").string();
    std::ofstream(pasta / "odbcinst.ini") << "[ODBC]\nTrace=Yes\nTraceFile=" << rastro << "\n\n[SQLite3]\nDriver=libsqlite3odbc.so\n";
    ::setenv("ODBCSYSINI", pasta.c_str(), 1);
    struct Caso {
        std::string modelo;
        std::string login, consulta;  // the values the driver must be given
    };
    const std::string banco = "DRIVER=SQLite3;Database=" + (pasta / "a.db").string();
    for (const Caso& c : {Caso{banco, "7", "9"}, Caso{banco + ";DMStmtAttr={SQL_ATTR_QUERY_TIMEOUT=30}", "7", "30"}}) {
        std::filesystem::remove(rastro);
        TemposBanco tempos;
        tempos.conectar = 7;
        tempos.consulta = 9;
        {
            auto s = AbrirSessao("odbc", ConexaoOdbcComTempos(c.modelo, tempos));
            EXPECT_EQ(Consultar(*s, "select 1 as um").Inteiro(0, "um"), 1);
        }
        const std::string t = teste::LerTexto(rastro);
        const size_t login = t.find("CONN ATTR [SQL_ATTR_LOGIN_TIMEOUT=" + c.login + "]");
        const size_t conectado = t.find("Exit:", t.find("SQLDriverConnect.c"));
        ASSERT_NE(login, std::string::npos) << t;
        EXPECT_LT(login, conectado) << "the login limit must reach the driver before it connects";
        EXPECT_NE(t.find("STMT ATTR [SQL_ATTR_QUERY_TIMEOUT=" + c.consulta + "]"), std::string::npos) << c.modelo;
    }
    ::unsetenv("ODBCSYSINI");
    std::filesystem::remove_all(pasta);
}

class XnmMudo : public teste::ServidorVivo {
protected:
    static constexpr int kMudo = 3;
    PeerMudo mudo;

    std::string ParametrosExtras() const override {
        return "max_xnm_por_usuario=2\nmax_listar_onus=3\nxnm_conectar_s=4\n";
    }
    void SetUp() override {
        // fewer system-database connections than calls left waiting: one held across the wait
        // would stall every other user
        parametrosExtras = "[banco]\nconexoes=2\n";
        teste::ServidorVivo::SetUp();
        Sql("insert into servidores_anm2k (ID, NOME, TIPO_SERVIDOR, HOST, UNM_HOST, UNM_PORTA, UNM_LOGIN, UNM_SENHA) "
            "values (:id, 'UNM-Mudo', 'UNM', '127.0.0.29', '127.0.0.1', :p, 'orvalis', :s)",
            {kMudo, int(mudo.Porta()), CifrarSenha("teste123")});
    }
    std::future<Resposta> ListarOnus(const std::string& chave) {
        return std::async(std::launch::async, [this, chave] { return Chamar("ListarONUs2", {chave.c_str(), kMudo, "", 0, 0}); });
    }
};

TEST_F(XnmMudo, CallsWaitingOnASilentServerStallNoOtherUser) {
    NovoUsuario("adm2", "b", true);
    const std::string outro = Entrar("adm2", "b");
    const int idTec = NovoUsuario("tec", "t", false);

    // three ONU lists by one user: past the cap of two, one is refused at once
    std::vector<std::future<Resposta>> emCurso;
    for (int i = 0; i < 3; ++i) emCurso.push_back(ListarOnus(admin));
    auto [excesso, corpoExcesso] = PrimeiraPronta(emCurso);
    EXPECT_EQ(excesso, 429) << json::serialize(corpoExcesso);
    // two more by another user: the first fills the bound of three ONU lists, the next is refused
    for (int i = 0; i < 2; ++i) emCurso.push_back(ListarOnus(outro));
    auto [ocupado, corpoOcupado] = PrimeiraPronta(emCurso);
    EXPECT_EQ(ocupado, 503) << json::serialize(corpoOcupado);
    ASSERT_TRUE(corpoOcupado.is_object());
    EXPECT_EQ(corpoOcupado.at("error"), "Servidor ocupado: tente novamente em instantes");

    // while three calls wait on the peer, other users log in and are served
    const std::string tecnico = Entrar("tec", "t");
    EXPECT_FALSE(tecnico.empty());
    EXPECT_EQ(Chamar("TesteSimples", {}).first, 200);
    auto olts = Resultado("OltsListar", {tecnico.c_str()});
    ASSERT_EQ(olts.size(), 2u);
    EXPECT_EQ(olts[0], "");
    ASSERT_EQ(emCurso.size(), 3u);
    for (auto& f : emCurso) EXPECT_EQ(f.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "answered too early";

    // each waiting call ends with the connection's own error once the connect time limit passes
    for (auto& f : emCurso) {
        auto [status, corpo] = f.get();
        ASSERT_EQ(status, 200) << json::serialize(corpo);
        const json::array& r = corpo.at("result").as_array();
        EXPECT_NE(std::string(r.at(0).as_string()).find("handshake"), std::string::npos) << r.at(0);
        EXPECT_TRUE(r.at(1).is_null());
    }

    // the places they held are free again, and the server's row is read anew: pointed at a
    // closed port, a call is refused by the peer at once
    Sql("update servidores_anm2k set UNM_PORTA = :p where ID = :id", {int(teste::PortaLivre()), kMudo});
    for (const std::string& chave : {admin, admin, outro}) {
        auto r = Resultado("ListarONUs2", {chave.c_str(), kMudo, "", 0, 0});
        ASSERT_EQ(r.size(), 2u);
        EXPECT_NE(std::string(r[0].as_string()).find("Can't connect"), std::string::npos) << r[0];
    }

    // the database's own text (its address, how far the handshake went) is for administrators:
    // a user with a grant on one of the server's OLTs gets each method's fixed message, and the
    // log keeps the text under the method's name
    Sql("insert into olts (ID, NOME, ID_SERVIDOR, ANM2K_OLT_ID) values (31, 'OLT-31', :s, 1)", {kMudo});
    Sql("insert into usuarios_olts (ID, ID_USUARIO, ID_OLT) values (41, :u, 31)", {idTec});
    struct Caso {
        const char* metodo;
        json::array (*params)(const std::string& chave);
        const char* mensagem;
    };
    const Caso casos[] = {
        {"ListarONUs2", [](const std::string& k) { return json::array{k.c_str(), kMudo, "", 0, 0}; }, "Erro ao listar ONUs"},
        {"Anm2kListarOlts", [](const std::string& k) { return json::array{k.c_str(), kMudo}; }, "Erro ao listar OLTs do Servidor"},
        {"getNumeroONU", [](const std::string& k) { return json::array{k.c_str(), kMudo, "FHTT1"}; }, "Erro ao pegar o número da ONU"},
        {"ListarAlarmes", [](const std::string& k) { return json::array{k.c_str(), kMudo, 0}; }, "Erro ao listar alarmes do servidor"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.metodo);
        const size_t linhas = Log().size();
        auto paraTecnico = Resultado(c.metodo, c.params(tecnico));
        ASSERT_FALSE(paraTecnico.empty());
        EXPECT_EQ(paraTecnico[0], c.mensagem);  // Erro comes first
        const std::string log = Log().substr(linhas);
        EXPECT_NE(log.find(std::string("Erro [") + c.metodo + "]: Can't connect"), std::string::npos) << log;
        auto paraAdministrador = Resultado(c.metodo, c.params(admin));
        ASSERT_FALSE(paraAdministrador.empty());
        EXPECT_NE(std::string(paraAdministrador[0].as_string()).find("Can't connect"), std::string::npos) << paraAdministrador;
    }
}

// The service run as its own process, with one thread for management-database calls.
class XnmMudoParada : public XnmMudo {
protected:
    XnmMudoParada() { comoProcesso = true; }
    std::string ParametrosExtras() const override {
        return "trabalhadores_xnm=1\nfila_xnm=16\nmax_xnm_por_usuario=7\nmax_listar_onus=16\nxnm_conectar_s=4\n";
    }
};

TEST_F(XnmMudoParada, StopDoesNotStartTheCallsStillQueued) {
    // eight calls by one user: past the cap of seven one is refused, so seven are in: one on the
    // only thread waiting for the peer, six queued behind it
    std::vector<std::future<Resposta>> emCurso;
    for (int i = 0; i < 8; ++i) emCurso.push_back(ListarOnus(admin));
    EXPECT_EQ(PrimeiraPronta(emCurso).first, 429);

    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_EQ(processo->Parar(SIGTERM), 0) << Log();
    std::cout << "[ medida  ] parada com chamadas presas: "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio).count() << " ms\n";

    // every call is answered: the running one with its connection's error once the connect time
    // limit passed (the stop waits for calls in flight), the queued ones 503 without being
    // started; the peer saw the running call's connection and, at most, one of the alarm broadcast
    int respondidas = 0, recusadas = 0;
    for (auto& f : emCurso) {
        auto [status, corpo] = f.get();
        if (status == 200) {
            ++respondidas;
            EXPECT_NE(json::serialize(corpo).find("handshake"), std::string::npos) << json::serialize(corpo);
        }
        if (status == 503) ++recusadas;
    }
    EXPECT_EQ(respondidas, 1);
    EXPECT_EQ(recusadas, 6);
    EXPECT_LE(mudo.Aceitas(), 2u);
    EXPECT_NE(Log().find("Servidor Parado!"), std::string::npos) << Log();
}

}  // namespace
}  // namespace orvalis

// Every program of an installation on a system database held by a Firebird server
// (`[banco] caminho` = host/port:/path) instead of the embedded file: a private server on
// 127.0.0.1, installations of the real programs, and what each one must do there.
#include "common/banco.hpp"
#include "support/contar.hpp"
#include "common/cifra.hpp"
#include "common/firebird.hpp"
#include "refinor/otimizador.hpp"
#include "support/cliente_http.hpp"
#include "support/firebird_servidor.hpp"
#include "support/processo.hpp"
#include "support/raiz_temporaria.hpp"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>

namespace orvalis {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using namespace std::chrono_literals;

struct Execucao {
    int status = -1;
    std::string saida;  // both streams
};

Execucao Rodar(const std::string& comando) {
    Execucao e;
    FILE* p = ::popen(("cd / && " + comando + " 2>&1").c_str(), "r");
    char buf[1024];
    while (p && std::fgets(buf, sizeof buf, p)) e.saida += buf;
    int st = p ? ::pclose(p) : -1;
    e.status = (st != -1 && WIFEXITED(st)) ? WEXITSTATUS(st) : -1;
    return e;
}

bool Esperar(const std::function<bool()>& pronto, std::chrono::milliseconds limite = 60s) {
    for (auto fim = std::chrono::steady_clock::now() + limite; std::chrono::steady_clock::now() < fim;) {
        if (pronto()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return pronto();
}

using teste::Contar;

class FirebirdServidor : public ::testing::Test {
protected:
    // One server for the whole suite; each test has databases of its own on it.
    static inline std::unique_ptr<teste::ServidorFirebird> fb;
    static void SetUpTestSuite() { fb = std::make_unique<teste::ServidorFirebird>(); }
    static void TearDownTestSuite() { fb.reset(); }

    std::string nome;  // this test's database file on the server
    std::vector<std::unique_ptr<teste::RaizTemporaria>> raizes;

    void SetUp() override {
        ASSERT_TRUE(fb->Pronto()) << fb->Erro();
        nome = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".fdb";
    }

    std::string Endereco() const { return fb->Endereco(nome); }
    // An installation of `programas` whose [banco] caminho names this test's database on the
    // server (or `caminho`); `extras` are more lines of parametros.ini.
    teste::RaizTemporaria& NovaInstalacao(std::initializer_list<const char*> programas, const std::string& extras = {},
                                          const std::string& caminho = {}, const std::string& senha = {}) {
        auto& r = *raizes.emplace_back(std::make_unique<teste::RaizTemporaria>());
        for (const char* p : programas) r.Instalar(p);
        std::ofstream(r.Raiz() / "configs/parametros.ini")
            << extras << "\n[banco]\ncaminho=" << (caminho.empty() ? Endereco() : caminho)
            << "\nusuario=SYSDBA\nsenha=" << (senha.empty() ? fb->Senha() : senha) << "\n";
        return r;
    }
    static std::string Programa(const teste::RaizTemporaria& r, const char* nome) {
        return "'" + (r.Raiz() / "bin" / nome).string() + "'";
    }
    // A session of this process on the server's database.
    std::unique_ptr<soci::session> Sessao() const {
        return AbrirSessao("firebird", ConexaoFirebird(Endereco(), "SYSDBA", fb->Senha()));
    }
    void CriarComAdmin(const teste::RaizTemporaria& r) {
        Execucao e = Rodar(Programa(r, "orvalis-db") + " init");
        ASSERT_EQ(e.status, 0) << e.saida;
        e = Rodar("echo 'Adm1n senha' | " + Programa(r, "orvalis-db") + " admin admin");
        ASSERT_EQ(e.status, 0) << e.saida;
    }
};

TEST(EnderecoBanco, SplitsAServersDatabaseFromALocalFile) {
    struct Caso {
        const char* caminho;
        const char* servidor;
        const char* arquivo;
    };
    for (Caso c : {Caso{"/srv/orvalis/db/dados.fdb", "", "/srv/orvalis/db/dados.fdb"},
                   Caso{"db/dados.fdb", "", "db/dados.fdb"},
                   Caso{"/pasta:com/dois:pontos.fdb", "", "/pasta:com/dois:pontos.fdb"},
                   Caso{"fbhost:/var/lib/firebird/dados.fdb", "fbhost", "/var/lib/firebird/dados.fdb"},
                   Caso{"127.0.0.5/3051:/dados/x.fdb", "127.0.0.5/3051", "/dados/x.fdb"},
                   Caso{"fbhost/gds_db:/dados/x.fdb", "fbhost/gds_db", "/dados/x.fdb"},
                   Caso{"[::1]/3050:/dados/x.fdb", "[::1]/3050", "/dados/x.fdb"},
                   Caso{"fbhost:apelido", "fbhost", "apelido"},
                   Caso{"fbhost/:/x.fdb", "", "fbhost/:/x.fdb"},
                   Caso{"fbhost:", "", "fbhost:"}}) {
        EnderecoBanco e = DividirEnderecoBanco(c.caminho);
        EXPECT_EQ(e.servidor, c.servidor) << c.caminho;
        EXPECT_EQ(e.arquivo, c.arquivo) << c.caminho;
        EXPECT_EQ(e.Banco(), c.caminho);
    }
    EXPECT_EQ(DividirEnderecoBanco("h/3051:/d/x.fdb").GerenteServicos(), "h/3051:service_mgr");
    EXPECT_EQ(DividirEnderecoBanco("/d/x.fdb").GerenteServicos(), "service_mgr");
}

// orvalis-db creates the database on the server (not a local file) and adds administrators to
// it; it tells a missing database on the server from a server that refuses the login.
TEST_F(FirebirdServidor, OrvalisDbCreatesTheDatabaseOnTheServerAndAddsAdministrators) {
    auto& r = NovaInstalacao({ORVALIS_DB_BIN});
    const std::string ferramenta = Programa(r, "orvalis-db");
    Execucao e = Rodar(ferramenta + " init");
    ASSERT_EQ(e.status, 0) << e.saida;
    EXPECT_TRUE(fs::exists(fb->Arquivo(nome)));
    EXPECT_FALSE(fs::exists(r.Raiz() / "db/dados.fdb"));
    e = Rodar(ferramenta + " init");
    EXPECT_EQ(e.status, 1);
    EXPECT_NE(e.saida.find("já existe"), std::string::npos) << e.saida;

    e = Rodar("echo 'S3nha forte' | " + ferramenta + " admin admin");
    ASSERT_EQ(e.status, 0) << e.saida;
    e = Rodar("echo outra | " + ferramenta + " admin admin");
    EXPECT_EQ(e.status, 1);
    EXPECT_NE(e.saida.find("Já existe um usuário"), std::string::npos) << e.saida;
    auto s = Sessao();
    Tabela u = Consultar(*s, "select login, senha, administrador from usuarios");
    ASSERT_EQ(u.Linhas(), 1u);
    EXPECT_EQ(u.Texto(0, "LOGIN"), "admin");
    EXPECT_EQ(u.Inteiro(0, "ADMINISTRADOR"), 1);
    EXPECT_EQ(DecifrarSenha(u.Texto(0, "SENHA")), "S3nha forte");

    struct Caso {
        const char* oQue;
        std::string caminho, senha;
        const char* espera;
        const char* naoEspera;
    };
    for (const Caso& c : {Caso{"banco ausente no servidor", fb->Endereco("nenhum.fdb"), {}, "não existe", nullptr},
                          Caso{"senha errada", {}, "errada", "Erro: ", "não existe"}}) {
        SCOPED_TRACE(c.oQue);
        auto& outra = NovaInstalacao({ORVALIS_DB_BIN}, {}, c.caminho, c.senha);
        e = Rodar("echo x | " + Programa(outra, "orvalis-db") + " admin outro");
        EXPECT_EQ(e.status, 1);
        EXPECT_NE(e.saida.find(c.espera), std::string::npos) << e.saida;
        if (c.naoEspera) EXPECT_EQ(e.saida.find(c.naoEspera), std::string::npos) << e.saida;
    }
    EXPECT_FALSE(fs::exists(fb->Arquivo("nenhum.fdb")));
}

// Two servers (two installations, as on two machines) on one server database: a session key
// made on one is accepted by the other, and what one writes the other reads.
TEST_F(FirebirdServidor, TwoServersShareTheDatabaseAndItsSessionKeys) {
    const unsigned short portaA = teste::PortaLivreTeste(), portaB = teste::PortaLivreTeste();
    auto secao = [](unsigned short porta) {
        return "[servidor]\nporta=" + std::to_string(porta) + "\nendereco=127.0.0.1\ncache_chaves_ms=0\n";
    };
    auto& a = NovaInstalacao({ORVALIS_DB_BIN, ORVALIS_SERVIDOR_BIN}, secao(portaA));
    auto& b = NovaInstalacao({ORVALIS_SERVIDOR_BIN}, secao(portaB));
    ASSERT_NO_FATAL_FAILURE(CriarComAdmin(a));
    teste::Processo servidorA((a.Raiz() / "bin/servidor").string()), servidorB((b.Raiz() / "bin/servidor").string());
    ASSERT_TRUE(teste::EsperarPorta(portaA, 30s)) << a.LerArquivo("logs/servidor.log");
    ASSERT_TRUE(teste::EsperarPorta(portaB, 30s)) << b.LerArquivo("logs/servidor.log");

    auto chamar = [](unsigned short porta, const std::string& metodo, const json::array& params) {
        teste::RespostaHttp r = teste::ConexaoHttp(porta).Pedir("POST", "/datasnap/rest/TMetodosFH/" + metodo, json::serialize(params));
        json::error_code ec;
        return std::pair{r.status, json::parse(r.corpo, ec)};
    };
    auto [status, login] = chamar(portaA, "Login", {"admin", "Adm1n senha"});
    ASSERT_EQ(status, 200) << json::serialize(login);
    const std::string chaveA(login.at("result").at(1).as_string());
    ASSERT_FALSE(chaveA.empty()) << json::serialize(login);

    // the key from A works on B; a key nobody made does not
    auto [incluiu, corpo] = chamar(portaB, "UsuariosIncluir", {chaveA.c_str(), "Bia", "bia", "pw-bia", false});
    ASSERT_EQ(incluiu, 200) << json::serialize(corpo);
    EXPECT_EQ(corpo.at("result").at(2), true) << json::serialize(corpo);
    EXPECT_EQ(chamar(portaB, "UsuariosIncluir", {"00000000-0000-0000-0000-000000000000", "Cid", "cid", "pw", false}).first, 401);
    // the user B added logs in on A, and B accepts the key A gives him
    auto [statusBia, loginBia] = chamar(portaA, "Login", {"bia", "pw-bia"});
    ASSERT_EQ(statusBia, 200);
    const std::string chaveBia(loginBia.at("result").at(1).as_string());
    ASSERT_FALSE(chaveBia.empty()) << json::serialize(loginBia);
    // a non-administrator's key is known on B (403: recognised, not allowed), unlike no key (401)
    EXPECT_EQ(chamar(portaB, "UsuariosIncluir", {chaveBia.c_str(), "Dora", "dora", "pw", false}).first, 403);

    auto s = Sessao();
    EXPECT_EQ(ValorComoTexto(ValorUnico(*s, "select count(*) from usuarios")), "2");
    EXPECT_EQ(ValorComoTexto(ValorUnico(*s, "select count(*) from usuarios_sessoes")), "2");
    EXPECT_EQ(servidorA.Parar(), 0);
    EXPECT_EQ(servidorB.Parar(), 0);
}

// Collectors of two installations share a server database: each sees the other (their presence
// rows are on the server), and once one is killed (no clean-up of its own) the other counts
// itself alone after the lease time.
TEST_F(FirebirdServidor, CollectorsOfTwoInstallationsShareTheServerDatabase) {
    const std::string coletor = "[coletor]\nconcessao_s=3\n";
    auto& a = NovaInstalacao({ORVALIS_DB_BIN, COLETOR_BIN, TRAWLIX_BIN}, coletor);
    auto& b = NovaInstalacao({COLETOR_BIN, TRAWLIX_BIN}, coletor);
    ASSERT_NO_FATAL_FAILURE(CriarComAdmin(a));
    auto log = [](const teste::RaizTemporaria& r) { return r.LerArquivo("logs/coletor.log"); };

    auto primeiro = std::make_unique<teste::Processo>((a.Raiz() / "bin/coletor").string(), std::vector<std::string>{"-debug"});
    ASSERT_TRUE(Esperar([&] { return log(a).find("Coleta iniciada: 0 OLT(s)") != std::string::npos || !primeiro->Vivo(); }))
        << log(a);
    ASSERT_TRUE(primeiro->Vivo()) << log(a);

    teste::Processo segundo((b.Raiz() / "bin/coletor").string(), {"-debug"});
    EXPECT_TRUE(Esperar([&] { return log(b).find("0 OLT(s), 2 coletor(es)") != std::string::npos || !segundo.Vivo(); })) << log(b);
    EXPECT_TRUE(Esperar([&] { return log(a).find("0 OLT(s), 2 coletor(es)") != std::string::npos; })) << log(a);
    EXPECT_TRUE(segundo.Vivo());
    EXPECT_TRUE(primeiro->Vivo());

    ::kill(primeiro->Pid(), SIGKILL);
    primeiro->Esperar();
    const size_t desde = log(b).size();
    EXPECT_TRUE(Esperar([&] { return log(b).find("0 OLT(s), 1 coletor(es)", desde) != std::string::npos; })) << log(b);
    EXPECT_EQ(log(b).find("Erro"), std::string::npos) << log(b);
    EXPECT_EQ(segundo.Parar(), 0);
}

// refinor --console compacts a server's database through that server's services manager, with
// the files on the server's disk; it refuses while another program has the database open, and
// leaves it online and untouched then.
TEST_F(FirebirdServidor, RefinorCompactsTheServerDatabaseAndRefusesWhileItIsInUse) {
    const unsigned short porta = teste::PortaLivreTeste();
    auto& r = NovaInstalacao({ORVALIS_DB_BIN, ORVALIS_SERVIDOR_BIN, REFINOR_BIN},
                             "[servidor]\nporta=" + std::to_string(porta) + "\nendereco=127.0.0.1\n");
    ASSERT_NO_FATAL_FAILURE(CriarComAdmin(r));
    {
        // 30000 rows written, 20000 deleted: the file keeps the space the restore gives back
        auto s = Sessao();
        *s << "insert into onus_snmp_coleta (ip_olt, oid, serial, sv, hvfull, hv, online, sinal) "
              "with recursive c (i) as (select 0 from rdb$database union all select i + 1 from c where i < 999) "
              "select '10.0.0.' || (a.i / 100), a.i * 1000 + b.i, 'FHTT' || lpad(a.i * 1000 + b.i, 8, '0'), 'RP2520', "
              "'WKE2.134.331A', '31A', mod(b.i, 2), -20.5 from c a join c b on b.i < 1000 where a.i < 30";
        s->commit();
        *s << "delete from onus_snmp_coleta where mod(oid, 3) <> 0";
        s->commit();
        // a read of every row lets the engine collect the deleted versions
        ValorUnico(*s, "select count(*) from onus_snmp_coleta");
        s->commit();
    }
    auto conteudo = [&] {
        auto s = Sessao();
        return ValorComoTexto(ValorUnico(*s, "select count(*) || '/' || sum(online) || '/' || min(serial) || '/' || max(serial) from onus_snmp_coleta")) +
               "|" + ValorComoTexto(ValorUnico(*s, "select login from usuarios"));
    };
    const std::string antes = conteudo();
    ASSERT_EQ(antes.substr(0, antes.find('/')), "10000");
    const auto tamanhoAntes = fs::file_size(fb->Arquivo(nome));

    // 1. the server is running on it: refused, and the database stays in normal use
    {
        teste::Processo servidor((r.Raiz() / "bin/servidor").string());
        ASSERT_TRUE(teste::EsperarPorta(porta, 30s)) << r.LerArquivo("logs/servidor.log");
        Execucao e = Rodar(Programa(r, "refinor") + " --console");
        EXPECT_EQ(e.status, 1) << e.saida;
        EXPECT_NE(e.saida.find(std::string(refinor::kTextoEmUso)), std::string::npos) << e.saida;
        auto [status, corpo] = [&] {
            teste::RespostaHttp h = teste::ConexaoHttp(porta).Pedir(
                "POST", "/datasnap/rest/TMetodosFH/Login", json::serialize(json::array{"admin", "Adm1n senha"}));
            return std::pair{h.status, h.corpo};
        }();
        EXPECT_EQ(status, 200) << corpo;
        EXPECT_NE(corpo.find("-"), std::string::npos) << corpo;  // a session key: the server still writes
        EXPECT_EQ(servidor.Parar(), 0);
    }
    EXPECT_EQ(conteudo(), antes);
    EXPECT_FALSE(fs::exists(fb->Arquivo(nome + ".novo")));

    // 2. nobody else on it: compacted through the server, every row kept, back in normal use
    Execucao e = Rodar(Programa(r, "refinor") + " --console");
    ASSERT_EQ(e.status, 0) << e.saida;
    EXPECT_NE(e.saida.find("gbak:readied database " + fb->Arquivo(nome) + " for backup"), std::string::npos) << e.saida;
    // the trial restore, then the one over the original
    const size_t trial = e.saida.find("gbak:created database " + fb->Arquivo(nome) + ".novo,");
    const size_t final = e.saida.find("gbak:created database " + fb->Arquivo(nome) + ",");
    EXPECT_LT(trial, final) << e.saida;
    EXPECT_NE(final, std::string::npos) << e.saida;
    EXPECT_NE(e.saida.find("10000 records restored", final), std::string::npos) << e.saida;
    EXPECT_TRUE(e.saida.ends_with(std::string(refinor::kTextoSucesso) + "\n")) << e.saida;
    EXPECT_EQ(conteudo(), antes);
    EXPECT_LT(fs::file_size(fb->Arquivo(nome)), tamanhoAntes);
    fs::path backup = fb->Arquivo(nome);
    backup.replace_extension(".fbk");
    EXPECT_GT(fs::file_size(backup), 0u);
    EXPECT_FALSE(fs::exists(fb->Arquivo(nome + ".novo")));
    EXPECT_FALSE(fs::exists(r.Raiz() / "db/dados.fbk"));
    // normal use: two programs at once
    auto s1 = Sessao();
    auto s2 = Sessao();
    EXPECT_EQ(ValorComoTexto(ValorUnico(*s2, "select count(*) from usuarios")), "1");
}

}  // namespace
}  // namespace orvalis

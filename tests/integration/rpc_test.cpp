// The RPC frame in process: the dispatcher with its registry over a real database file.
#include "common/cifra.hpp"
#include "common/texto.hpp"
#include "servidor/methods/acesso/acesso.hpp"
#include "servidor/methods/grupos.hpp"
#include "servidor/rpc/despachante.hpp"
#include "support/raiz_temporaria.hpp"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

namespace json = boost::json;

namespace orvalis {
namespace {

using teste::RaizTemporaria;

class Rpc : public ::testing::Test {
protected:
    RaizTemporaria& raiz = RaizTemporaria::Compartilhada();
    ArquivoLog log{raiz.Raiz() / "logs" / "servidor.log"};
    std::unique_ptr<TServerContainer1> container;
    std::unique_ptr<GerenciadorSessoes> sessoes;
    std::unique_ptr<Despachante> despachante;

    void Montar(const std::string& senhaManutencao, long long cacheChavesMs = 0) {
        despachante.reset();
        sessoes.reset();
        container.reset();
        Configuracao c = LerConfiguracao(Parametros(""));
        c.senhaManutencao = senhaManutencao;
        c.cacheChavesMs = cacheChavesMs;
        auto pool = std::make_unique<PoolBanco>("firebird", RaizTemporaria::Conexao(raiz.Banco()), 4);
        container = std::make_unique<TServerContainer1>(raiz.Inst(), c, std::move(pool));
        sessoes = std::make_unique<GerenciadorSessoes>(FabricaMetodos(*container), std::chrono::minutes(30));
        despachante = std::make_unique<Despachante>(*container, *sessoes, RegistroMetodos());
    }

    void SetUp() override {
        std::filesystem::remove(log.Caminho());
        DefinirLogPadrao(&log);
        raiz.CriarBanco(EsquemaAtual());
        Montar("Manut#2026");
    }
    void TearDown() override {
        despachante.reset();
        sessoes.reset();
        container.reset();
        DefinirLogPadrao(nullptr);
    }

    Resposta Chamar(const std::string& metodo, json::array params, const std::string& bearer = "") {
        Requisicao req;
        req.metodo = "POST";
        req.alvo = "/datasnap/rest/TMetodosFH/" + metodo;
        req.corpo = json::serialize(params);
        req.ip = "127.0.0.9";
        if (!bearer.empty()) req.cabecalhos.emplace_back("Authorization", "Bearer " + bearer);
        return despachante->Atender(req);
    }
    json::array Resultado(const std::string& metodo, json::array params) {
        Resposta r = Chamar(metodo, std::move(params));
        EXPECT_EQ(r.status, 200) << metodo << ": " << r.corpo;
        return json::parse(r.corpo).at("result").as_array();
    }

    void Sql(const std::string& sql, const ParametrosSql& p = {}) {
        auto s = container->BancoSistema().Obter();
        Executar(*s, sql, p);
        s.Commit();
    }
    std::string Valor1(const std::string& sql, const ParametrosSql& p = {}) {
        auto s = container->BancoSistema().Obter();
        return ValorComoTexto(ValorUnico(*s, sql, p));
    }
    int NovoUsuario(const std::string& login, const std::string& senha, bool adm) {
        return teste::NovoUsuario(container->BancoSistema(), login, senha, adm);
    }
    std::string Entrar(const std::string& login, const std::string& senha) {
        auto r = Resultado("Login", {login.c_str(), senha.c_str()});
        return std::string(r[1].as_string());
    }
    std::string Log() const { return raiz.LerArquivo("logs/servidor.log"); }
};

TEST_F(Rpc, LoginCreatesOneSessionRowAndRefusesBadCredentials) {
    int id = NovoUsuario("maria", "s3nha", false);
    struct Caso {
        const char *login, *senha;
    };
    for (Caso c : {Caso{"maria", ""}, Caso{"maria", " \t"}, Caso{"", "s3nha"}, Caso{"maria", "errada"}, Caso{"ninguem", "s3nha"},
                   Caso{"MARIA", "s3nha"}}) {
        auto r = Resultado("Login", {c.login, c.senha});
        EXPECT_EQ(r, (json::array{"Usuário ou senha inválido!", "", "", 0, false})) << c.login << "/" << c.senha;
    }
    EXPECT_EQ(Valor1("select count(*) from usuarios_sessoes"), "0");

    auto r = Resultado("Login", {"maria", "s3nha"});
    EXPECT_EQ(r[0], "");
    std::string chave(r[1].as_string());
    EXPECT_TRUE(std::regex_match(chave, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"))) << chave;
    EXPECT_EQ(r[2], "Nome maria");
    EXPECT_EQ(r[3], id);
    EXPECT_EQ(r[4], true);
    auto s = container->BancoSistema().Obter();
    Tabela t = Consultar(*s, "select USUARIO_ID, USUARIO_LOGIN, GUID, IP, DATA from usuarios_sessoes");
    ASSERT_EQ(t.Linhas(), 1u);
    EXPECT_EQ(t.Texto(0, "GUID"), chave);
    EXPECT_EQ(t.Inteiro(0, "USUARIO_ID"), id);
    EXPECT_EQ(t.Texto(0, "IP"), "127.0.0.9");
    EXPECT_FALSE(t.Nulo(0, "DATA"));
    TMetodosFH m(*container);
    EXPECT_EQ(getIdUsuarioByKey(m, chave), id);
}

TEST_F(Rpc, MaintenanceLoginNeedsTheSettingAndStoresNothing) {
    auto r = Resultado("Login", {"dunpil", "Manut#2026"});
    ASSERT_EQ(r[4], true);
    EXPECT_EQ(r[2], "dunpil");
    EXPECT_EQ(r[3], 0);
    std::string chave(r[1].as_string());
    EXPECT_EQ(Valor1("select count(*) from usuarios_sessoes"), "0");
    TMetodosFH m(*container);
    EXPECT_EQ(getIdUsuarioByKey(m, chave), -1);
    // the key works as an administrator's, in memory only
    EXPECT_EQ(Chamar("GeraSenha", {chave.c_str(), "x"}).status, 200);
    EXPECT_EQ(Resultado("Login", {"dunpil", "errada"})[4], false);

    Montar("");  // setting empty: the maintenance login is off, whatever is typed
    EXPECT_EQ(Resultado("Login", {"dunpil", ""})[4], false);
    EXPECT_EQ(Resultado("Login", {"dunpil", "Manut#2026"})[4], false);
}

// The access matrix: every published method, whatever group added it, called by five kinds of
// caller, must answer as its declared rule says; one open to any key must not change users,
// grants or inventory (such a method wants a stricter rule), and one that changes them must be
// marked for the audit trail. The owner (user, grant, OLT, server and router
// all numbered 50) passes every rule that names one of them; the other user (60) holds the same
// kinds of things, numbered 60. Every device, stored or named in a call, is on 127.0.0.1 at a
// port where nothing listens, so a call that passes fails at once when it opens a connection.
TEST_F(Rpc, EveryMethodAnswersEachKindOfCallerAsItsRuleSays) {
    const std::string ilegivel = "zz";  // a stored secret that cannot be unscrambled
    for (int n : {50, 60}) {
        Sql("insert into usuarios (ID, NOME, LOGIN, SENHA, ADMINISTRADOR) values (:i, 'U', :l, :s, 0)",
            {n, "u" + std::to_string(n), CifrarSenha("pw")});
        Sql("insert into servidores_anm2k (ID, NOME, TIPO_SERVIDOR, HOST, TL1_PORTA, TL1_LOGIN, TL1_SENHA, INFORMIX_SENHA, UNM_HOST, "
            "UNM_SENHA) values (:i, 'NMS', 'UNM', '127.0.0.1', 1, 'tl1', :s, :s2, '127.0.0.1', :s3)",
            {n, ilegivel, ilegivel, ilegivel});
        Sql("insert into olts (ID, NOME, ID_SERVIDOR, ANM2K_OLT_ID, ANM2K_OLT_IP2, TELNET_PORTA, TELNET_SENHA, TELNET_SENHA_EN) "
            "values (:i, 'OLT', :s, :a, '127.0.0.1', 1, :t, :t2)", {n, n, n, ilegivel, ilegivel});
        Sql("insert into usuarios_olts (ID, ID_USUARIO, ID_OLT, API_KEY) values (:i, :u, :o, :k)",
            {n, n, n, std::string(32, n == 50 ? 'D' : 'O')});
        Sql("insert into mikrotiks (ID, NOME, HOST, PORTA_API, LOGIN, SENHA) values (:i, 'RB', '127.0.0.1', 1, 'a', :s)", {n, ilegivel});
        Sql("insert into usuarios_mikrotiks (ID_USUARIO, ID_MIKROTIK) values (:u, :m)", {n, n});
    }
    NovoUsuario("chefe", "2", true);
    const std::string dono = Entrar("u50", "pw"), outro = Entrar("u60", "pw"), apiOutro(32, 'O'), chefe = Entrar("chefe", "2");

    const std::string apiDono(32, 'D');
    // a text parameter naming an API key names the owner's
    auto exemplo = [&](const ParamInfo& p, int inteiro) -> json::value {
        switch (p.tipo) {
            case TipoParam::Texto: return IgualSemCaixa(p.nome, "ApiKey") ? apiDono.c_str() : "127.0.0.1";
            case TipoParam::Inteiro: return inteiro;
            case TipoParam::Booleano: return false;
            case TipoParam::DataHora: return "2020-01-01T00:00:00.000";
            case TipoParam::DataSets: return json::object{{"datasets", json::array{}}};
        }
        return nullptr;
    };
    // every integer input is `inteiro`: the owner's things are 50, nobody's are 999
    auto chamarCom = [&](const Metodo& m, const std::string& chave, int inteiro) {
        json::array params;
        for (const auto& p : m.parametros)
            if (p.direcao == Direcao::Entrada)
                params.push_back(&p == &m.parametros[0] && m.temKey ? json::value(chave) : exemplo(p, inteiro));
        return Chamar(m.nome, params, m.temKey ? "" : chave).status;
    };
    auto passa = [](int status) { return status != 401 && status != 403; };
    // what a method open to any key must leave as it found: users, grants, inventory
    auto inventario = [&] {
        std::string r;
        for (const char* t : {"usuarios", "usuarios_olts", "usuarios_mikrotiks", "permissoes", "servidores_anm2k", "olts", "olts_configs",
                              "olts_configs_onus", "olts_configs_vlans", "mikrotiks"})
            r += Valor1(std::string("select count(*) from ") + t) + ",";
        return r + Valor1("select cast(list(coalesce(API_KEY, '-'), ',') as varchar(8000)) from usuarios_olts") +
               Valor1("select cast(list(SENHA || ADMINISTRADOR, ',') as varchar(8000)) from usuarios");
    };
    int verificados = 0;
    for (const Metodo& m : RegistroMetodos().Metodos()) {
        SCOPED_TRACE(m.nome);
        const Acesso::Tipo regra = m.acesso.tipo;
        if (regra == Acesso::Tipo::Livre) {
            // the doors open to anyone are these two; a method published open by mistake fails here
            EXPECT_TRUE(m.nome == "Login" || m.nome == "TesteSimples");
            for (const std::string& chave : {std::string(), outro}) EXPECT_TRUE(passa(chamarCom(m, chave, 999)));
            continue;
        }
        // 1. no key, 2. malformed or unknown keys: nobody
        for (const std::string& chave : {std::string(), std::string("x"), std::string("00000000-0000-0000-0000-000000000000"),
                                         std::string(32, 'k')})
            EXPECT_EQ(chamarCom(m, chave, 50), 401) << "chave '" << chave << "'";
        // 3. another user's session key and 4. another user's API key, on the owner's things
        const bool qualquerUm = regra == Acesso::Tipo::Autenticado;
        for (const std::string* chave : {&outro, &apiOutro}) {
            const std::string antes = qualquerUm ? inventario() : std::string();
            int status = chamarCom(m, *chave, 50);
            if (qualquerUm) EXPECT_TRUE(passa(status)) << status;
            // a method open to any key that changes users, grants or inventory wants a stricter rule
            if (qualquerUm) EXPECT_EQ(inventario(), antes) << "um método aberto a qualquer chave mudou o cadastro";
            else EXPECT_EQ(status, 403) << (chave == &outro ? "sessão de outro usuário" : "chave de API de outro usuário");
        }
        // 5. the own key: the owner for what a rule admits him to, an administrator for everything
        if (regra != Acesso::Tipo::Administrador)
            EXPECT_TRUE(passa(chamarCom(m, dono, 50)) || passa(chamarCom(m, apiDono, 50))) << "chave do dono";
        const std::string antes = inventario(), auditadas = Valor1("select count(*) from auditoria");
        int status = chamarCom(m, chefe, 999);
        EXPECT_TRUE(passa(status)) << "administrador: " << status;
        // a method that changed users, grants or inventory is marked as changing something, and a
        // marked one leaves one audit row per call that ran, an unmarked one none
        if (inventario() != antes) EXPECT_TRUE(m.auditoria.has_value()) << "mudou o cadastro sem deixar linha de auditoria";
        EXPECT_EQ(std::stoll(Valor1("select count(*) from auditoria")), std::stoll(auditadas) + (m.auditoria ? 1 : 0));
        ++verificados;
    }
    EXPECT_GT(verificados, 60);
    auto r = json::parse(Chamar("GeraSenha", {"x", "y"}).corpo);
    EXPECT_EQ(r.at("error"), "Chave de acesso inválida!");
    EXPECT_EQ(json::parse(Chamar("GeraSenha", {outro.c_str(), "y"}).corpo).at("error"), "Acesso negado!");
}

TEST_F(Rpc, KeysOfDeletedUsersStopWorking) {
    int id = NovoUsuario("temp", "t", true);
    std::string chave = Entrar("temp", "t");
    EXPECT_EQ(Resultado("UserIsAdmin", {chave.c_str(), id})[1], true);
    Sql("delete from usuarios where id = :id", {id});
    EXPECT_EQ(Chamar("UserIsAdmin", {chave.c_str(), id}).status, 401);
    EXPECT_EQ(Valor1("select count(*) from usuarios_sessoes"), "1");  // session rows stay
}

TEST_F(Rpc, ResolvedKeysAreTrustedBrieflyAndForgottenOnDemand) {
    Montar("", 400);
    int id = NovoUsuario("temp", "t", false);
    std::string chave = Entrar("temp", "t");
    EXPECT_EQ(Chamar("UserIsAdmin", {chave.c_str(), id}).status, 200);
    Sql("delete from usuarios where id = :id", {id});
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(Chamar("UserIsAdmin", {chave.c_str(), id}).status, 401);  // expired from the cache

    int outro = NovoUsuario("outro", "o", false);
    chave = Entrar("outro", "o");
    EXPECT_EQ(Chamar("UserIsAdmin", {chave.c_str(), outro}).status, 200);
    Sql("delete from usuarios where id = :id", {outro});
    container->EsquecerChaves();
    EXPECT_EQ(Chamar("UserIsAdmin", {chave.c_str(), outro}).status, 401);
}

// Calls of one key that arrive together, when its use is due to be written, all write the same
// row: every one of them is still served (the engine refuses all writers of the row but one).
TEST_F(Rpc, CallsOfOneKeyTogetherWhenItsUseIsDueAreAllServed) {
    int id = NovoUsuario("juntos", "j", true);
    std::string chave = Entrar("juntos", "j");
    const DataHora antes{DataHora::Agora().dias - 10.0 / 1440};  // ten minutes ago: due again
    for (int rodada = 0; rodada < 5; ++rodada) {
        Sql("update usuarios_sessoes set ULTIMO_USO = :t", {antes});
        std::atomic<int> prontos{0}, falhas{0};
        std::vector<std::thread> ts;
        for (int i = 0; i < 12; ++i)
            ts.emplace_back([&] {
                for (++prontos; prontos < 12;) std::this_thread::yield();
                Resposta r = Chamar("UserIsAdmin", {chave.c_str(), id});
                if (r.status != 200) ++falhas, ADD_FAILURE() << r.status << " " << r.corpo;
            });
        for (auto& t : ts) t.join();
        ASSERT_EQ(falhas, 0) << "round " << rodada;
        EXPECT_EQ(Valor1("select count(*) from usuarios_sessoes where ULTIMO_USO > :t", {antes}), "1");  // written again
    }
}

TEST_F(Rpc, PermissionWordBindsUserMenuAndOlt) {
    int u = NovoUsuario("tec", "t", false);
    std::string chave = Entrar("tec", "t");
    Sql("insert into olts (ID, NOME) values (3, 'a')");
    Sql("insert into olts (ID, NOME) values (4, 'b')");
    Sql("insert into usuarios_olts (ID, ID_USUARIO, ID_OLT, API_KEY) values (10, :u, 3, :k)", {u, std::string(32, 'A')});
    Sql("insert into usuarios_olts (ID, ID_USUARIO, ID_OLT) values (11, :u, 4)", {u});
    Sql("insert into permissoes (ID_USUARIO, ID_OLT, MENU, PERMISSAO) values (:u, 3, '12', :p)",
        {u, CifrarSenha(Formatar("%03d0120031", u))});
    EXPECT_EQ(Resultado("PermissoesVerifica", {chave.c_str(), 10, "12"})[0], true);
    EXPECT_EQ(Resultado("PermissoesVerifica", {std::string(32, 'A').c_str(), 10, "12"})[0], true);  // by API key
    EXPECT_EQ(Resultado("PermissoesVerifica", {chave.c_str(), 10, "13"})[0], false);
    EXPECT_EQ(Resultado("PermissoesVerifica", {chave.c_str(), 11, "12"})[0], false);
    Sql("update permissoes set ID_OLT = 4");  // moving the row does not move the permission
    EXPECT_EQ(Resultado("PermissoesVerifica", {chave.c_str(), 11, "12"})[0], false);

    EXPECT_EQ(Log(), "");
    EXPECT_EQ(Resultado("PermissoesVerifica", {chave.c_str(), 10, "abc"})[0], false);
    EXPECT_EQ(Resultado("PermissoesVerifica", {chave.c_str(), 10, "12 or 1=1"})[0], false);
    auto linhas = Linhas(Log());
    ASSERT_EQ(linhas.size(), 3u);
    EXPECT_NE(linhas[0].find("-> Erro [PermissoesVerifica]: "), std::string::npos);

    // a 32-character key without a grant is refused at the door, and raises in the body
    Sql("update usuarios_olts set API_KEY = null");
    EXPECT_EQ(Chamar("PermissoesVerifica", {std::string(32, 'A').c_str(), 10, "12"}).status, 401);
    TMetodosFH m(*container);
    EXPECT_THROW(PermissoesVerifica(m, std::string(32, 'A'), 10, "12"), std::runtime_error);
}

TEST_F(Rpc, PermissionWordKeepsTheSignOfNegativeNumbers) {
    Sql("insert into usuarios_olts (ID, ID_USUARIO, ID_OLT) values (20, 1, -5)");
    Sql("insert into permissoes (ID_USUARIO, ID_OLT, MENU, PERMISSAO) values (-1, -5, '7', :p)", {CifrarSenha("-001007-0051")});
    std::string manut(Resultado("Login", {"dunpil", "Manut#2026"})[1].as_string());
    EXPECT_EQ(Resultado("PermissoesVerifica", {manut.c_str(), 20, "7"})[0], true);
}

TEST_F(Rpc, StoredSecretsAndLookups) {
    int admin = NovoUsuario("adm", "a", true);
    std::string chave = Entrar("adm", "a");
    std::string tl1 = CifrarSenha("tl1pw"), unm = CifrarSenha("unmpw");
    Sql("insert into servidores_anm2k (ID, NOME, TL1_SENHA, UNM_SENHA, INFORMIX_SENHA) values (7, 's', :t, :u, :i)",
        {tl1, unm, CifrarSenha("ifx")});
    EXPECT_EQ(Resultado("GetSenhaTL1", {chave.c_str(), 7})[0].as_string(), tl1);
    EXPECT_EQ(Resultado("GetSenhaInformix", {chave.c_str(), 7})[0].as_string(), tl1);
    EXPECT_EQ(Resultado("GetSenhaUNM", {chave.c_str(), 7})[0].as_string(), unm);
    EXPECT_EQ(Resultado("GetSenhaTL1", {chave.c_str(), 99})[0], "");
    EXPECT_EQ(DecifrarSenha(std::string(Resultado("GeraSenha", {chave.c_str(), "abc"})[0].as_string())), "abc");

    Sql("insert into olts (ID, NOME, ID_SERVIDOR, ANM2K_OLT_ID) values (30, 'o', 7, 555)");
    Sql("insert into usuarios_olts (ID, ID_USUARIO, ID_OLT, API_KEY) values (40, :u, 30, :k)", {admin, std::string(32, 'B')});
    EXPECT_EQ(Resultado("getUsuarioOltID", {chave.c_str(), 7, 555})[0], 40);
    EXPECT_EQ(Resultado("getUsuarioOltID", {chave.c_str(), 7, 556})[0], 0);
    EXPECT_EQ(Resultado("getUsuarioOltIdByAPI", {chave.c_str(), std::string(32, 'B').c_str()})[0], 40);
    EXPECT_EQ(Resultado("getUsuarioOltIdByAPI", {chave.c_str(), "nada"})[0], 0);
    EXPECT_EQ(Resultado("UserIsAdmin", {chave.c_str(), admin})[1], true);
    EXPECT_EQ(Resultado("UserIsAdmin", {chave.c_str(), 999})[1], false);
    // an operator does not learn the grant behind another user's API key
    NovoUsuario("op", "o", false);
    EXPECT_EQ(Resultado("getUsuarioOltIdByAPI", {Entrar("op", "o").c_str(), std::string(32, 'B').c_str()})[0], 0);
}

}  // namespace
}  // namespace orvalis

namespace orvalis {
namespace {

TEST_F(Rpc, SessionCountIsCappedByDroppingTheLeastRecentlyUsed) {
    GerenciadorSessoes g(FabricaMetodos(*container), std::chrono::minutes(30), 3);
    std::string a = g.Obter("").id, b = g.Obter("").id, c = g.Obter("").id;
    auto instancia = g.Obter(a).estado;  // a is now the most recent
    EXPECT_EQ(g.Obter(a).estado, instancia);
    std::string d = g.Obter("").id;  // drops b
    EXPECT_EQ(g.Quantidade(), 3u);
    EXPECT_EQ(g.Obter(a).id, a);
    EXPECT_EQ(g.Obter(c).id, c);
    EXPECT_EQ(g.Obter(d).id, d);
    EXPECT_NE(g.Obter(b).id, b);
    g.EncerrarTodas();
    EXPECT_EQ(g.Quantidade(), 0u);

    // a cap large enough is shared by parts, each dropping its own least recently used: the
    // total stays within the cap, and the sessions of the latest cap / parts calls all live on
    const size_t teto = GerenciadorSessoes::kPartes * 1024, ultimas = 1024;
    GerenciadorSessoes grande(FabricaMetodos(*container), std::chrono::minutes(30), teto);
    std::vector<std::string> ids;
    for (size_t i = 0; i < teto + 4000; ++i) ids.push_back(grande.Obter("").id);
    EXPECT_LE(grande.Quantidade(), teto);
    EXPECT_GT(grande.Quantidade(), teto - 1000);
    for (size_t i = ids.size() - ultimas; i < ids.size(); ++i) ASSERT_EQ(grande.Obter(ids[i]).id, ids[i]) << i;
    EXPECT_NE(grande.Obter(ids[0]).id, ids[0]);
    grande.EncerrarTodas();
    EXPECT_EQ(grande.Quantidade(), 0u);
}

}  // namespace
}  // namespace orvalis

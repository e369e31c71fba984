// The audit trail end to end: the server in this process on a real database file, the telnet OLT
// and RouterOS simulators, calls over HTTP; the rows read back from the table and through
// AuditoriaListar, and the removal of old rows while the server runs.
#include "common/json.hpp"
#include "sim/cli_sim.hpp"
#include "sim/routeros_sim.hpp"
#include "support/dados_wan.hpp"
#include "support/servidor_vivo.hpp"

#include <chrono>
#include <thread>

namespace orvalis {
namespace {

namespace json = boost::json;
using teste::Celula;
using teste::Linhas;

const char* const kChaveApi = "0123456789abcdef0123456789ABCDEF";
const char* const kSenhaManutencao = "Manut#Audit9";

class Auditoria : public teste::ServidorVivo {
protected:
    sim::SimuladorCLI olt;
    sim::SimuladorRouterOS ros;
    int tecnico = 0;
    std::string chaveTecnico;

    void SetUp() override {
        parametrosExtras += std::string("[seguranca]\nsenha_manutencao=") + kSenhaManutencao + "\n" + Auditoria_();
        teste::ServidorVivo::SetUp();
        Sql("insert into olts (ID, NOME, ANM2K_OLT_IP2, TELNET_PORTA, TELNET_LOGIN, TELNET_SENHA, TELNET_SENHA_EN) values "
            "(5, 'OLT-5', '127.0.0.1', :p, 'admin', :s, :e)",
            {int(olt.Porta()), CifrarSenha("adminpw"), CifrarSenha("enablepw")});
        tecnico = NovoUsuario("tec", "t", false);
        chaveTecnico = Entrar("tec", "t");
        Sql("insert into usuarios_olts (ID, ID_USUARIO, ID_OLT, API_KEY) values (7, :u, 5, :k)", {tecnico, kChaveApi});
        Sql("insert into mikrotiks (ID, NOME, HOST, PORTA_API, LOGIN, SENHA) values (3, 'RB-Centro', '127.0.0.1', :p, 'admin', :s)",
            {int(ros.Porta()), CifrarSenha("s3nha")});
        Sql("insert into usuarios_mikrotiks (ID_USUARIO, ID_MIKROTIK) values (:u, 3)", {tecnico});
    }
    // The [auditoria] section of a fixture that needs one.
    virtual std::string Auditoria_() const { return {}; }

    long long Linhas_() { return std::stoll(Valor1("select count(*) from auditoria")); }
    Tabela Ultima() { return Ler("select first 1 * from auditoria order by ID desc"); }
};

// Each kind of change leaves one row with who, from where, what, on what, with which arguments
// and how it ended; secrets (passwords, API keys, the caller's key) appear in no column.
TEST_F(Auditoria, EachChangingCallLeavesOneRowWithSecretsMasked) {
    const std::string manutencao(Resultado("Login", {"dunpil", kSenhaManutencao})[1].as_string());
    Tabela wan = teste::TabelaDadosWan();
    wan.Adicionar({"router", "pppoe", 100, "LAN1", true, "cliente1", "PppSegredo#7", "", "", "", "", "", false, 0});
    const json::value pedidoWan = DataSetsParaJson(TFDJSONDataSets(std::move(wan)));
    ros.Tabela("/ip/dhcp-server/lease", {{{"active-address", "127.0.0.5"}, {"active-mac-address", "AA:BB:CC:DD:EE:FF"}}});

    struct Caso {
        const char* metodo;
        json::array params;
        int usuario;            // ID_USUARIO expected (0: the new user of the first case)
        const char* tipoChave;
        std::string alvo;       // "@": the ID this call answered; "#": the new user's ID
        int status;
        std::string erro;       // the start of ERRO ("" = none)
        std::string argumento;  // a piece ARGUMENTOS must hold
    };
    int novo = 0;
    std::vector<Caso> casos{
        {"UsuariosIncluir", {admin.c_str(), "Nova", "nova", "Segredo#User1", false}, idAdmin, "sessao", "usuário @", 200, "",
         R"("Senha":"***")"},
        {"UsuariosoOltIncluir", {admin.c_str(), idAdmin, 5}, idAdmin, "sessao", "usuário " + std::to_string(idAdmin) + " OLT 5", 200,
         "", R"("idOLT":5)"},
        // a key of the wrong length is refused inside the body: recorded with its error, still masked
        {"UsuariosOltsConfigurarApiKey", {admin.c_str(), 7, "ChaveApiCurta#9"}, idAdmin, "sessao", "concessão 7", 400,
         "A chave de API deve ter", R"("ApiKey":"***")"},
        {"UsuariosOltsConfigurarApiKey", {admin.c_str(), 7, "fedcba9876543210FEDCBA9876543210"}, idAdmin, "sessao", "concessão 7",
         200, "", R"("ApiKey":"***")"},
        {"MikrotikIncluir", {admin.c_str(), "RB-Norte", "127.0.0.1", "adm", "Roteador#Pw2", 8728}, idAdmin, "sessao", "Mikrotik @",
         200, "", R"("Senha":"***")"},
        {"OltsConfigsVlansAddEdit",
         {admin.c_str(), teste::Registro({{"ID_OLT", 5}, {"SLOT", 1}, {"PORTA", 2}, {"VLAN_ID", 100}, {"ID_MIKROTIK", 3}})}, idAdmin,
         "sessao", "OLT 5 VLAN 1/2", 200, "", R"("VLAN_ID")"},
        // the grant's new API key, set just above
        {"CliOnuWanConfigura", {"fedcba9876543210FEDCBA9876543210", 7, 1, 2, 1, pedidoWan}, tecnico, "api", "OLT 5 ONU 1/2/1", 200, "",
         R"("***")"},
        {"MikrotikDesconectaCliente", {chaveTecnico.c_str(), 3, false, "AA:BB:CC:DD:EE:FF"}, tecnico, "sessao",
         "Mikrotik 3 cliente AA:BB:CC:DD:EE:FF", 200, "", R"("PPPoE":false)"},
        // a device write that fails: the method's own error text
        {"MikrotikDesconectaCliente", {manutencao.c_str(), 99, true, "ninguem"}, -1, "manutencao", "Mikrotik 99 cliente ninguem", 200,
         "Mikrotik não localizado!", R"("Login":"ninguem")"},
        {"UsuariosExcluir", {manutencao.c_str(), 0}, -1, "manutencao", "usuário #", 200, "", ""},
    };
    const std::vector<std::string> segredos{"Segredo#User1", "ChaveApiCurta#9", "fedcba9876543210FEDCBA9876543210", "Roteador#Pw2",
                                            "PppSegredo#7", kChaveApi, admin, chaveTecnico, manutencao};
    for (Caso& c : casos) {
        SCOPED_TRACE(c.metodo);
        if (novo && c.params.size() > 1 && c.params[1].is_int64() && c.params[1].as_int64() == 0) c.params[1] = novo;
        const long long antes = Linhas_();
        auto [status, corpo] = Chamar(c.metodo, c.params);
        ASSERT_EQ(status, c.status) << json::serialize(corpo);
        if (std::string(c.metodo) == "UsuariosIncluir") novo = int(corpo.at("result").at(1).as_int64());
        std::string alvo = c.alvo;
        if (auto p = alvo.find('@'); p != std::string::npos) alvo.replace(p, 1, json::serialize(corpo.at("result").at(1)));
        if (auto p = alvo.find('#'); p != std::string::npos) alvo.replace(p, 1, std::to_string(novo));
        ASSERT_EQ(Linhas_(), antes + 1);
        Tabela t = Ultima();
        EXPECT_EQ(t.Texto(0, "METODO"), c.metodo);
        EXPECT_EQ(t.Inteiro(0, "ID_USUARIO"), c.usuario);
        EXPECT_EQ(t.Texto(0, "TIPO_CHAVE"), c.tipoChave);
        EXPECT_EQ(t.Texto(0, "IP"), "127.0.0.1");
        EXPECT_EQ(t.Texto(0, "ALVO"), alvo);
        EXPECT_EQ(t.Inteiro(0, "STATUS"), c.status);
        EXPECT_TRUE(t.Texto(0, "ERRO").starts_with(c.erro) && (c.erro.empty() == t.Texto(0, "ERRO").empty())) << t.Texto(0, "ERRO");
        const std::string argumentos = t.Texto(0, "ARGUMENTOS");
        EXPECT_NE(argumentos.find(c.argumento), std::string::npos) << argumentos;
        EXPECT_TRUE(json::parse(argumentos).is_object());
        std::string tudo;
        for (size_t i = 0; i < t.Colunas().size(); ++i) tudo += ValorComoTexto(t.Obter(0, i)) + "\n";
        for (const std::string& s : segredos) EXPECT_EQ(tudo.find(s), std::string::npos) << "segredo à vista: " << s << "\n" << tudo;
        EXPECT_FALSE(t.Nulo(0, "DATA"));
    }
    // what the done calls did is there, and the out parameters were kept
    EXPECT_EQ(Valor1("select RESULTADO from auditoria where METODO = 'UsuariosIncluir'"),
              R"({"ID":)" + std::to_string(novo) + R"(,"result":true})");
    EXPECT_TRUE(ros.Linhas("/ip/dhcp-server/lease").empty());
    EXPECT_EQ(olt.servicos.Wans({1, 2, 1}).size(), 1u);

    // reads, and calls refused before their body ran, leave nothing
    const long long antes = Linhas_();
    for (const auto& [metodo, params] : std::vector<std::pair<const char*, json::array>>{
             {"Usuarios", {admin.c_str()}},
             {"CliLanListar", {chaveTecnico.c_str(), 7, 1, 2, 1}},
             {"MikrotikConectadosListar", {chaveTecnico.c_str(), 3, true, true}},
             {"AuditoriaListar", {admin.c_str(), "1899-12-30T00:00:00.000", "1899-12-30T00:00:00.000", 0, "", 1}},
             {"UsuariosExcluir", {chaveTecnico.c_str(), idAdmin}},   // 403
             {"MikrotikExcluir", {"nao-e-chave", 3}}})              // 401
        Chamar(metodo, params);
    EXPECT_EQ(Linhas_(), antes);

    // rows are never changed, only removed
    EXPECT_THROW(Sql("update auditoria set ERRO = 'x'"), std::exception);
}

// A row that cannot be written is logged and the call's answer stays as it was: a router
// disconnection that was done is not reported as failed.
TEST_F(Auditoria, AFailedAuditWriteLeavesTheDoneCallDone) {
    Sql("create exception auditoria_teste 'sem auditoria'");
    Sql("create trigger auditoria_teste for auditoria before insert position 5 as begin exception auditoria_teste; end");
    ros.Tabela("/ppp/active", {{{"name", "joao-forjado"}, {"address", "100.64.0.1"}}});
    auto r = Resultado("MikrotikDesconectaCliente", {chaveTecnico.c_str(), 3, true, "joao-forjado"});
    EXPECT_EQ(r, (json::array{"", true}));
    EXPECT_TRUE(ros.Linhas("/ppp/active").empty());
    EXPECT_EQ(Linhas_(), 0);
    const std::string log = Log();
    EXPECT_NE(log.find("Erro [Auditoria]: MikrotikDesconectaCliente: "), std::string::npos) << log;
    EXPECT_EQ(log.find("joao-forjado"), std::string::npos) << log;  // no caller text in the log
}

// AuditoriaListar: administrators only, newest first, 100 rows a page, filters by time, user
// and method.
TEST_F(Auditoria, ListingPagesAndFiltersNewestFirst) {
    {
        auto s = banco->Obter();
        // 250 rows a minute apart, from 2026-03-01 00:00: users 1, 2, 3 in turn, two methods
        for (int i = 0; i < 250; ++i)
            Executar(*s,
                     "insert into auditoria (DATA, ID_USUARIO, TIPO_CHAVE, IP, METODO, ALVO, ARGUMENTOS, STATUS) "
                     "values (:d, :u, 'sessao', '127.0.0.1', :m, :a, '{}', 200)",
                     {DataHora::De(2026, 3, 1, i / 60, i % 60), i % 3 + 1, std::string(i % 2 ? "OltsEditar" : "UsuariosIncluir"),
                      "n" + std::to_string(i)});
        s.Commit();
    }
    const char* zero = "1899-12-30T00:00:00.000";
    auto pagina = [&](const std::string& chave, const char* de, const char* ate, int usuario, const char* metodo, int p) {
        auto r = Resultado("AuditoriaListar", {chave.c_str(), de, ate, usuario, metodo, p});
        EXPECT_EQ(r.at(0), "");
        std::vector<std::string> alvos;
        for (size_t i = 0; i < Linhas(r.at(1)).size(); ++i) alvos.emplace_back(Celula(r.at(1), i, "ALVO").as_string());
        return alvos;
    };
    auto n = [](std::initializer_list<int> is) {
        std::vector<std::string> r;
        for (int i : is) r.push_back("n" + std::to_string(i));
        return r;
    };
    auto p1 = pagina(admin, zero, zero, 0, "", 1);
    ASSERT_EQ(p1.size(), 100u);
    EXPECT_EQ(p1.front(), "n249");
    EXPECT_EQ(p1.back(), "n150");
    auto p3 = pagina(admin, zero, zero, 0, "", 3);
    ASSERT_EQ(p3.size(), 50u);
    EXPECT_EQ(p3.back(), "n0");
    EXPECT_TRUE(pagina(admin, zero, zero, 0, "", 4).empty());
    EXPECT_EQ(pagina(admin, zero, zero, 0, "", 0), p1);  // a page below 1 is the first

    struct Caso {
        const char *de, *ate;
        int usuario;
        const char* metodo;
        std::vector<std::string> esperado;
    };
    for (const Caso& c : {
             Caso{"2026-03-01T04:05:00.000", "2026-03-01T04:09:00.000", 0, "", n({249, 248, 247, 246, 245})},
             Caso{"2026-03-01T04:05:00.000", zero, 2, "", n({247})},                         // user 2: i % 3 == 1
             Caso{"2026-03-01T04:04:00.000", zero, 0, "oltseditar", n({249, 247, 245})},     // any case of the name
             Caso{"2026-03-01T04:00:00.000", "2026-03-01T04:02:00.000", 1, "UsuariosIncluir", n({240})},
             Caso{zero, "2026-03-01T00:01:00.000", 0, "", n({1, 0})},
             Caso{zero, zero, 0, "MetodoQueNaoExiste", {}},
             Caso{zero, zero, 99, "", {}},
         })
        EXPECT_EQ(pagina(admin, c.de, c.ate, c.usuario, c.metodo, 1), c.esperado) << c.de << " " << c.ate << " " << c.usuario << " "
                                                                                   << c.metodo;

    // the columns a reader needs, and no one else reads them
    auto r = Resultado("AuditoriaListar", {admin.c_str(), zero, zero, 0, "", 1});
    for (const char* coluna : {"DATA", "ID_USUARIO", "TIPO_CHAVE", "IP", "METODO", "ALVO", "ARGUMENTOS", "STATUS", "RESULTADO", "ERRO"})
        EXPECT_NO_THROW(Celula(r.at(1), 0, coluna)) << coluna;
    for (const char* chave : {chaveTecnico.c_str(), kChaveApi})
        EXPECT_EQ(Chamar("AuditoriaListar", {chave, zero, zero, 0, "", 1}).first, 403);
}

class RetencaoAuditoria : public Auditoria {
protected:
    std::string Auditoria_() const override { return "[auditoria]\ndias=30\nlimpeza_segundos=1\n"; }
};

// Rows older than [auditoria] dias go while the server runs, in batches; younger ones stay.
TEST_F(RetencaoAuditoria, OldRowsAreRemovedWhileTheServerRuns) {
    const double agora = DataHora::Agora().dias;
    {
        auto s = banco->Obter();
        const std::string sql = "insert into auditoria (DATA, ID_USUARIO, METODO, STATUS) values (:d, 1, :m, 200)";
        for (int i = 0; i < 5003; ++i) Executar(*s, sql, {DataHora{agora - 31 - i % 400}, std::string("velha")});
        for (double dias : {29.0, 1.0, 0.0}) Executar(*s, sql, {DataHora{agora - dias}, std::string("nova")});
        s.Commit();
    }
    // the rows were added after the start: only a pass of the running server removes them
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Valor1("select count(*) from auditoria where METODO = 'velha'") != "0" && std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Valor1("select count(*) from auditoria where METODO = 'velha'"), "0");
    EXPECT_EQ(Valor1("select count(*) from auditoria where METODO = 'nova'"), "3");
    EXPECT_NE(Log().find("Linhas antigas da auditoria removidas: "), std::string::npos) << Log();
}

}  // namespace
}  // namespace orvalis

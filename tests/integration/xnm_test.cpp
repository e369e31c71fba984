// Vendor management databases through real calls to a running server: UNM2000 on a private
// MariaDB server, ANM2000 in an SQLite file behind the SQLite ODBC driver (standing in for
// Informix), the system database in a real Firebird file.
#include "servidor/methods/xnm/conexao_xnm.hpp"
#include "servidor/methods/xnm/lista_onus.hpp"
#include "support/bancos_xnm.hpp"
#include "support/ouvinte_ws.hpp"
#include "support/servidor_vivo.hpp"

#include <set>

namespace orvalis {
namespace {

namespace json = boost::json;
using teste::Celula;
using teste::Linhas;

TEST(ConexaoXNM, InformixValuesStayOneAttributeEach) {
    EXPECT_EQ(ConexaoInformix(kModeloOdbcInformix, "ifx_srv", "informix", "a;UID=root}x"),
              "DRIVER={IBM INFORMIX ODBC DRIVER (64-bit)};SERVER={ifx_srv};DATABASE=andb;UID={informix};PWD={a;UID=root}}x}");
    // a value that looks like a placeholder is not filled again
    EXPECT_EQ(ConexaoInformix("S={servidor};U={usuario}", "{usuario}", "u", ""), "S={{usuario}}};U={u}");
}

TEST(ListaOnus, ConditionsPerKind) {
    struct Caso {
        TipoBancoXNM tipo;
        std::set<long long> olts;
        std::optional<std::set<long long>> permitidas;
        int slot, pon;
        std::string esperado;
    };
    const auto anm = TipoBancoXNM::Informix, unm = TipoBancoXNM::MySQL;
    for (const Caso& c : {Caso{anm, {12, 15}, std::nullopt, 0, 0, "where 1=1 and SYSTEM.SYSTEMID in (12,15)"},
                          Caso{unm, {12, 15}, std::nullopt, 0, 0, "where 1=1 and ONU.cneid       in (12,15)"},
                          Caso{anm, {}, std::nullopt, 3, 7, "where 1=1 and ONU.slotno  in (3) and ONU.ponno  in (7)"},
                          Caso{unm, {}, std::nullopt, 3, 7, "where 1=1 and ONU.cslotno in (3) and ONU.cponno in (7)"},
                          Caso{unm, {}, std::set<long long>{12}, 0, 0, "where 1=1 and ONU.cneid       in (12)"},
                          Caso{unm, {12, 15}, std::set<long long>{15, 18}, 0, 0, "where 1=1 and ONU.cneid       in (15)"},
                          Caso{anm, {12}, std::set<long long>{}, 0, 0, "where 1=1 and 1=0"}})
        EXPECT_EQ(CondicaoOnus(c.tipo, c.olts, c.permitidas, c.slot, c.pon).Texto(), c.esperado);
    EXPECT_EQ(LerIdsOlts(" 12 ,15 "), (std::set<long long>{12, 15}));
    EXPECT_EQ(LerIdsOlts(""), std::set<long long>{});
    for (const char* ruim : {"12,,15", "+1", "1 2", "12)", "99999999999999999999"}) EXPECT_FALSE(LerIdsOlts(ruim)) << ruim;
}

// Batches of the in-memory copy: sources longer than one batch, nulls, a partial last batch.
TEST(ListaOnus, CopiesEveryRowAcrossBatches) {
    auto fonte = AbrirSessao("sqlite3", "db=:memory:");
    *fonte << "create table o (tipo varchar(3), oltid bigint, onuid bigint, olt varchar(100), slot bigint, pon bigint, numero bigint, "
              "mac varchar(20), nome varchar(100), idmodelo bigint, login varchar(40))";
    *fonte << "create table a (idolt bigint, onuid bigint, codigo bigint)";
    *fonte << "create table d (codigo bigint, nome varchar(200), tipo varchar(3))";
    *fonte << "insert into d values (5, 'Cinco', 'UNM')";
    *fonte << "insert into d values (5, 'Five', 'ANM')";
    {
        soci::transaction tr(*fonte);
        for (int i = 1; i <= 20001; ++i) {
            // SOCI runs the statement when the whole expression ends, after a temporary bound to it
            // is gone: the bound text must outlive the statement.
            const std::string mac = "S" + std::to_string(i);
            *fonte << "insert into o values ('UNM', 1, :i, 'OLT', 1, 1, :n, :mac, null, 7, '1/1/123456789/0123456789012345')",
                soci::use(i), soci::use(i), soci::use(mac);
            if (i % 3 == 0) *fonte << "insert into a values (1, :i, 5)", soci::use(i);
        }
        tr.commit();
    }
    ListaOnusMemoria lista;
    lista.Onus(*fonte, "select * from o");
    lista.Alarmes(*fonte, "select * from a");
    lista.TiposAlarmes(*fonte, "select codigo, nome from d where tipo = :t", "UNM");
    Tabela t = lista.Juntar();
    ASSERT_EQ(t.Linhas(), 20001u);
    std::set<int64_t> onus;
    size_t comAlarme = 0;
    for (size_t l = 0; l < t.Linhas(); ++l) {
        onus.insert(t.Inteiro(l, "onuid"));
        if (!t.Nulo(l, "alarmecodigo")) {
            ++comAlarme;
            EXPECT_EQ(t.Texto(l, "alarmenome"), "Cinco");
        }
        EXPECT_TRUE(t.Nulo(l, "nome"));
    }
    EXPECT_EQ(onus.size(), 20001u);
    EXPECT_EQ(comAlarme, 6667u);
    EXPECT_EQ(t.Texto(0, "login"), "1/1/123456789/012345");  // cut to 20 characters
}

class XNM : public teste::ServidorVivo {
protected:
    static inline std::unique_ptr<teste::BancosXNM> bancos;
    static void SetUpTestSuite() { bancos = std::make_unique<teste::BancosXNM>(); }
    static void TearDownTestSuite() { bancos.reset(); }

    static constexpr int kAnm = 1, kUnm = 2;
    int tecnico = 0;
    std::string chaveTecnico, sessao;

    void SetUp() override {
        ASSERT_TRUE(bancos->Pronto());
        parametrosExtras = bancos->SecaoInformix();
        teste::ServidorVivo::SetUp();
        Sql("insert into servidores_anm2k (ID, NOME, TIPO_SERVIDOR, HOST, INFORMIX_SERVER, INFORMIX_LOGIN, INFORMIX_SENHA) "
            "values (1, 'ANM-Centro', 'ANM', '127.0.0.21', :srv, 'informix', :s)",
            {std::string(teste::BancosXNM::kServidorInformix), CifrarSenha(teste::BancosXNM::kSenhaInformix)});
        Sql("insert into servidores_anm2k (ID, NOME, TIPO_SERVIDOR, HOST, UNM_HOST, UNM_PORTA, UNM_LOGIN, UNM_SENHA) "
            "values (2, 'UNM-Norte', 'UNM', '127.0.0.22', '127.0.0.1', :p, 'orvalis', :s)",
            {int(bancos->PortaUnm()), CifrarSenha("teste123")});
        Sql("insert into olts (ID, NOME, ID_SERVIDOR, ANM2K_OLT_ID, ANM2K_OLT_IP2, ANM2K_OLT_NOME, ANM2K_MODELO) "
            "values (5, 'Centro A', 1, 12, '127.0.0.27', 'OLT-A', 'AN5516-06')");
        Sql("insert into olts (ID, NOME, ID_SERVIDOR, ANM2K_OLT_ID, ANM2K_OLT_IP2, ANM2K_OLT_NOME, ANM2K_MODELO) "
            "values (6, 'Norte 12', 2, 12, '127.0.0.23', 'OLT-Centro', 'AN5516-06')");
        Sql("insert into olts (ID, NOME, ID_SERVIDOR, ANM2K_OLT_ID) values (7, 'Norte 15', 2, 15)");
        tecnico = NovoUsuario("tec", "t", false);
        chaveTecnico = Entrar("tec", "t");
        Sql("insert into usuarios_olts (ID, ID_USUARIO, ID_OLT, API_KEY) values (70, :u, 6, '0123456789abcdef0123456789abcdef')",
            {tecnico});
        Sql("insert into usuarios_olts (ID, ID_USUARIO, ID_OLT) values (80, :u, 5)", {idAdmin});
        auto s = banco->Obter();
        ExecutarScript(*s, teste::LerTexto(ORVALIS_FONTE "/tests/integration/dados/sistema_xnm.sql"));
    }

    // A call inside one client session (the dssession the server gave on the first call).
    json::array NaSessao(const std::string& metodo, const json::array& params) {
        std::map<std::string, std::string> cab;
        if (!sessao.empty()) cab["Pragma"] = "dssession=" + sessao;
        teste::RespostaHttp r = teste::ConexaoHttp(porta).Pedir("POST", "/datasnap/rest/TMetodosFH/" + metodo, json::serialize(params), cab);
        std::string pragma = r.Cabecalho("pragma");
        if (auto p = pragma.find("dssession="); p != std::string::npos) sessao = pragma.substr(p + 10);
        EXPECT_EQ(r.status, 200) << metodo << ": " << r.corpo;
        return r.status == 200 ? json::parse(r.corpo).at("result").as_array() : json::array{};
    }

    // The ONU list as (onuid, alarm code) pairs, in a set: row order is not part of the answer.
    static std::multiset<std::pair<int64_t, int64_t>> OnusEAlarmes(const json::value& ds) {
        std::multiset<std::pair<int64_t, int64_t>> r;
        for (size_t l = 0; l < Linhas(ds).size(); ++l) {
            json::value codigo = Celula(ds, l, "alarmecodigo");
            r.insert({Celula(ds, l, "onuid").to_number<int64_t>(), codigo.is_null() ? -1 : codigo.to_number<int64_t>()});
        }
        return r;
    }
    // The row of one ONU (the first when it has several).
    static size_t LinhaDaOnu(const json::value& ds, int64_t onuid) {
        for (size_t l = 0; l < Linhas(ds).size(); ++l)
            if (Celula(ds, l, "onuid").to_number<int64_t>() == onuid) return l;
        throw std::out_of_range("ONU ausente");
    }
};

TEST_F(XNM, ConnectionTestsOpenTheirOwnConnection) {
    const std::string senhaAnm = CifrarSenha(teste::BancosXNM::kSenhaInformix);
    EXPECT_EQ(Resultado("InformixTesteByID", {admin.c_str(), kAnm}), (json::array{"", true}));
    EXPECT_EQ(Resultado("InformixTeste", {admin.c_str(), "ignorado", "informix", senhaAnm.c_str(), "anm1"}), (json::array{"", true}));
    // the password is expected scrambled: a plain one does not open the database
    auto plana = Resultado("InformixTeste", {admin.c_str(), "", "informix", teste::BancosXNM::kSenhaInformix, "anm1"});
    EXPECT_EQ(plana[1], false);
    EXPECT_FALSE(plana[0].as_string().empty());

    EXPECT_EQ(Resultado("Unm2000TesteByID", {admin.c_str(), kUnm}), (json::array{"", true}));
    EXPECT_EQ(Resultado("Unm2000Teste", {admin.c_str(), "127.0.0.1", int(bancos->PortaUnm()), "orvalis", "teste123"}),
              (json::array{"", true}));
    auto errada = Resultado("Unm2000Teste", {admin.c_str(), "127.0.0.1", int(bancos->PortaUnm()), "orvalis", "x' y;z"});
    EXPECT_EQ(errada[1], false);
    EXPECT_NE(std::string(errada[0].as_string()).find("Access denied for user 'orvalis'"), std::string::npos) << errada[0];

    for (const char* metodo : {"InformixTesteByID", "Unm2000TesteByID"})
        EXPECT_EQ(Resultado(metodo, {admin.c_str(), 99}), (json::array{"Registro não localizado!", false}));
    // free credentials are for administrators
    EXPECT_EQ(Chamar("Unm2000Teste", {chaveTecnico.c_str(), "127.0.0.1", 3306, "a", "b"}).first, 403);
    EXPECT_EQ(Chamar("InformixTesteByID", {chaveTecnico.c_str(), kAnm}).first, 403);
    EXPECT_EQ(Log().find("Erro ["), std::string::npos) << Log();
}

TEST_F(XNM, OltsOfAManagementServer) {
    auto unm = NaSessao("Anm2kListarOlts", {admin.c_str(), kUnm});
    ASSERT_EQ(unm[0], "") << unm[0];
    ASSERT_EQ(Linhas(unm[1]).size(), 3u);
    std::map<int64_t, std::pair<json::value, json::value>> porId;  // systemid -> (ipaddress, modelo)
    for (size_t l = 0; l < 3; ++l)
        porId[Celula(unm[1], l, "systemid").to_number<int64_t>()] = {Celula(unm[1], l, "ipaddress"), Celula(unm[1], l, "Modelo")};
    EXPECT_EQ(porId[12].second, "AN5516-06");
    EXPECT_EQ(porId[12].first.to_number<int64_t>(), 2130706455);  // 127.0.0.23, first octet most significant
    EXPECT_EQ(porId[15].second, "AN5516-04");
    EXPECT_EQ(porId[15].first.to_number<int64_t>(), 2130706456);  // 127.0.0.24
    EXPECT_TRUE(porId[18].second.is_null());  // a device type without a model

    // the same session, another server: the connection follows the server named
    auto anm = NaSessao("Anm2kListarOlts", {admin.c_str(), kAnm});
    ASSERT_EQ(anm[0], "") << anm[0];
    ASSERT_EQ(Linhas(anm[1]).size(), 3u);
    EXPECT_EQ(Celula(anm[1], 0, "systemname"), "OLT-A");
    EXPECT_EQ(Celula(anm[1], 0, "modelo"), "AN5516-06");
    EXPECT_TRUE(Celula(anm[1], 2, "modelo").is_null());

    EXPECT_EQ(NaSessao("Anm2kListarOlts", {admin.c_str(), 99}), (json::array{"Registro não localizado!", nullptr}));
    // a wrong stored password: the database's own message for an administrator, the method's
    // fixed one for a technician of that server; the log keeps the message
    Sql("update servidores_anm2k set UNM_SENHA = :s where id = 2", {CifrarSenha("errada")});
    auto recusada = NaSessao("Anm2kListarOlts", {admin.c_str(), kUnm});
    EXPECT_NE(std::string(recusada[0].as_string()).find("Access denied"), std::string::npos) << recusada[0];
    EXPECT_TRUE(recusada[1].is_null());
    EXPECT_EQ(Resultado("Anm2kListarOlts", {chaveTecnico.c_str(), kUnm}), (json::array{"Erro ao listar OLTs do Servidor", nullptr}));
    EXPECT_NE(Log().find("Erro [Anm2kListarOlts]: Access denied"), std::string::npos) << Log();

    // a technician reaches the server of his grant only
    EXPECT_EQ(Chamar("Anm2kListarOlts", {chaveTecnico.c_str(), kAnm}).first, 403);
    Sql("update servidores_anm2k set UNM_SENHA = :s where id = 2", {CifrarSenha("teste123")});
    EXPECT_EQ(Resultado("Anm2kListarOlts", {chaveTecnico.c_str(), kUnm})[0], "");
}

// The same servers with a short wait on a statement.
class XNMConsultaCurta : public XNM {
protected:
    std::string ParametrosExtras() const override { return "xnm_consulta_s=1\n"; }
};

TEST_F(XNMConsultaCurta, AStatementTheDatabaseHoldsEndsAtTheTimeLimit) {
    ASSERT_EQ(NaSessao("Anm2kListarOlts", {admin.c_str(), kUnm})[0], "");
    // another client holds the table: the session's statement waits on it until the limit
    auto trava = AbrirSessao("mysql", bancos->MariaDB().Conexao("integratecfgdb"));
    *trava << "lock tables t_nedevice write";
    auto presa = NaSessao("Anm2kListarOlts", {admin.c_str(), kUnm});
    EXPECT_FALSE(presa[0].as_string().empty());
    EXPECT_TRUE(presa[1].is_null());
    *trava << "unlock tables";
    // the connection in doubt was dropped: the next call of the session opens a new one
    auto livre = NaSessao("Anm2kListarOlts", {admin.c_str(), kUnm});
    EXPECT_EQ(livre[0], "") << livre[0];
    EXPECT_EQ(Linhas(livre[1]).size(), 3u);
}

TEST_F(XNM, OnuListOnAnm) {
    auto todas = Resultado("ListarONUs2", {admin.c_str(), kAnm, "", 0, 0});
    ASSERT_EQ(todas[0], "") << todas[0] << Log();
    const auto colunas = teste::Colunas(todas[1]);
    EXPECT_EQ(colunas, (std::vector<std::string>{"tipo_servidor", "oltid", "onuid", "olt", "slot", "pon", "numero", "mac", "nome",
                                                 "idmodelo", "login", "modelo", "sv", "hv", "hvfull", "online", "sinal",
                                                 "alarmecodigo", "alarmenome"}));
    // two alarms give two rows, no alarm one row with empty alarm columns, an unknown code empty ones
    EXPECT_EQ(OnusEAlarmes(todas[1]), (std::multiset<std::pair<int64_t, int64_t>>{{101, 1}, {101, 2}, {102, -1}, {103, -1}, {104, -1}}));
    std::set<std::string> nomes;
    for (size_t l = 0; l < Linhas(todas[1]).size(); ++l)
        if (Celula(todas[1], l, "onuid") == 101) nomes.insert(std::string(Celula(todas[1], l, "alarmenome").as_string()));
    EXPECT_EQ(nomes, (std::set<std::string>{"Perda de sinal", "DYING_GASP"}));  // translated, or the original when asked

    size_t a = LinhaDaOnu(todas[1], 101);
    EXPECT_EQ(Celula(todas[1], a, "tipo_servidor"), "ANM");
    EXPECT_EQ(Celula(todas[1], a, "oltid"), 12);
    EXPECT_EQ(Celula(todas[1], a, "olt"), "OLT-A");
    EXPECT_EQ(Celula(todas[1], a, "mac"), "FHTT0000A101");
    EXPECT_EQ(Celula(todas[1], a, "login"), "3/7/FHTT0000A101");
    EXPECT_EQ(Celula(todas[1], a, "modelo"), "HG6245D");
    EXPECT_EQ(Celula(todas[1], a, "sv"), "RP2700");
    EXPECT_EQ(Celula(todas[1], a, "online"), 1);
    EXPECT_EQ(Celula(todas[1], a, "sinal"), -21.5);
    size_t semSnmp = LinhaDaOnu(todas[1], 102);
    for (const char* c : {"sv", "hv", "hvfull", "online", "sinal", "alarmecodigo", "alarmenome"})
        EXPECT_TRUE(Celula(todas[1], semSnmp, c).is_null()) << c;
    size_t outra = LinhaDaOnu(todas[1], 103);
    EXPECT_TRUE(Celula(todas[1], outra, "modelo").is_null());  // board type not in the dictionary
    EXPECT_EQ(Celula(todas[1], outra, "sinal"), -30.25);

    // filters: OLT list with blanks, slot and PON
    struct Caso {
        const char* olts;
        int slot, pon;
        std::multiset<std::pair<int64_t, int64_t>> esperado;
    };
    for (const Caso& c : {Caso{" 12 , 15", 0, 0, {{101, 1}, {101, 2}, {102, -1}, {103, -1}}},
                          Caso{"12", 3, 8, {{102, -1}}},
                          Caso{"", 3, 7, {{101, 1}, {101, 2}, {103, -1}}},
                          Caso{"99", 0, 0, {}}}) {
        auto r = Resultado("ListarONUs2", {admin.c_str(), kAnm, c.olts, c.slot, c.pon});
        ASSERT_EQ(r[0], "") << c.olts;
        EXPECT_EQ(OnusEAlarmes(r[1]), c.esperado) << c.olts << " " << c.slot << " " << c.pon;
    }
}

TEST_F(XNM, OnuListOnUnmFollowsGrants) {
    auto todas = Resultado("ListarONUs2", {admin.c_str(), kUnm, "", 0, 0});
    ASSERT_EQ(todas[0], "") << todas[0] << Log();
    // one alarm row per serial; an unknown code gives empty alarm columns
    EXPECT_EQ(OnusEAlarmes(todas[1]),
              (std::multiset<std::pair<int64_t, int64_t>>{{1001, 2400}, {1002, -1}, {1003, -1}, {1004, 2401}, {1005, 2400}}));
    size_t a = LinhaDaOnu(todas[1], 1001);
    EXPECT_EQ(Celula(todas[1], a, "tipo_servidor"), "UNM");
    EXPECT_EQ(Celula(todas[1], a, "login"), "3/7/1/FHTT00000001");
    EXPECT_EQ(Celula(todas[1], a, "modelo"), "HG6145F");
    EXPECT_EQ(Celula(todas[1], a, "alarmenome"), "Sem sinal");
    EXPECT_EQ(Celula(todas[1], a, "hvfull"), "WKE2.200.101A");
    EXPECT_EQ(Celula(todas[1], LinhaDaOnu(todas[1], 1004), "alarmenome"), "ONU_OFFLINE");
    EXPECT_TRUE(Celula(todas[1], LinhaDaOnu(todas[1], 1005), "modelo").is_null());

    auto filtrada = Resultado("ListarONUs2", {admin.c_str(), kUnm, "15,18", 0, 0});
    EXPECT_EQ(OnusEAlarmes(filtrada[1]), (std::multiset<std::pair<int64_t, int64_t>>{{1004, 2401}, {1005, 2400}}));

    // a technician sees the OLTs of his grants whatever he asks; an API key the OLT of its grant
    const std::string apiKey = "0123456789abcdef0123456789abcdef";
    for (const std::string& chave : {chaveTecnico, apiKey}) {
        auto minhas = Resultado("ListarONUs2", {chave.c_str(), kUnm, "", 0, 0});
        EXPECT_EQ(OnusEAlarmes(minhas[1]), (std::multiset<std::pair<int64_t, int64_t>>{{1001, 2400}, {1002, -1}, {1003, -1}}));
        auto alheias = Resultado("ListarONUs2", {chave.c_str(), kUnm, "15, 18", 0, 0});
        ASSERT_EQ(alheias[0], "");
        EXPECT_TRUE(Linhas(alheias[1]).empty());
        EXPECT_EQ(Chamar("ListarONUs2", {chave.c_str(), kAnm, "", 0, 0}).first, 403);
    }
}

// The copy straight from MariaDB's client library: numbers read from their text form (beyond a
// double's precision, negative), nulls kept apart from empty texts, texts cut by characters (not
// bytes), a source without rows, and a value a numeric column cannot take.
TEST_F(XNM, CopyFromMariaDbKeepsNumbersNullsAndCharacters) {
    auto unm = AbrirSessao("mysql", bancos->MariaDB().Conexao("integratecfgdb") + " charset=utf8mb4");
    ListaOnusMemoria lista;
    lista.Onus(*unm,
               "SELECT 'UNM', CAST(12 AS SIGNED), CAST(9007199254740993 AS SIGNED), NULL, CAST(-3 AS SIGNED), CAST(7 AS SIGNED), "
               "CAST(1 AS SIGNED), 'FHTT00000001', REPEAT('a\u00e7\u00e3o ', 30), NULL, REPEAT('\u00e7', 25) "
               "UNION ALL SELECT 'UNM', NULL, CAST(2 AS SIGNED), 'OLT', NULL, NULL, NULL, 'FHTT00000002', '', CAST(501 AS SIGNED), '1/1/1'");
    lista.Alarmes(*unm, "SELECT CAST(1 AS SIGNED), CAST(2 AS SIGNED), CAST(2400 AS SIGNED) FROM DUAL WHERE 1 = 0");
    lista.TiposPlacas(*unm, "SELECT CAST(501 AS SIGNED), 'HG6145F' FROM DUAL WHERE 'UNM' = :t", "UNM");
    lista.Snmp(*unm,
               "SELECT '127.0.0.21', '1', 'FHTT00000001', 'RP2700', 'WKE', 'A', CAST(1 AS SIGNED), CAST(-21.5 AS DOUBLE) "
               "UNION ALL SELECT '127.0.0.21', '2', 'FHTT00000002', NULL, NULL, NULL, NULL, NULL");
    Tabela t = lista.Juntar();
    ASSERT_EQ(t.Linhas(), 2u);
    const size_t a = t.Inteiro(0, "onuid") == 2 ? 1 : 0, b = 1 - a;
    EXPECT_EQ(t.Obter(a, "onuid"), Valor(int64_t(9007199254740993)));
    EXPECT_EQ(t.Obter(a, "slot"), Valor(int64_t(-3)));
    std::string nome;
    for (int i = 0; i < 20; ++i) nome += "a\u00e7\u00e3o ";
    EXPECT_EQ(t.Texto(a, "nome"), nome);  // 100 characters of 150
    std::string login;
    for (int i = 0; i < 20; ++i) login += "\u00e7";
    EXPECT_EQ(t.Texto(a, "login"), login);
    EXPECT_EQ(t.Obter(a, "sinal"), Valor(-21.5));
    EXPECT_EQ(t.Obter(a, "online"), Valor(int32_t(1)));
    for (const char* nula : {"olt", "idmodelo", "modelo", "alarmecodigo", "alarmenome"}) EXPECT_TRUE(t.Nulo(a, nula)) << nula;

    EXPECT_EQ(t.Obter(b, "nome"), Valor(std::string()));  // empty, not null
    EXPECT_EQ(t.Texto(b, "modelo"), "HG6145F");
    for (const char* nula : {"oltid", "slot", "pon", "numero", "sv", "hv", "hvfull", "online", "sinal"})
        EXPECT_TRUE(t.Nulo(b, nula)) << nula;

    // a text where a number belongs fails the copy, and the connection stays usable
    ListaOnusMemoria ruim;
    EXPECT_THROW(ruim.Alarmes(*unm, "SELECT 'doze', 1, 1 UNION ALL SELECT 1, 1, 1"), soci::soci_error);
    EXPECT_EQ(Consultar(*unm, "SELECT 7 AS n").Inteiro(0, "n"), 7);
}

TEST_F(XNM, OltListThatIsNotAListOfNumbersIsRefused) {
    for (const char* ruim : {"12) or (1=1", "12;drop table t_ontdevice", "1 2", "-1", "12,", "0x10", "1e3"}) {
        auto r = Resultado("ListarONUs2", {admin.c_str(), kUnm, ruim, 0, 0});
        EXPECT_EQ(r, (json::array{"IDsOLTs inválido: informe números separados por vírgula", nullptr})) << ruim;
    }
    const std::string longa(5000, '1');
    // an over-long list is refused at the door, before the method runs
    EXPECT_EQ(Chamar("ListarONUs2", {admin.c_str(), kUnm, longa.c_str(), 0, 0}).first, 400);
    // nothing ran: the ONUs are all still there
    EXPECT_EQ(Linhas(Resultado("ListarONUs2", {admin.c_str(), kUnm, "", 0, 0})[1]).size(), 5u);
}

TEST_F(XNM, OnuNumberBySerial) {
    struct Caso {
        int servidor;
        const char* serial;
        json::array esperado;
    };
    for (const Caso& c : {Caso{kUnm, "FHTT00000004", {"", 1}}, Caso{kUnm, "FHTT'QUOTE", {"", 5}},
                          Caso{kUnm, "NAOEXISTE", {"Registro não localizado!", 0}},
                          Caso{kUnm, "x' or '1'='1", {"Registro não localizado!", 0}}, Caso{kAnm, "FHTT0000A102", {"", 2}},
                          Caso{kAnm, "FHTT'A104", {"", 4}}, Caso{kAnm, "FHTT0000FFFF", {"Registro não localizado!", 0}},
                          Caso{99, "FHTT00000004", {"Registro não localizado!", 0}}})
        EXPECT_EQ(NaSessao("getNumeroONU", {admin.c_str(), c.servidor, c.serial}), c.esperado) << c.serial;
    EXPECT_EQ(Resultado("getNumeroONU", {chaveTecnico.c_str(), kUnm, "FHTT00000001"}), (json::array{"", 1}));
    EXPECT_EQ(Chamar("getNumeroONU", {chaveTecnico.c_str(), kAnm, "FHTT0000A102"}).first, 403);
}

TEST_F(XNM, OltDetailsAndPlaceholders) {
    EXPECT_EQ(Resultado("OltsDetalhes", {chaveTecnico.c_str(), 70}), (json::array{12, "127.0.0.23", "OLT-Centro", "AN5516-06", true}));
    EXPECT_EQ(Resultado("OltsDetalhes", {"0123456789abcdef0123456789abcdef", 70})[4], true);
    EXPECT_EQ(Chamar("OltsDetalhes", {chaveTecnico.c_str(), 80}).first, 403);
    EXPECT_EQ(Resultado("OltsDetalhes", {admin.c_str(), 999}), (json::array{0, "", "", "", false}));

    std::map<std::string, std::string> cab{{"Authorization", "Bearer " + chaveTecnico}};
    for (const char* metodo : {"TotalOnus", "LogServidor"}) {
        auto [status, corpo] = Chamar(metodo, {kUnm}, cab);
        EXPECT_EQ(status, 200);
        EXPECT_EQ(corpo.at("result"), (json::array{""}));
        EXPECT_EQ(Chamar(metodo, {kUnm}).first, 401);
    }
}


TEST_F(XNM, ServerAlarmsByLevel) {
    struct Caso {
        int servidor, nivel;
        std::vector<int64_t> codigos;  // in the order listed (oldest first)
        std::vector<int64_t> graus;
    };
    for (const Caso& c : {Caso{kAnm, 0, {2, 1, 77}, {50, 60, 70}}, Caso{kAnm, 60, {1}, {60}},
                          Caso{kUnm, 0, {2401, 9999, 2400, 2401, 2400}, {50, 70, 55, 60, 55}},
                          Caso{kUnm, 55, {2400, 2400}, {55, 55}}, Caso{kUnm, 40, {}, {}}}) {
        auto r = NaSessao("ListarAlarmes", {admin.c_str(), c.servidor, c.nivel});
        ASSERT_EQ(r[0], "") << r[0] << Log();
        std::vector<int64_t> codigos, graus;
        for (size_t l = 0; l < Linhas(r[1]).size(); ++l) {
            codigos.push_back(Celula(r[1], l, "alarmtype").to_number<int64_t>());
            graus.push_back(Celula(r[1], l, "alarmgrade").to_number<int64_t>());
            EXPECT_EQ(Celula(r[1], l, "idservidor").to_number<int64_t>(), c.servidor);
        }
        EXPECT_EQ(codigos, c.codigos) << c.servidor << " nivel " << c.nivel;
        EXPECT_EQ(graus, c.graus) << c.servidor << " nivel " << c.nivel;
    }
    // a technician sees the alarms of his grants' OLTs only, and only on their server
    auto minhas = Resultado("ListarAlarmes", {chaveTecnico.c_str(), kUnm, 0});
    ASSERT_EQ(Linhas(minhas[1]).size(), 3u);
    for (size_t l = 0; l < 3; ++l) EXPECT_EQ(Celula(minhas[1], l, "idolt"), 12);
    EXPECT_EQ(Chamar("ListarAlarmes", {chaveTecnico.c_str(), kAnm, 0}).first, 403);
    EXPECT_EQ(Resultado("ListarAlarmes", {admin.c_str(), 99, 0}), (json::array{"Registro não localizado!", nullptr}));
}

TEST_F(XNM, AlarmsOfOneOnu) {
    // current alarms on ANM, oldest first, with the dictionary's names; a missing end is the zero date
    auto atuais = NaSessao("AlarmesONUs", {admin.c_str(), 80, 0, "FHTT0000A101"});
    ASSERT_EQ(atuais[0], "") << atuais[0] << Log();
    EXPECT_EQ(teste::Colunas(atuais[1]),
              (std::vector<std::string>{"tipo_servidor", "Codigo", "AlarmeNivel", "DataInicio", "DataFim", "TipoEN", "TipoPT"}));
    EXPECT_EQ(Linhas(atuais[1]), (json::array{json::array{"ANM", 2, 50, "2026-12-01T09:00:00.000", "1899-12-30T00:00:00.000",
                                                          "DYING_GASP", "Queda de energia"},
                                              json::array{"ANM", 1, 60, "2026-12-01T10:00:00.000", "1899-12-30T00:00:00.000", "LOS",
                                                          "Perda de sinal"}}));
    // historic ones come from the history table
    auto historicos = NaSessao("AlarmesONUs", {admin.c_str(), 80, 1, "FHTT0000A101"});
    EXPECT_EQ(Linhas(historicos[1]), (json::array{json::array{"ANM", 1, 60, "2026-11-01T10:00:00.000", "2026-11-01T12:30:00.000",
                                                              "LOS", "Perda de sinal"}}));
    // a code the dictionary lacks; the same session, another ONU: only its own alarms
    auto outra = NaSessao("AlarmesONUs", {admin.c_str(), 80, 0, "FHTT0000A103"});
    EXPECT_EQ(Linhas(outra[1]), (json::array{json::array{"ANM", 77, 70, "2026-12-02T08:00:00.000", "1899-12-30T00:00:00.000", "", ""}}));

    // UNM: levels on the common scale; no history
    sessao.clear();
    auto unm = NaSessao("AlarmesONUs", {chaveTecnico.c_str(), 70, 0, "FHTT00000001"});
    ASSERT_EQ(unm[0], "") << unm[0];
    EXPECT_EQ(Linhas(unm[1]), (json::array{json::array{"UNM", 2401, 50, "2026-11-30T07:00:00.000", "1899-12-30T00:00:00.000",
                                                       "ONU_OFFLINE", "Desligada"},
                                           json::array{"UNM", 2400, 55, "2026-12-01T10:00:00.000", "1899-12-30T00:00:00.000",
                                                       "ONU_LOS", "Sem sinal"}}));
    auto segunda = NaSessao("AlarmesONUs", {chaveTecnico.c_str(), 70, 0, "FHTT00000002"});
    ASSERT_EQ(Linhas(segunda[1]).size(), 1u);
    EXPECT_EQ(Celula(segunda[1], 0, "Codigo"), 9999);
    EXPECT_EQ(NaSessao("AlarmesONUs", {chaveTecnico.c_str(), 70, 1, "FHTT00000001"}),
              (json::array{"Alarmes históricos não disponíveis para UNM2000 ainda, talvez na próxima versão do sistema! :(", nullptr}));
    // a serial holding a quote is found or not, never an SQL error
    EXPECT_EQ(Linhas(NaSessao("AlarmesONUs", {chaveTecnico.c_str(), 70, 0, "FHTT'QUOTE"})[1]).size(), 1u);
    EXPECT_EQ(NaSessao("AlarmesONUs", {chaveTecnico.c_str(), 70, 0, "x' or '1'='1"})[0], "");
    EXPECT_TRUE(Linhas(NaSessao("AlarmesONUs", {admin.c_str(), 80, 1, "x' or '1'='1"})[1]).empty());
    EXPECT_EQ(Chamar("AlarmesONUs", {chaveTecnico.c_str(), 80, 0, "FHTT0000A101"}).first, 403);
    EXPECT_EQ(Log().find("Erro ["), std::string::npos) << Log();
}

TEST_F(XNM, AlarmDictionary) {
    struct Caso {
        const char* tipo;
        int codigo;
        size_t linhas;
    };
    for (const Caso& c : {Caso{"", 0, 4}, Caso{"ANM", 0, 2}, Caso{"UNM", 2401, 1}, Caso{"", 1, 1}, Caso{"x' or 1=1 --", 0, 0}}) {
        auto r = Resultado("AlarmesTipos", {chaveTecnico.c_str(), c.tipo, c.codigo});
        ASSERT_EQ(r[0], "");
        EXPECT_EQ(Linhas(r[1]).size(), c.linhas) << c.tipo << " " << c.codigo;
    }
    auto pesquisa = Resultado("AlarmesTiposListaPesquisa", {chaveTecnico.c_str()});
    EXPECT_EQ(teste::Colunas(pesquisa[1]),
              (std::vector<std::string>{"ID", "CODIGO_ALARME", "TIPO_SERVIDOR", "TIPO_ORIGINAL", "TIPO_TRADUZIDO", "USAR_TIPO_ORIGINAL"}));
    EXPECT_EQ(Linhas(pesquisa[1]).size(), 4u);

    const std::string antes = Valor1("select id from alarmes where codigo_alarme = 2400");
    auto editar = [&](const std::string& chave, int codigo) {
        return Chamar("AlarmesEditarRegistro",
                      {chave.c_str(), teste::Registro({{"ID", 999}, {"CODIGO_ALARME", codigo}, {"TIPO_SERVIDOR", "UNM"},
                                                       {"TIPO_TRADUZIDO", "Sem luz"}, {"USAR_TIPO_ORIGINAL", 1}, {"NAO_EXISTE", "x"}})});
    };
    EXPECT_EQ(editar(admin, 2400).second.at("result"), (json::array{"", true}));
    Tabela t = Ler("select ID, TIPO_ORIGINAL, TIPO_TRADUZIDO, USAR_TIPO_ORIGINAL from alarmes where codigo_alarme = 2400");
    ASSERT_EQ(t.Linhas(), 1u);
    EXPECT_EQ(t.Texto(0, "ID"), antes);  // the row keeps its own ID
    EXPECT_EQ(t.Texto(0, "TIPO_TRADUZIDO"), "Sem luz");
    EXPECT_EQ(t.Texto(0, "TIPO_ORIGINAL"), "ONU_LOS");
    EXPECT_EQ(t.Inteiro(0, "USAR_TIPO_ORIGINAL"), 1);
    // an absent code: true, nothing changed
    EXPECT_EQ(editar(admin, 5555).second.at("result"), (json::array{"", true}));
    EXPECT_EQ(Valor1("select count(*) from alarmes"), "4");
    EXPECT_EQ(Valor1("select count(*) from alarmes where tipo_traduzido = 'Sem luz'"), "1");
    EXPECT_EQ(editar(chaveTecnico, 2400).first, 403);
}

// The alarm totals of every management server, counted per OLT and grade, broadcast to every
// listener (UNM grades mapped from the alarm level: 0 -> 70, 1 -> 60, 2 -> 55, 3 -> 50).
TEST_F(XNM, AlarmTotalsOfEveryManagementServerReachTheListeners) {
    teste::OuvinteWs o(porta, "/datasnap/callback?client=c&channel=callback&key=" + admin);
    ASSERT_EQ(o.status, 101);
    ASSERT_TRUE(o.EsperarContagem("AlarmesTotais", 1, std::chrono::seconds(20))) << Log();
    const auto m = o.Mensagens("AlarmesTotais").front();
    EXPECT_EQ(m.at("objeto"), "TabelaAlarmes");
    std::multiset<std::vector<int64_t>> linhas;
    const boost::json::value tabela = boost::json::parse(teste::DeHex(m.at("valor").as_string()));
    for (const auto& l : tabela.as_array()) {
        std::vector<int64_t> v;
        for (const char* c : {"idservidor", "idolt", "alarmgrade", "total"}) v.push_back(l.at(c).to_number<int64_t>());
        linhas.insert(v);
    }
    const std::multiset<std::vector<int64_t>> esperadas{{kAnm, 12, 60, 1}, {kAnm, 12, 50, 1}, {kAnm, 14, 70, 1}, {kUnm, 12, 70, 1},
                                                        {kUnm, 12, 55, 1}, {kUnm, 12, 50, 1}, {kUnm, 15, 60, 1}, {kUnm, 18, 55, 1}};
    EXPECT_EQ(linhas, esperadas);
}

// Each listener gets the totals of the servers and OLTs its key may see, read again each cycle:
// an administrator all of them, the technician's session his grants' OLTs, his API key its own
// grant's OLT only. A grant given while they listen reaches the next cycle; the API key's grant
// removed closes its listener.
TEST_F(XNM, EachListenerGetsTheAlarmTotalsItsKeyMaySee) {
    using Olts = std::set<std::pair<int64_t, int64_t>>;  // (server, the management system's OLT id)
    auto olts = [](const teste::OuvinteWs::Frame& m) {
        Olts r;
        const boost::json::value tabela = boost::json::parse(teste::DeHex(m.at("valor").as_string()));
        for (const auto& l : tabela.as_array())
            r.emplace(l.at("idservidor").to_number<int64_t>(), l.at("idolt").to_number<int64_t>());
        return r;
    };
    auto ultimas = [&](teste::OuvinteWs& o) {
        auto ms = o.Mensagens("AlarmesTotais");
        return ms.empty() ? Olts{{-1, -1}} : olts(ms.back());
    };
    const std::string alvo = "/datasnap/callback?client=c&channel=callback&key=";
    teste::OuvinteWs doAdmin(porta, alvo + admin), doTecnico(porta, alvo + chaveTecnico),
        daChave(porta, alvo + "0123456789abcdef0123456789abcdef");
    for (auto* o : {&doAdmin, &doTecnico, &daChave}) {
        ASSERT_EQ(o->status, 101);
        ASSERT_TRUE(o->EsperarContagem("AlarmesTotais", 1, std::chrono::seconds(20))) << Log();
    }
    EXPECT_EQ(ultimas(doAdmin), (Olts{{kAnm, 12}, {kAnm, 14}, {kUnm, 12}, {kUnm, 15}, {kUnm, 18}}));
    EXPECT_EQ(ultimas(doTecnico), (Olts{{kUnm, 12}}));
    EXPECT_EQ(ultimas(daChave), (Olts{{kUnm, 12}}));

    // OLT 7 (server 2, OLT 15) granted to the technician while they listen
    Sql("insert into usuarios_olts (ID, ID_USUARIO, ID_OLT) values (71, :u, 7)", {tecnico});
    ASSERT_TRUE(doTecnico.Esperar([&](const teste::OuvinteWs::Frame& m) { return m.at("modulo") == "AlarmesTotais" && olts(m).count({kUnm, 15}); },
                                  std::chrono::seconds(20)));
    const size_t vistas = daChave.Mensagens("AlarmesTotais").size();
    ASSERT_TRUE(daChave.EsperarContagem("AlarmesTotais", vistas + 1, std::chrono::seconds(20)));
    EXPECT_EQ(ultimas(doTecnico), (Olts{{kUnm, 12}, {kUnm, 15}}));
    EXPECT_EQ(ultimas(daChave), (Olts{{kUnm, 12}}));

    // the API key's grant removed: its listener is closed, the session's stays
    EXPECT_EQ(Chamar("UsuariosOltExcluir", {admin.c_str(), 70}).second.at("result"), (json::array{"", true}));
    for (int i = 0; i < 200 && !daChave.Fechada(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(daChave.Fechada());
    EXPECT_FALSE(doTecnico.Fechada());
}

}  // namespace
}  // namespace orvalis

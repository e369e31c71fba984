// Inventory methods through real calls to a running server.
#include "support/servidor_vivo.hpp"

#include <algorithm>
#include <regex>
#include <tuple>

namespace orvalis {
namespace {

namespace json = boost::json;
using teste::Celula;
using teste::Linhas;

using teste::Registro;

// The fixture adds nothing of its own; it names the suite and inherits the live server with its
// admin key, port and call helpers. Several tests insert fixed ids or expect a table to hold
// exactly the rows they wrote, so each one depends on starting with no rows left by another.
class Inventario : public teste::ServidorVivo {};

// Follows one server record through creation, listing and editing. Stored passwords are read from
// the table with Ler and unscrambled, because the listing blanks them and could not show whether
// they were kept.
TEST_F(Inventario, ServersKeepPasswordsScrambledAndHidden) {
    auto r = Resultado("Anm2kIncluir",
                       {admin.c_str(), Registro({{"NOME", "NMS"}, {"HOST", "127.0.0.21"}, {"TL1_PORTA", 3337}, {"TL1_LOGIN", "tl1"},
                                                 {"TL1_SENHA", "segredo"}, {"INFORMIX_SERVER", "ifx"}, {"INFORMIX_LOGIN", "i"},
                                                 {"INFORMIX_SENHA", ""}, {"TL1_TIMEOUT", 10}, {"TIPO_SERVIDOR", "ANM"},
                                                 {"UNM_HOST", ""}, {"UNM_PORTA", 3306}, {"UNM_LOGIN", ""}, {"UNM_SENHA", ""}})});
    // The create reply has three slots: message, new id and success flag. The test stops here on
    // an error message, since the id in r[1] drives all that follows.
    ASSERT_EQ(r[0], "");
    int id = int(r[1].as_int64());
    EXPECT_EQ(r[2], true);
    Tabela t = Ler("select TL1_SENHA, INFORMIX_SENHA, TL1_PORTA from servidores_anm2k where id = :id", {id});
    EXPECT_EQ(DecifrarSenha(t.Texto(0, "TL1_SENHA")), "segredo");
    EXPECT_EQ(t.Texto(0, "INFORMIX_SENHA").size(), 30u);  // an empty password is scrambled too
    auto lista = Resultado("Anm2kListar", {admin.c_str()});
    // The password comes back blank although the table holds it. The host, checked next, shows
    // that the row is otherwise filled in.
    EXPECT_EQ(Celula(lista[1], 0, "TL1_SENHA"), "");
    EXPECT_EQ(Celula(lista[1], 0, "HOST"), "127.0.0.21");

    // a record without every server column is an error
    auto falta = Resultado("Anm2kIncluir", {admin.c_str(), Registro({{"NOME", "x"}})});
    // A failed create still answers with all three slots, id 0 and false included. The caller gets
    // a fixed message, and the log entry is filed under the method's name.
    EXPECT_EQ(falta, (json::array{"Erro ao incluir servidor XNM", 0, false}));
    EXPECT_NE(Log().find("Erro [Anm2kIncluir]: "), std::string::npos);

    // edit: empty passwords keep the stored ones
    auto edit = Resultado("Anm2kEditar",
                          {admin.c_str(), Registro({{"ID", id}, {"NOME", "NMS2"}, {"HOST", "h"}, {"TL1_PORTA", 1}, {"TL1_LOGIN", "l"},
                                                    {"TL1_SENHA", ""}, {"INFORMIX_SERVER", ""}, {"INFORMIX_LOGIN", ""},
                                                    {"INFORMIX_SENHA", "novo"}, {"TL1_TIMEOUT", 5}, {"TIPO_SERVIDOR", "UNM"},
                                                    {"UNM_HOST", ""}, {"UNM_PORTA", 1}, {"UNM_LOGIN", ""}, {"UNM_SENHA", ""}})});
    // An edit answers with two slots only, since the caller already knows the id.
    EXPECT_EQ(edit, (json::array{"", true}));
    t = Ler("select NOME, TL1_SENHA, INFORMIX_SENHA from servidores_anm2k where id = :id", {id});
    EXPECT_EQ(t.Texto(0, "NOME"), "NMS2");
    // Each password is decided on its own: TL1_SENHA was sent blank and still reads "segredo",
    // while INFORMIX_SENHA, first stored from a blank, becomes "novo".
    EXPECT_EQ(DecifrarSenha(t.Texto(0, "TL1_SENHA")), "segredo");
    EXPECT_EQ(DecifrarSenha(t.Texto(0, "INFORMIX_SENHA")), "novo");
    // The record holds nothing but an ID, so the not-found answer has to come before the other
    // server columns are asked for. The create above fails on a record that is just as incomplete.
    EXPECT_EQ(Resultado("Anm2kEditar", {admin.c_str(), Registro({{"ID", 999}})}), (json::array{"Registro não localizado!", false}));
}

// An OLT record is matched to the table by column name, ignoring case, so "nome" fills NOME. Names
// that are not columns of olts are dropped without failing the call, even one that contains SQL
// text.
TEST_F(Inventario, OltRecordsCopyWhatTheClientSends) {
    auto r = Resultado("OltsIncluir", {admin.c_str(), Registro({{"id", 77}, {"nome", "OLT-A"}, {"id_servidor", 1},
                                                                 {"telnet_senha", "tpw"}, {"TELNET_PORTA", "23"},
                                                                 {"COLUNA_QUE_NAO_EXISTE", "x"}, {"ANM2K_OLT_ID", ""},
                                                                 {"\"; drop table olts; --", "x"}})});
    ASSERT_EQ(r[2], true) << json::serialize(r);
    int id = int(r[1].as_int64());
    EXPECT_NE(id, 77);  // id is never copied
    Tabela t = Ler("select * from olts where id = :id", {id});
    EXPECT_EQ(t.Texto(0, "NOME"), "OLT-A");
    // The port was sent as the text "23" and is converted to the column's number type.
    EXPECT_EQ(t.Inteiro(0, "TELNET_PORTA"), 23);
    EXPECT_TRUE(t.Nulo(0, "ANM2K_OLT_ID"));  // a blank field of a number column is no value
    EXPECT_EQ(DecifrarSenha(t.Texto(0, "TELNET_SENHA")), "tpw");
    // One row also proves that the table is still there after a column name carrying a drop
    // statement.
    EXPECT_EQ(Valor1("select count(*) from olts"), "1");

    // An edit writes only the columns it receives, and a blank password counts as not sent. NOME
    // changes here while TELNET_SENHA stays "tpw".
    EXPECT_EQ(Resultado("OltsEditar", {admin.c_str(), Registro({{"ID", id}, {"NOME", "OLT-B"}, {"TELNET_SENHA", ""}})}),
              (json::array{"", true}));
    EXPECT_EQ(DecifrarSenha(Valor1("select telnet_senha from olts")), "tpw");
    // The reverse case: only the password is sent, in lower case. It is replaced, and the name
    // read two lines below is still "OLT-B".
    EXPECT_EQ(Resultado("OltsEditar", {admin.c_str(), Registro({{"ID", id}, {"telnet_senha", "outra"}})})[1], true);
    EXPECT_EQ(DecifrarSenha(Valor1("select telnet_senha from olts")), "outra");
    EXPECT_EQ(Valor1("select nome from olts"), "OLT-B");
    // The table holds a single OLT, so id + 1 is certain to match nothing.
    EXPECT_EQ(Resultado("OltsEditar", {admin.c_str(), Registro({{"ID", id + 1}})}), (json::array{"Registro não localizado!", false}));
    EXPECT_EQ(Celula(Resultado("OltsListar", {admin.c_str()})[1], 0, "TELNET_SENHA"), "");
}

// Saving is an insert or an update decided by ID_OLT, not by the incoming id. The first save
// inserts a row for OLT 5, the second updates it despite carrying id "9", and the third inserts a
// row for OLT 6.
TEST_F(Inventario, DefaultSettingsAreOneRowPerOlt) {
    auto r = Resultado("OltsConfigsPadroesSalvar",
                       {admin.c_str(), Registro({{"id", "0"}, {"ID_OLT", 5}, {"VLAN_ID", 100}, {"WEB_SENHA", "web"}})});
    ASSERT_EQ(r[2], true);
    int id = int(r[1].as_int64());
    EXPECT_GT(id, 0);
    r = Resultado("OltsConfigsPadroesSalvar", {admin.c_str(), Registro({{"id", "9"}, {"ID_OLT", 5}, {"VLAN_ID", 200}})});
    EXPECT_EQ(r, (json::array{"", 0, true}));  // updated, and ID reported only for an incoming "0"
    // A second OLT is needed so that the listings below can tell one OLT's settings from
    // everyone's.
    Resultado("OltsConfigsPadroesSalvar", {admin.c_str(), Registro({{"id", "0"}, {"ID_OLT", 6}, {"VLAN_ID", 300}})});
    EXPECT_EQ(Valor1("select count(*) from olts_configs where id_olt = 5"), "1");
    EXPECT_EQ(Valor1("select vlan_id from olts_configs where id_olt = 5"), "200");

    // A non-zero second argument restricts the listing to that OLT; 0, used further down, lists
    // them all.
    auto uma = Resultado("OltsConfigsPadroes", {admin.c_str(), 5});
    ASSERT_EQ(Linhas(uma[1]).size(), 1u);
    // The second save did not send WEB_SENHA, so finding "web" here also shows that the row was
    // updated in place and not replaced.
    EXPECT_EQ(Celula(uma[1], 0, "WEB_SENHA"), "web");  // an ONU setting, listed as stored
    EXPECT_EQ(Linhas(Resultado("OltsConfigsPadroes", {admin.c_str(), 0})[1]).size(), 2u);
}

// Device secrets in clear (SNMP community, ONU web password) are listed to administrators only.
TEST_F(Inventario, DeviceSecretsAreListedToAdministratorsOnly) {
    int idTec = NovoUsuario("tec", "t", false);
    std::string tec = Entrar("tec", "t");
    Sql("insert into olts (ID, NOME, OLT_COMMUNITY) values (5, 'OLT-5', 'c0mmunity')");
    // Without this grant the technician's listing would be empty, and a blanked cell could not be
    // told from a row that was filtered out.
    Sql("insert into usuarios_olts (ID, ID_USUARIO, ID_OLT) values (1, :u, 5)", {idTec});  // he sees OLT 5
    Sql("insert into olts_configs (ID_OLT, VLAN_ID, WEB_SENHA) values (5, 100, 'w3b')");
    struct Caso {
        const char* metodo;
        json::array params;
        const char* coluna;
        const char* valor;
    };
    // Both callers read the same stored rows, so a difference in the cell can come only from who
    // asks. The settings are requested by OLT and with 0, so that both forms of the listing are
    // covered for the technician.
    const Caso casos[] = {
        {"OltsListar", {admin.c_str()}, "OLT_COMMUNITY", "c0mmunity"},
        {"OltsListar", {tec.c_str()}, "OLT_COMMUNITY", ""},
        {"OltsConfigsPadroes", {admin.c_str(), 5}, "WEB_SENHA", "w3b"},
        {"OltsConfigsPadroes", {tec.c_str(), 0}, "WEB_SENHA", ""},
        {"OltsConfigsPadroes", {tec.c_str(), 5}, "WEB_SENHA", ""},
    };
    for (const Caso& c : casos) {
        // The inner parentheses build a std::string first; adding the literal straight to the
        // const char* would not compile.
        SCOPED_TRACE(c.metodo + (" " + json::serialize(c.params)));
        auto r = Resultado(c.metodo, c.params);
        ASSERT_EQ(r.size(), 2u);
        // The row itself must be present: the rule is to blank the secret, not to hide the device.
        ASSERT_EQ(Linhas(r[1]).size(), 1u);
        EXPECT_EQ(Celula(r[1], 0, c.coluna), c.valor);
    }
}

// The values of one column of a listing, in ascending order.
std::vector<long long> Valores(const json::value& ds, const std::string& coluna) {
    // Sorting makes the comparison independent of the listing's row order, so expected lists must
    // be written in ascending order. Duplicates are kept, so a row listed twice by a join fails
    // the test. No rows gives an empty vector.
    std::vector<long long> r;
    for (size_t l = 0; l < Linhas(ds).size(); ++l) r.push_back(Celula(ds, l, coluna).to_number<long long>());
    std::sort(r.begin(), r.end());
    return r;
}

// A non-administrator sees only what hangs on the OLTs of his grants, his API key only what
// hangs on the OLT of its own grant (and his router grants); administrators see everything.
TEST_F(Inventario, ListingsAreFilteredByTheCallersGrants) {
    int tec = NovoUsuario("tec", "t", false);
    // The same user is tried through two keys: a login session, and a 32-character API key that is
    // stored below in one of his grants.
    const std::string sessao = Entrar("tec", "t"), api(32, 'A');
    Sql("insert into servidores_anm2k (ID, NOME) values (1, 'NMS-1')");
    Sql("insert into servidores_anm2k (ID, NOME) values (2, 'NMS-2')");
    Sql("insert into servidores_anm2k (ID, NOME) values (3, 'NMS-3')");
    // Each OLT gets its own server through olt - 4, so 5, 6 and 7 belong to servers 1, 2 and 3. A
    // visible server therefore points to exactly one visible OLT.
    for (int olt : {5, 6, 7}) Sql("insert into olts (ID, NOME, ID_SERVIDOR) values (:i, 'OLT', :s)", {olt, olt - 4});
    // The API key sits on the grant for OLT 5 alone. The session should reach OLTs 5 and 7, the
    // key only 5.
    Sql("insert into usuarios_olts (ID, ID_USUARIO, ID_OLT, API_KEY) values (40, :u, 5, :k)", {tec, api});
    Sql("insert into usuarios_olts (ID, ID_USUARIO, ID_OLT) values (41, :u, 7)", {tec});
    // OLT 6 is granted to somebody else, so a filter that only asked whether a grant exists,
    // without matching the user, would wrongly show it.
    Sql("insert into usuarios_olts (ID, ID_USUARIO, ID_OLT) values (42, :u, 6)", {idAdmin});
    for (int olt : {5, 6, 7}) {
        Sql("insert into olts_configs (ID_OLT, VLAN_ID) values (:o, 100)", {olt});
        Sql("insert into olts_configs_onus (ID_OLT, MODELO) values (:o, 'HG')", {olt});
        // Routers follow olt - 2, which ties OLTs 5, 6 and 7 to routers 3, 4 and 5 through their
        // VLAN rows.
        Sql("insert into olts_configs_vlans (ID_OLT, SLOT, PORTA, VLAN_ID, ID_MIKROTIK) values (:o, 1, 1, 200, :m)", {olt, olt - 2});
    }
    // Router 9 hangs on no OLT. It can reach the technician only through the direct router grant
    // inserted next.
    for (int mk : {3, 4, 5, 9}) Sql("insert into mikrotiks (ID, NOME) values (:i, 'RB')", {mk});
    Sql("insert into usuarios_mikrotiks (ID_USUARIO, ID_MIKROTIK) values (:u, 9)", {tec});
    // the collector's rows hang on an OLT through its address
    for (int olt : {5, 6, 7}) {
        const std::string ip = "127.0.0." + std::to_string(olt);
        Sql("update olts set ANM2K_OLT_IP2 = :ip where ID = :i", {ip, olt});
        Sql("insert into onus_snmp_coleta (IP_OLT, OID, SERIAL, ONLINE, SINAL) values (:ip, '1', :s, 1, -20.5)",
            {ip, "FHTT0000000" + std::to_string(olt)});
    }
    using V = std::vector<long long>;
    struct Caso {
        const char* metodo;
        int idOLT;  // -1: the method takes none
        const char* coluna;
        V sessao, api, administrador;
    };
    // The router row joins both rules: the session gets 3 and 5 through OLTs 5 and 7 plus the
    // granted 9, while the key gets 3 through OLT 5 plus 9. Router 4 is left to the administrator.
    // Asking for an OLT outside the grants gives an empty list, not an error.
    const Caso casos[] = {
        {"Anm2kListar", -1, "ID", {1, 3}, {1}, {1, 2, 3}},
        {"OltsListar", -1, "ID", {5, 7}, {5}, {5, 6, 7}},
        {"OltsConfigsPadroes", 0, "ID_OLT", {5, 7}, {5}, {5, 6, 7}},
        {"OltsConfigsPadroes", 5, "ID_OLT", {5}, {5}, {5}},
        {"OltsConfigsPadroes", 6, "ID_OLT", {}, {}, {6}},
        {"OltsConfigsPadroes", 7, "ID_OLT", {7}, {}, {7}},
        {"OltsConfigsOnusListar", 0, "ID_OLT", {5, 7}, {5}, {5, 6, 7}},
        {"OltsConfigsOnusListar", 6, "ID_OLT", {}, {}, {6}},
        {"OltsConfigsVlansListar", 0, "ID_OLT", {5, 7}, {5}, {5, 6, 7}},
        {"OltsConfigsVlansListar", 6, "ID_OLT", {}, {}, {6}},
        {"MikrotikListar", -1, "ID", {3, 5, 9}, {3, 9}, {3, 4, 5, 9}},
        {"ColetaOnusListar", -1, "ID_OLT", {5, 7}, {5}, {5, 6, 7}},
    };
    // Twelve cases times three callers make 36 calls. The session key, the API key and the
    // administrator's key all travel in the same first parameter.
    for (const Caso& c : casos)
        for (const auto& [quem, chave, esperado] : {std::tuple{"sessão", sessao, c.sessao}, std::tuple{"API", api, c.api},
                                                    std::tuple{"administrador", admin, c.administrador}}) {
            SCOPED_TRACE(std::string(c.metodo) + " " + std::to_string(c.idOLT) + " " + quem);
            json::array params{chave.c_str()};
            // Zero is a real argument meaning every OLT, so only the negative marker leaves the
            // parameter out.
            if (c.idOLT >= 0) params.push_back(c.idOLT);
            auto r = Resultado(c.metodo, params);
            ASSERT_EQ(r.size(), 2u);
            EXPECT_EQ(r[0], "");
            EXPECT_EQ(Valores(r[1], c.coluna), esperado);
        }
}

// The collector's rows carry the OLT they belong to (by address) and the time of that OLT's
// latest collection; an OLT never collected has no time, rows of an address no OLT has are left out.
TEST_F(Inventario, CollectedRowsCarryTheirOltAndItsLastCollection) {
    Sql("insert into olts (ID, NOME, ANM2K_OLT_IP2) values (5, 'OLT-A', '127.0.0.5')");
    Sql("insert into olts (ID, NOME, ANM2K_OLT_IP2) values (6, 'OLT-B', '127.0.0.6')");
    Sql("insert into onus_snmp_coleta (IP_OLT, OID, SERIAL, ONLINE, SINAL) values ('127.0.0.5', '16777472', 'FHTT00000001', 1, -27.5)");
    Sql("insert into onus_snmp_coleta (IP_OLT, OID, SERIAL, ONLINE, SINAL) values ('127.0.0.5', '16777728', 'FHTT00000002', 0, -31)");
    Sql("insert into onus_snmp_coleta (IP_OLT, OID, SERIAL, ONLINE, SINAL) values ('127.0.0.6', '16777472', 'FHTT00000003', 1, -19.25)");
    // No OLT has this address, so of the four collected rows three are expected back.
    Sql("insert into onus_snmp_coleta (IP_OLT, OID, SERIAL, ONLINE, SINAL) values ('127.0.0.9', '16777472', 'FHTT00000009', 1, -20)");
    Sql("insert into snmp_coletas (IP_OLT, DATA) values ('127.0.0.5', '2026-12-01 10:00:00')");
    // Two collections for the same address: the listing must report the later one, 10:05, and must
    // not repeat the ONU rows once per collection.
    Sql("insert into snmp_coletas (IP_OLT, DATA) values ('127.0.0.5', '2026-12-01 10:05:00')");
    auto r = Resultado("ColetaOnusListar", {admin.c_str()});
    ASSERT_EQ(r[0], "");
    // The loop below indexes rows 0 to 2, so the count has to hold before it starts.
    ASSERT_EQ(Linhas(r[1]).size(), 3u);
    struct Esperado {
        const char* serial;
        int olt;
        const char* nome;
        int online;
        double sinal;
        // Held as a JSON value so that an expectation can be either a timestamp text or null.
        json::value data;
    };
    // Rows are compared by position, so the listing must return them in this order. OLT-B has an
    // ONU row but no collection, which gives a null time without losing the row.
    const Esperado esperados[] = {{"FHTT00000001", 5, "OLT-A", 1, -27.5, "2026-12-01T10:05:00.000"},
                                  {"FHTT00000002", 5, "OLT-A", 0, -31, "2026-12-01T10:05:00.000"},
                                  {"FHTT00000003", 6, "OLT-B", 1, -19.25, nullptr}};
    for (size_t l = 0; l < 3; ++l) {
        SCOPED_TRACE(esperados[l].serial);
        EXPECT_EQ(Celula(r[1], l, "SERIAL"), esperados[l].serial);
        EXPECT_EQ(Celula(r[1], l, "ID_OLT"), esperados[l].olt);
        EXPECT_EQ(Celula(r[1], l, "OLT"), esperados[l].nome);
        EXPECT_EQ(Celula(r[1], l, "ONLINE"), esperados[l].online);
        // to_number takes integer and floating JSON numbers alike, so -31 compares correctly
        // whichever way it is carried.
        EXPECT_DOUBLE_EQ(Celula(r[1], l, "SINAL").to_number<double>(), esperados[l].sinal);
        EXPECT_EQ(Celula(r[1], l, "DATA_COLETA"), esperados[l].data);
    }
}

// A record without its key columns (missing, null or blank) writes nothing and gets the method's message.
TEST_F(Inventario, RecordsWithoutTheirKeyColumnsAreRefused) {
    struct Caso {
        const char* metodo;
        json::object registro;
        const char* mensagem;
        const char* tabela;
    };
    // The VLAN cases lack PORTA, lack SLOT, and send SLOT as null; the ONU case lacks MODELO; the
    // default settings lack ID, then send a blank ID_OLT. The other key columns are filled in each
    // time, so one gap is enough to refuse the record.
    const Caso casos[] = {
        {"OltsConfigsVlansAddEdit", Registro({{"ID", 0}, {"ID_OLT", 5}, {"SLOT", 1}, {"VLAN_ID", 10}}),
         "Erro ao Adicionar/Editar configurações de Vlans do Servidor", "olts_configs_vlans"},
        {"OltsConfigsVlansAddEdit", Registro({{"ID", 0}, {"ID_OLT", 5}, {"PORTA", 1}, {"VLAN_ID", 10}}),
         "Erro ao Adicionar/Editar configurações de Vlans do Servidor", "olts_configs_vlans"},
        {"OltsConfigsVlansAddEdit", Registro({{"ID", 0}, {"ID_OLT", 5}, {"SLOT", nullptr}, {"PORTA", 1}}),
         "Erro ao Adicionar/Editar configurações de Vlans do Servidor", "olts_configs_vlans"},
        {"OltsConfigsOnusAddEdit", Registro({{"ID", 0}, {"ID_OLT", 5}, {"LAN1", 1}}),
         "Erro ao adicinar/editar configurações de ONUs da OLT", "olts_configs_onus"},
        {"OltsConfigsPadroesSalvar", Registro({{"ID_OLT", 5}, {"VLAN_ID", 100}}), "Erro ao salvar configurações padrões da OLT",
         "olts_configs"},
        {"OltsConfigsPadroesSalvar", Registro({{"ID", "0"}, {"ID_OLT", " "}, {"VLAN_ID", 100}}),
         "Erro ao salvar configurações padrões da OLT", "olts_configs"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.metodo + (" " + json::serialize(c.registro)));
        auto r = Resultado(c.metodo, {admin.c_str(), c.registro});
        // This refusal is an ordinary three-slot reply with a message and false, unlike values of
        // the wrong type or size, which the next test expects as an HTTP 400.
        ASSERT_EQ(r.size(), 3u);
        EXPECT_EQ(r[0], c.mensagem);
        EXPECT_EQ(r[2], false);
        EXPECT_EQ(Valor1(std::string("select count(*) from ") + c.tabela), "0");
    }
}

// A value its column cannot take refuses the whole record with 400 naming the field, and nothing
// is written: a key that is not a whole number (ID_OLT 1.5 used to save a row without its OLT),
// a 40 KB text in a column of 100 (used to be dropped while the call succeeded), a number out of
// its column's range (1e19 used to be cast to long long before the key was looked at).
TEST_F(Inventario, RecordValuesThatDoNotFitRefuseTheWholeRecord) {
    // The edit cases need an existing OLT to aim at. It is also why the create cases count only
    // rows with an id other than 5.
    Sql("insert into olts (ID, NOME, ID_SERVIDOR) values (5, 'OLT-5', 1)");
    // Adds one column with a chosen type to a single-row record. Name and value are appended to
    // the two lists together, which keeps them aligned. The record is taken by value, so every
    // case starts from a fresh one.
    auto comTipo = [](const char* coluna, const char* tipo, json::value valor,
                      json::object r = Registro({{"ID", "0"}, {"VLAN_ID", 100}})) {
        auto& ds = r["datasets"].as_array()[0].as_object();
        ds["columns"].as_array().push_back(json::object{{"name", coluna}, {"type", tipo}});
        ds["rows"].as_array()[0].as_array().push_back(std::move(valor));
        return r;
    };
    const std::string k40(40 * 1024, 'k');
    struct Caso {
        const char* metodo;
        json::value registro;
        const char* erro;
        // This text is placed right after "from", so it may bring its own where clause. Each one
        // is written to count 0 when nothing was stored or changed.
        const char* tabela;
    };
    // Fractions are tried both as a float column and as text, and texts of 40960 characters
    // against limits of 100 and 2078. The edit with ID "5.5" looks for the name "outro", which
    // would turn up if the id were cut down to 5.
    const Caso casos[] = {
        {"OltsConfigsPadroesSalvar", comTipo("ID_OLT", "float", 1.5), "Campo 'ID_OLT': esperado número inteiro", "olts_configs"},
        {"OltsConfigsPadroesSalvar", Registro({{"ID", "0"}, {"ID_OLT", "1.5"}}), "Campo 'ID_OLT': esperado número inteiro", "olts_configs"},
        {"OltsConfigsVlansAddEdit", comTipo("ID_OLT", "float", 5.5, Registro({{"ID", 0}, {"SLOT", 1}, {"PORTA", 1}})), "Campo 'ID_OLT': valor inválido para o tipo integer", "olts_configs_vlans"},
        {"OltsIncluir", Registro({{"NOME", k40.c_str()}, {"ID_SERVIDOR", 1}}),
         "Campo 'NOME': texto maior que o tamanho da coluna (100 caracteres)", "olts where id <> 5"},
        {"OltsIncluir", Registro({{"NOME", "x"}, {"ANM2K_OLT_ID", "abc"}}), "Campo 'ANM2K_OLT_ID': valor inválido para o tipo integer",
         "olts where id <> 5"},
        {"OltsIncluir", Registro({{"NOME", "x"}, {"TELNET_SENHA", k40.c_str()}}),
         "Campo 'TELNET_SENHA': texto maior que o tamanho da coluna (2078 caracteres)", "olts where id <> 5"},
        {"OltsEditar", Registro({{"ID", "5.5"}, {"NOME", "outro"}}), "Campo 'ID': esperado número inteiro", "olts where nome = 'outro'"},
        {"OltsEditar", Registro({{"ID", 5}, {"NOME", k40.c_str()}}), "Campo 'NOME': texto maior que o tamanho da coluna (100 caracteres)",
         "olts where nome <> 'OLT-5'"},
    };
    for (const Caso& c : casos) {
        // The text is cut to 300 characters so that a failure does not print the 40 KB value.
        SCOPED_TRACE(c.metodo + (" " + json::serialize(c.registro).substr(0, 300)));
        // Chamar is used in place of Resultado because the HTTP status is part of what is checked.
        auto [status, corpo] = Chamar(c.metodo, {admin.c_str(), c.registro});
        EXPECT_EQ(status, 400) << json::serialize(corpo).substr(0, 300);
        ASSERT_TRUE(corpo.is_object());
        EXPECT_EQ(corpo.at("error"), c.erro);
        EXPECT_EQ(Valor1(std::string("select count(*) from ") + c.tabela), "0");
    }
    // read from the wire, before the method runs: the field is named too
    const std::string bruto = "[\"" + admin + R"(",{"datasets":[{"columns":[{"name":"I","type":"integer"}],"rows":[[1e19]]}]}])";
    auto r = teste::ConexaoHttp(porta).Pedir("POST", "/datasnap/rest/TMetodosFH/OltsConfigsPadroesSalvar", bruto);
    EXPECT_EQ(r.status, 400);
    EXPECT_NE(r.corpo.find("campo 'I': número fora do intervalo do tipo integer"), std::string::npos) << r.corpo;
    // the same record with values that fit is saved
    EXPECT_EQ(Resultado("OltsConfigsPadroesSalvar", {admin.c_str(), comTipo("ID_OLT", "float", 5.0)})[2], true);
    EXPECT_EQ(Valor1("select id_olt from olts_configs"), "5");
}

// A model is unique within its OLT, and a VLAN plan is unique by OLT, slot and port. An incoming
// ID of 0 asks for a new row, while another value edits that row.
TEST_F(Inventario, ModelAndVlanPlansRefuseDuplicates) {
    auto r = Resultado("OltsConfigsOnusAddEdit", {admin.c_str(), Registro({{"ID", 0}, {"ID_OLT", 5}, {"MODELO", "HG260"}, {"LAN1", 1}})});
    ASSERT_EQ(r[2], true);
    int modelo = int(r[1].as_int64());
    EXPECT_EQ(Resultado("OltsConfigsOnusAddEdit", {admin.c_str(), Registro({{"ID", 0}, {"ID_OLT", 5}, {"MODELO", "HG260"}})}),
              (json::array{"ONU já está cadastrada!", 0, false}));
    // Saving a row under its own id with the same model must not count as a duplicate of itself.
    // The reply repeats the id that was edited.
    EXPECT_EQ(Resultado("OltsConfigsOnusAddEdit",
                        {admin.c_str(), Registro({{"ID", modelo}, {"ID_OLT", 5}, {"MODELO", "HG260"}, {"LAN1", 0}})}),
              (json::array{"", modelo, true}));
    EXPECT_EQ(Valor1("select lan1 from olts_configs_onus"), "0");
    EXPECT_EQ(Linhas(Resultado("OltsConfigsOnusListar", {admin.c_str(), 5})[1]).size(), 1u);
    EXPECT_EQ(Linhas(Resultado("OltsConfigsOnusListar", {admin.c_str(), 6})[1]).size(), 0u);

    // The router must exist for the listing to find a name for the plan's ID_MIKROTIK.
    Sql("insert into mikrotiks (ID, NOME) values (3, 'RB-Centro')");
    auto v = Resultado("OltsConfigsVlansAddEdit",
                       {admin.c_str(), Registro({{"ID", 0}, {"ID_OLT", 5}, {"SLOT", 1}, {"PORTA", 1}, {"VLAN_ID", 10}, {"ID_MIKROTIK", 3}})});
    ASSERT_EQ(v[2], true);
    EXPECT_EQ(Resultado("OltsConfigsVlansAddEdit", {admin.c_str(), Registro({{"ID", 0}, {"ID_OLT", 5}, {"SLOT", 1}, {"PORTA", 1}})}),
              (json::array{"SLOT e PON já cadastrado!", 0, false}));
    // Slot 1, port 1 is taken on OLT 5 but free on OLT 6, so the OLT has to be part of the
    // duplicate check.
    EXPECT_EQ(Resultado("OltsConfigsVlansAddEdit", {admin.c_str(), Registro({{"ID", 0}, {"ID_OLT", 6}, {"SLOT", 1}, {"PORTA", 1}})})[2],
              true);
    auto plano = Resultado("OltsConfigsVlansListar", {admin.c_str(), 5});
    ASSERT_EQ(Linhas(plano[1]).size(), 1u);
    EXPECT_EQ(Celula(plano[1], 0, "NOMEMIKROTIK"), "RB-Centro");
    plano = Resultado("OltsConfigsVlansListar", {admin.c_str(), 0});
    EXPECT_EQ(Linhas(plano[1]).size(), 2u);
    // The plan for OLT 6 was saved without a router. It must still be listed, with a null name,
    // and not be dropped for lack of a match.
    EXPECT_TRUE(Celula(plano[1], 1, "NOMEMIKROTIK").is_null());

    int vlan = int(v[1].as_int64());
    EXPECT_EQ(Resultado("OltsConfigsVlansDel", {admin.c_str(), vlan}), (json::array{"", true}));
    // Deleting the same row again is no error: the message stays empty and only the flag says that
    // nothing was removed.
    EXPECT_EQ(Resultado("OltsConfigsVlansDel", {admin.c_str(), vlan}), (json::array{"", false}));
    EXPECT_EQ(Resultado("OltsConfigsOnusDel", {admin.c_str(), 12345}), (json::array{"", false}));
}

// Router methods take their fields as positional parameters and not as a record, yet follow the
// same password rule: an empty one on edit leaves the stored one alone.
TEST_F(Inventario, RoutersKeepTheirPasswordWhenNoneIsSent) {
    auto r = Resultado("MikrotikIncluir", {admin.c_str(), "RB", "192.0.2.1", "api", "pw", 8728});
    ASSERT_EQ(r[2], true);
    int id = int(r[1].as_int64());
    EXPECT_EQ(Resultado("MikrotikEditar", {admin.c_str(), id, "RB2", "192.0.2.2", "api2", "", 8729}), (json::array{"", true}));
    Tabela t = Ler("select * from mikrotiks where id = :id", {id});
    // The other fields have to change in the same call, which shows that the blank password did
    // not make the edit skip the row.
    EXPECT_EQ(t.Texto(0, "NOME"), "RB2");
    EXPECT_EQ(t.Inteiro(0, "PORTA_API"), 8729);
    EXPECT_EQ(DecifrarSenha(t.Texto(0, "SENHA")), "pw");
    EXPECT_EQ(Celula(Resultado("MikrotikListar", {admin.c_str()})[1], 0, "SENHA"), "");
    EXPECT_EQ(Resultado("MikrotikExcluir", {admin.c_str(), id}), (json::array{"", true}));
    EXPECT_EQ(Resultado("MikrotikExcluir", {admin.c_str(), id}), (json::array{"", false}));
}

// Deleting a server must remove its OLTs and, through them, their settings, ONU models, VLAN plans
// and user grants. Server 1 gets two OLTs so that removal has to cover more than the first one
// found.
TEST_F(Inventario, DeletingAServerTakesEverythingUnderIt) {
    Sql("insert into servidores_anm2k (ID, NOME) values (1, 'A')");
    Sql("insert into servidores_anm2k (ID, NOME) values (2, 'B')");
    for (int olt : {10, 11}) {
        Sql("insert into olts (ID, NOME, ID_SERVIDOR) values (:o, 'x', 1)", {olt});
        for (const char* t : {"olts_configs", "olts_configs_onus", "olts_configs_vlans", "usuarios_olts"})
            Sql(std::string("insert into ") + t + " (ID_OLT) values (:o)", {olt});
    }
    // Server 2 with OLT 20 and its grant is the control: it must survive the deletion of server 1.
    Sql("insert into olts (ID, NOME, ID_SERVIDOR) values (20, 'y', 2)");
    Sql("insert into usuarios_olts (ID_OLT) values (20)");
    EXPECT_EQ(Resultado("Anm2kExcluir", {admin.c_str(), 1}), (json::array{"", true}));
    EXPECT_EQ(Valor1("select count(*) from servidores_anm2k"), "1");
    EXPECT_EQ(Valor1("select count(*) from olts"), "1");
    for (const char* t : {"olts_configs", "olts_configs_onus", "olts_configs_vlans"})
        EXPECT_EQ(Valor1(std::string("select count(*) from ") + t), "0") << t;
    // Three grants existed, for OLTs 10, 11 and 20; only the last remains.
    EXPECT_EQ(Valor1("select count(*) from usuarios_olts"), "1");
    // Deleting a single OLT clears its grants as well, and leaves server 2 empty for the next
    // call.
    EXPECT_EQ(Resultado("OltsExcluir", {admin.c_str(), 20}), (json::array{"", true}));
    EXPECT_EQ(Valor1("select count(*) from usuarios_olts"), "0");
    EXPECT_EQ(Resultado("Anm2kExcluir", {admin.c_str(), 2}), (json::array{"", true}));  // a server without OLTs
    EXPECT_EQ(Valor1("select count(*) from servidores_anm2k"), "0");
}

TEST_F(Inventario, OperatorsListButDoNotWrite) {
    NovoUsuario("op", "o", false);
    std::string op = Entrar("op", "o");
    // This operator has no grants at all, and listing still succeeds: grants decide which rows
    // appear, not whether the call is allowed.
    EXPECT_EQ(Chamar("OltsListar", {op.c_str()}).first, 200);
    // There is no router 1. An administrator deleting an absent router gets an empty message and
    // false, so a 403 here means that the right to write is checked before the row is looked up.
    EXPECT_EQ(Chamar("MikrotikExcluir", {op.c_str(), 1}).first, 403);
    // This method is called with no key in the request and must still answer.
    auto r = teste::ConexaoHttp(porta).Pedir("GET", "/datasnap/rest/TMetodosFH/TesteSimples");
    // The text varies between calls, so only its shape is checked. regex_match has to cover the
    // whole body, which also rules out extra fields around the result.
    EXPECT_TRUE(std::regex_match(r.corpo, std::regex(R"(\{"result":\["\d\d:\d\d:\d\d \d\d\d"\]\})"))) << r.corpo;
}

}  // namespace
}  // namespace orvalis

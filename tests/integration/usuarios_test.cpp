// User administration through real calls to a running server.
#include "support/servidor_vivo.hpp"

#include "dominio/chaves.hpp"

#include <chrono>
#include <functional>
#include <thread>

namespace orvalis {
namespace {

namespace json = boost::json;
using teste::Celula;
using teste::Linhas;

// Drives user administration through calls to a live server and checks both the answers and the
// rows they leave in the database. Tests create users with NovoUsuario, get session keys from
// Entrar, call methods through Resultado (the result array) or Chamar (status and body), and read
// the tables with Valor1. The expected counts assume that the fixture starts with the
// administrator as its only user. The Validades fixtures set session times back by SQL, and one
// test replaces the server to see ended keys removed at start.
class Usuarios : public teste::ServidorVivo {};

TEST_F(Usuarios, IncludeEditAndListWithoutShowingPasswords) {
    // The answer holds an error text, the new ID and a success flag. A refusal keeps the same
    // three positions with 0 and false, as the repeated login below shows.
    auto r = Resultado("UsuariosIncluir", {admin.c_str(), "Ana", "ana", "pw1", false});
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0], "");
    int ana = int(r[1].as_int64());
    EXPECT_GT(ana, idAdmin);
    EXPECT_EQ(r[2], true);
    EXPECT_EQ(Resultado("UsuariosIncluir", {admin.c_str(), "Outra", "ana", "x", false}),
              (json::array{"O Login informado já está em uso!", 0, false}));
    EXPECT_EQ(Valor1("select count(*) from usuarios where login = 'ana'"), "1");
    // The ID names a user to leave out of the search: with 0 the login counts as taken, with ana's
    // own ID it does not, so a user can be saved under an unchanged login.
    EXPECT_EQ(Resultado("UsuariosJaCadastrado", {admin.c_str(), 0, "ana"})[0], true);
    EXPECT_EQ(Resultado("UsuariosJaCadastrado", {admin.c_str(), ana, "ana"})[0], false);

    // an empty password keeps the stored one
    EXPECT_EQ(Resultado("UsuariosEditar", {admin.c_str(), ana, "Ana Maria", "ana", "", true})[1], true);
    EXPECT_FALSE(Entrar("ana", "pw1").empty());
    // The duplicate check covers edits too: admin belongs to another row. An edit answers with two
    // positions, since there is no new ID to report.
    EXPECT_EQ(Resultado("UsuariosEditar", {admin.c_str(), ana, "Ana", "admin", "", true}),
              (json::array{"O Login informado já está em uso!", false}));
    EXPECT_EQ(Resultado("UsuariosEditar", {admin.c_str(), ana, "Ana", "ana", "pw2", false})[1], true);
    // Entrar gives an empty key when the login fails. Both passwords are tried, because a server
    // that accepted the old one as well would pass the second check alone.
    EXPECT_TRUE(Entrar("ana", "pw1").empty());
    EXPECT_FALSE(Entrar("ana", "pw2").empty());

    auto lista = Resultado("Usuarios", {admin.c_str()});
    ASSERT_EQ(lista[0], "");
    // The two rows are the administrator and ana. The ASSERT stops the test before the loop and
    // the cell reads index rows that are not there.
    ASSERT_EQ(Linhas(lista[1]).size(), 2u);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(Celula(lista[1], i, "SENHA"), "");
    EXPECT_EQ(Celula(lista[1], 1, "NOME"), "Ana");
}

TEST_F(Usuarios, DeletionKeepsAnAdministratorAndTakesGrantsAlong) {
    // At this point idAdmin is the only administrator, so the deletion must be refused. The second
    // administrator is created only afterwards, which lets the last deletion of the test succeed.
    EXPECT_EQ(Resultado("UsuariosExcluir", {admin.c_str(), idAdmin}),
              (json::array{"O sistema deverá conter pelo menos um usuário ADMIN!", false}));
    int segundo = NovoUsuario("segundo", "s", true);
    int tec = NovoUsuario("tec", "t", false);
    // The key is taken before the deletion because it is needed on both sides of it: the same call
    // answers 200 while the user exists and 401 once he is gone.
    std::string chaveTec = Entrar("tec", "t");
    EXPECT_EQ(Resultado("UsuariosoOltIncluir", {admin.c_str(), tec, 5})[1], true);
    EXPECT_EQ(Resultado("UsuariosoOltIncluir", {admin.c_str(), tec, 5}),
              (json::array{"Essa OLT já está adicionada para esse usuário!", false}));
    // Only the presence of this row matters, so its PERMISSAO is arbitrary. Without it the count
    // of 0 after the deletion would hold even if permissions were never removed.
    Sql("insert into permissoes (ID_USUARIO, ID_OLT, MENU, PERMISSAO) values (:u, 5, '1', 'x')", {tec});
    EXPECT_EQ(Chamar("UserIsAdmin", {chaveTec.c_str(), tec}).first, 200);

    EXPECT_EQ(Resultado("UsuariosExcluir", {admin.c_str(), tec}), (json::array{"", true}));
    EXPECT_EQ(Valor1("select count(*) from usuarios where id = :u", {tec}), "0");
    EXPECT_EQ(Valor1("select count(*) from permissoes where id_usuario = :u", {tec}), "0");
    EXPECT_EQ(Valor1("select count(*) from usuarios_olts where id_usuario = :u", {tec}), "0");
    EXPECT_EQ(Valor1("select count(*) from usuarios_sessoes where usuario_id = :u", {tec}), "0");  // sessions end with the user
    EXPECT_EQ(Chamar("UserIsAdmin", {chaveTec.c_str(), tec}).first, 401);
    // with one other administrator left, an administrator may go
    EXPECT_EQ(Resultado("UsuariosExcluir", {admin.c_str(), segundo})[1], true);
}

// A new password, a removed administrator flag and deletion end the user's sessions at once;
// an edit that changes neither keeps them.
TEST_F(Usuarios, SessionsEndWhenTheUserLosesHisCredentialsOrRights) {
    // One change to the user, and whether a session opened before it must survive. The change
    // takes the ID as a parameter because the user is created inside the loop.
    struct Caso {
        const char* nome;
        std::function<void(int)> mudar;
        bool sessaoContinua;
    };
    // Each case departs in one respect from the starting state, an administrator with login ana.
    // The first sends an empty password and leaves the flag true; the third differs from it only
    // in the flag, so a lost session there can come only from the lost right.
    const Caso casos[] = {
        {"edição sem senha nova", [&](int u) { Resultado("UsuariosEditar", {admin.c_str(), u, "Ana", "ana", "", true}); }, true},
        {"senha nova", [&](int u) { Resultado("UsuariosEditar", {admin.c_str(), u, "Ana", "ana", "outra", true}); }, false},
        {"perde o administrador", [&](int u) { Resultado("UsuariosEditar", {admin.c_str(), u, "Ana", "ana", "", false}); }, false},
        {"excluído", [&](int u) { Resultado("UsuariosExcluir", {admin.c_str(), u}); }, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Frees the login for a new user in each case; otherwise NovoUsuario would meet the
        // duplicate login check. On the first pass no row matches and nothing is deleted.
        Sql("delete from usuarios where login = 'ana'");
        int ana = NovoUsuario("ana", "pw", true);
        std::string chave = Entrar("ana", "pw");
        // The key has to work before the change, or a 401 afterwards would prove nothing; hence
        // ASSERT.
        ASSERT_EQ(Chamar("UserIsAdmin", {chave.c_str(), ana}).first, 200);
        c.mudar(ana);
        EXPECT_EQ(Chamar("UserIsAdmin", {chave.c_str(), ana}).first, c.sessaoContinua ? 200 : 401);
    }
}

// A session key ends `chave_inativa_horas` after its last use and `chave_max_dias` after its login.
struct CasoValidade {
    const char* nome;
    int loginHaMin;  // minutes since the login
    int usoHaMin;    // minutes since the last use; -1: never recorded (a row from before the column)
    // Expected HTTP status. 200 also means that the call must have recorded its use, any other
    // value that it must not.
    int status;
};

// Holds the check shared by the tests for the default limits and, through ValidadesCurtas, for
// limits taken from the settings.
class Validades : public teste::ServidorVivo {
protected:
    // Sets the key's login and last use back, calls with it, and checks the answer and whether
    // the call recorded its use (an ended key is left for the removal).
    void Conferir(int usuario, const std::string& chave, const CasoValidade& c) {
        SCOPED_TRACE(c.nome);
        // A negative age becomes the SQL word null; 660 becomes dateadd(-660 minute to
        // localtimestamp). The ages are written into the statement text, while the key is bound as
        // :k.
        const std::string uso = c.usoHaMin < 0 ? "null" : "dateadd(-" + std::to_string(c.usoHaMin) + " minute to localtimestamp)";
        // Both columns are rewritten for every case, so a use recorded by one case does not carry
        // over to the next. One key can therefore serve the whole table, even after a case that
        // ended in 401, as its row stays in place.
        Sql("update usuarios_sessoes set DATA = dateadd(-" + std::to_string(c.loginHaMin) + " minute to localtimestamp), ULTIMO_USO = " +
            uso + " where GUID = :k", {chave});
        EXPECT_EQ(Chamar("UserIsAdmin", {chave.c_str(), usuario}).first, c.status);
        // Tells a use recorded by the call from the one set above. The latest time a case sets is
        // one minute back, and with the strict comparison that value never counts as newer than
        // one minute ago. A result of 1 can therefore come only from the call.
        EXPECT_EQ(Valor1("select count(*) from usuarios_sessoes where GUID = :k and ULTIMO_USO > dateadd(-1 minute to localtimestamp)",
                         {chave}),
                  c.status == 200 ? "1" : "0");
    }
};

TEST_F(Validades, SessionKeysEndWhenIdleOrOld) {
    int ana = NovoUsuario("ana", "pw", false);
    std::string chave = Entrar("ana", "pw");
    // Neighbouring cases bracket each limit: idle for 11 hours passes and 13 fails; a login 6 days
    // old passes and 8 fails. With no recorded use the login time is taken for the idle limit, so
    // 13 hours fails there although the login is far from too old.
    const CasoValidade casos[] = {
        {"nova", 1, 1, 200},
        {"parada 11 horas", 11 * 60, 11 * 60, 200},
        {"parada 13 horas", 13 * 60, 13 * 60, 401},
        {"usada há pouco, com login há 6 dias", 6 * 24 * 60, 5, 200},
        {"usada há pouco, com login há 8 dias", 8 * 24 * 60, 5, 401},
        {"sem uso registrado, login há 1 hora", 60, -1, 200},
        {"sem uso registrado, login há 13 horas", 13 * 60, -1, 401},
    };
    for (const CasoValidade& c : casos) Conferir(ana, chave, c);
    // an API key has no such end
    Sql("insert into usuarios_olts (ID, ID_USUARIO, ID_OLT, API_KEY) values (1, :u, 1, :k)", {ana, std::string(32, 'K')});
    // The API key goes in the same parameter as a session key.
    EXPECT_EQ(Chamar("OltsListar", {std::string(32, 'K').c_str()}).first, 200);
}

// Sets the limits to one hour idle and one day since login. The test passes only if the server
// reads these settings: 70 minutes idle must end a key here, while the default limits accept 11
// hours.
class ValidadesCurtas : public Validades {
    std::string ParametrosExtras() const override { return "chave_inativa_horas=1\nchave_max_dias=1\n"; }
};

TEST_F(ValidadesCurtas, SessionKeyLifetimeFollowsTheSettings) {
    int ana = NovoUsuario("ana", "pw", false);
    std::string chave = Entrar("ana", "pw");
    // The pairs lie around 60 minutes and 24 hours. In the last two the key was used 5 minutes
    // ago, so only the age of the login can end it.
    const CasoValidade casos[] = {
        {"parada 50 minutos", 50, 50, 200},
        {"parada 70 minutos", 70, 70, 401},
        {"usada há pouco, com login há 23 horas", 23 * 60, 5, 200},
        {"usada há pouco, com login há 25 horas", 25 * 60, 5, 401},
    };
    for (const CasoValidade& c : casos) Conferir(ana, chave, c);
}

// Ended keys leave usuarios_sessoes in batches, live ones stay; the server does it when it
// starts and then on its schedule.
TEST_F(Usuarios, EndedSessionKeysAreRemoved) {
    // Writes a session row directly, which allows any pair of ages in minutes, including those a
    // real login could not produce. The GUID doubles as the row's label in the lists compared
    // below.
    auto inserir = [&](const char* guid, int loginHaMin, int usoHaMin) {
        Sql("insert into usuarios_sessoes (USUARIO_ID, USUARIO_LOGIN, GUID, IP, DATA, ULTIMO_USO) values (1, 'x', :g, '127.0.0.1', "
            "dateadd(-" + std::to_string(loginHaMin) + " minute to localtimestamp), dateadd(-" + std::to_string(usoHaMin) +
            " minute to localtimestamp))", {std::string(guid)});
    };
    // Leaves only the rows inserted here, so the counts and lists are exact. Sessions opened by
    // the fixture go too; nothing after this line calls the server with a key.
    Sql("delete from usuarios_sessoes");
    // more than one batch of ended keys
    Sql("execute block as declare i integer = 0; begin while (i < 5003) do begin "
        "insert into usuarios_sessoes (USUARIO_ID, GUID, DATA, ULTIMO_USO) values (1, 'velha', dateadd(-9 day to localtimestamp), "
        "dateadd(-9 day to localtimestamp)); i = i + 1; end end");
    // The first row fails by idleness alone, at 13 hours, and the second by age alone, as it was
    // used a minute ago but logged in 8 days ago. The other two are within both limits; viva comes
    // close to the age limit at 6 days.
    inserir("parada", 13 * 60, 13 * 60);
    inserir("antiga", 8 * 24 * 60, 1);
    inserir("viva", 6 * 24 * 60, 60);
    inserir("nova", 1, 1);
    // The result is the total over all batches: 5003 rows from the block, plus parada and antiga,
    // make 5005.
    EXPECT_EQ(ApagarChavesVencidas(*banco, ValidadeChaves{}), 5005);
    // In Firebird list() yields a blob, so the cast turns it into plain text for the comparison.
    // The inner ordering fixes the sequence of the names.
    EXPECT_EQ(Valor1("select cast(list(GUID, ',') as varchar(200)) from (select GUID from usuarios_sessoes order by GUID)"), "nova,viva");

    // Two ended rows again, beside nova and viva, which are still in the table: the start of the
    // server must report exactly 2 and keep the others.
    inserir("parada", 13 * 60, 13 * 60);
    inserir("antiga", 8 * 24 * 60, 1);
    // The old server is destroyed first. With the assignment alone, the new object would be built
    // while the old one still existed.
    servidor.reset();  // a new start removes them at once
    servidor = std::make_unique<TOrvalis_Servidor>(raiz.Inst());
    ASSERT_TRUE(servidor->ServiceStart()) << servidor->ErroInicio;
    // The removal may finish after ServiceStart returns, so the log is polled, 500 times at 10 ms
    // or about 5 seconds. Running out of turns is not an error here; the check after the loop
    // fails and prints the log.
    for (int i = 0; i < 500 && Log().find("Chaves de sessão vencidas removidas: 2") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The line end is part of the text searched for: without it a count such as 20 would match as
    // well.
    EXPECT_NE(Log().find("-> Chaves de sessão vencidas removidas: 2\r\n"), std::string::npos) << Log();
    EXPECT_EQ(Valor1("select cast(list(GUID, ',') as varchar(200)) from (select GUID from usuarios_sessoes order by GUID)"), "nova,viva");
}

TEST_F(Usuarios, UserIsAdminAnswersAboutOthersOnlyToAdministrators) {
    int tec = NovoUsuario("tec", "t", false);
    std::string chaveTec = Entrar("tec", "t");
    // false here is the answer, not a failure: the error text is empty and tec is no
    // administrator. Asking about someone else's ID is what brings the 403.
    EXPECT_EQ(Resultado("UserIsAdmin", {chaveTec.c_str(), tec}), (json::array{"", false}));
    EXPECT_EQ(Chamar("UserIsAdmin", {chaveTec.c_str(), idAdmin}).first, 403);
    EXPECT_EQ(Resultado("UserIsAdmin", {admin.c_str(), tec}), (json::array{"", false}));
    EXPECT_EQ(Resultado("UserIsAdmin", {admin.c_str(), idAdmin}), (json::array{"", true}));
}

TEST_F(Usuarios, GrantsAndApiKeys) {
    int tec = NovoUsuario("tec", "t", false);
    Sql("insert into servidores_anm2k (ID, NOME) values (1, 'NMS')");
    Sql("insert into olts (ID, NOME, ID_SERVIDOR) values (5, 'OLT-5', 1)");
    ASSERT_EQ(Resultado("UsuariosoOltIncluir", {admin.c_str(), tec, 5})[1], true);
    // The answer to the inclusion carries no ID, so it is read from the table, where this grant is
    // the only row.
    int uo = std::stoi(Valor1("select id from usuarios_olts"));
    const std::string chave(32, 'K');
    EXPECT_EQ(Resultado("UsuariosOltsConfigurarApiKey", {admin.c_str(), uo, chave.c_str()})[0], true);
    auto lista = Resultado("UsuariosOltsListar", {admin.c_str()});
    EXPECT_EQ(Celula(lista[1], 0, "API_KEY"), chave.c_str());
    EXPECT_EQ(Celula(lista[1], 0, "OLT"), "OLT-5");
    EXPECT_EQ(Celula(lista[1], 0, "SERVIDOR"), "NMS");
    // the API key identifies its grant
    EXPECT_EQ(Chamar("PermissoesVerifica", {chave.c_str(), uo, "1"}).first, 200);

    // keys are exactly 32 characters and name a single grant
    Sql("insert into usuarios_olts (ID, ID_USUARIO, ID_OLT) values (99, :u, 6)", {tec});
    // Grant 99 has no key yet. Giving it the key of the first grant is a conflict, 409, while a
    // key of five characters is a bad request, 400; both come as HTTP statuses instead of a false
    // in the result.
    auto [st1, e1] = Chamar("UsuariosOltsConfigurarApiKey", {admin.c_str(), 99, chave.c_str()});
    EXPECT_EQ(st1, 409);
    EXPECT_NE(json::serialize(e1).find("já está em uso"), std::string::npos);
    auto [st2, e2] = Chamar("UsuariosOltsConfigurarApiKey", {admin.c_str(), 99, "curta"});
    EXPECT_EQ(st2, 400);
    // Still one key: neither refused call wrote anything to grant 99.
    EXPECT_EQ(Valor1("select count(*) from usuarios_olts where api_key is not null"), "1");
    EXPECT_EQ(Resultado("UsuariosOltsConfigurarApiKey", {admin.c_str(), uo, chave.c_str()})[0], true);  // same grant again

    // a blank key clears it
    EXPECT_EQ(Resultado("UsuariosOltsConfigurarApiKey", {admin.c_str(), uo, "   "})[0], true);
    lista = Resultado("UsuariosOltsListar", {admin.c_str()});
    // Clearing stores null, not an empty text, and the old key stops identifying the grant, so the
    // next call gets 401.
    EXPECT_TRUE(Celula(lista[1], 0, "API_KEY").is_null());
    EXPECT_EQ(Chamar("PermissoesVerifica", {chave.c_str(), uo, "1"}).first, 401);

    EXPECT_EQ(Resultado("UsuariosOltExcluir", {admin.c_str(), uo}), (json::array{"", true}));
    // Deleting a grant that is already gone is no error: the text stays empty and only the flag
    // turns false.
    EXPECT_EQ(Resultado("UsuariosOltExcluir", {admin.c_str(), uo}), (json::array{"", false}));
}

TEST_F(Usuarios, RouterGrantsAreListedAddedAndRemovedByAdministrators) {
    int tec = NovoUsuario("tec", "t", false);
    std::string chaveTec = Entrar("tec", "t");
    Sql("insert into mikrotiks (ID, NOME) values (3, 'RB-Centro')");
    EXPECT_EQ(Resultado("UsuariosMikrotikIncluir", {admin.c_str(), tec, 3}), (json::array{"", true}));
    EXPECT_EQ(Resultado("UsuariosMikrotikIncluir", {admin.c_str(), tec, 3}),
              (json::array{"Esse Mikrotik já está adicionado para esse usuário!", false}));
    auto lista = Resultado("UsuariosMikrotiksListar", {admin.c_str()});
    ASSERT_EQ(lista[0], "");
    ASSERT_EQ(Linhas(lista[1]).size(), 1u);
    EXPECT_EQ(Celula(lista[1], 0, "ID_USUARIO"), tec);
    EXPECT_EQ(Celula(lista[1], 0, "ID_MIKROTIK"), 3);
    // The list resolves both IDs to names. NovoUsuario builds the name from the login, so tec
    // appears as Nome tec.
    EXPECT_EQ(Celula(lista[1], 0, "USUARIO"), "Nome tec");
    EXPECT_EQ(Celula(lista[1], 0, "MIKROTIK"), "RB-Centro");

    for (const char* m : {"UsuariosMikrotiksListar", "UsuariosMikrotikIncluir", "UsuariosMikrotikExcluir"}) {
        json::array params{chaveTec.c_str()};
        // The list takes only the key, the other two methods also the user and the router. With
        // complete parameters the 403 can be put down to missing rights. The std::string makes
        // this a comparison of text instead of pointers.
        if (std::string(m) != "UsuariosMikrotiksListar") params.insert(params.end(), {tec, 3});
        EXPECT_EQ(Chamar(m, params).first, 403) << m;
    }

    // The grant is still there, since the refused calls above removed nothing; the first deletion
    // finds it and the second does not.
    EXPECT_EQ(Resultado("UsuariosMikrotikExcluir", {admin.c_str(), tec, 3}), (json::array{"", true}));
    EXPECT_EQ(Resultado("UsuariosMikrotikExcluir", {admin.c_str(), tec, 3}), (json::array{"", false}));
    // deleting a user takes his router grants along
    EXPECT_EQ(Resultado("UsuariosMikrotikIncluir", {admin.c_str(), tec, 3})[1], true);
    EXPECT_EQ(Resultado("UsuariosExcluir", {admin.c_str(), tec}), (json::array{"", true}));
    EXPECT_EQ(Valor1("select count(*) from usuarios_mikrotiks"), "0");
}

// A statement the database refuses is logged by the start of its text and the engine's message:
// the values bound to it (here scrambled passwords) never reach the log.
TEST_F(Usuarios, DatabaseErrorsLogNoBoundSecrets) {
    // The database refuses this name by a rule of its own (every value is within its bound at
    // the door, so the write reaches the database and fails there).
    const std::string longo = "NOME-RECUSADO-PELO-BANCO-" + std::string(60, 'N');
    // The rule names only a prefix of the value, so the search for the whole name in the log
    // cannot be satisfied by the text of the constraint itself.
    Sql("alter table mikrotiks add constraint nome_recusado check (nome not starting with 'NOME-RECUSADO')");
    struct Caso {
        const char* metodo;
        json::array params;
        // Must be absent from the log both as sent and as CifrarSenha scrambles it.
        const char* segredo;
        const char* mensagem;
    };
    const Caso casos[] = {
        {"MikrotikIncluir", {admin.c_str(), longo.c_str(), "127.0.0.1", "api", "segredo-tres", 8728}, "segredo-tres",
         "Erro ao incluir Mikrotik"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.metodo);
        auto r = Resultado(c.metodo, c.params);
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(r[0], c.mensagem);
        std::string log = Log();
        // Shows that the failure was logged at all; the three searches after it would also succeed
        // on an empty log.
        EXPECT_NE(log.find(std::string("Erro [") + c.metodo + "]: ["), std::string::npos) << log;
        EXPECT_EQ(log.find(c.segredo), std::string::npos) << log;
        EXPECT_EQ(log.find(CifrarSenha(c.segredo)), std::string::npos) << log;
        EXPECT_EQ(log.find(longo), std::string::npos) << log;
    }
    EXPECT_EQ(Valor1("select count(*) from usuarios"), "1");
    EXPECT_FALSE(Entrar("admin", "admin-senha").empty());
}

// Builds the table that PermissoesAddEdit receives: one dataset with column descriptions and rows.
// Values are matched to columns by position, {tec, 3, "12", "0020120031"} filling ID_USUARIO,
// ID_OLT, MENU and PERMISSAO, so both lists must keep the same order. An empty list gives the
// columns with no rows.
json::object TabelaPermissoes(std::initializer_list<std::tuple<int, int, const char*, const char*>> linhas) {
    json::array rows;
    for (auto& [u, o, m, p] : linhas) rows.push_back(json::array{u, o, m, p});
    return json::object{{"datasets", json::array{json::object{
                                         {"name", "permissoes"},
                                         {"columns", json::array{json::object{{"name", "ID_USUARIO"}, {"type", "integer"}},
                                                                 json::object{{"name", "ID_OLT"}, {"type", "integer"}},
                                                                 json::object{{"name", "MENU"}, {"type", "string"}},
                                                                 json::object{{"name", "PERMISSAO"}, {"type", "string"}}}},
                                         {"rows", rows}}}}};
}

TEST_F(Usuarios, PermissionsAreReplacedWholeAndListedAsSent) {
    int tec = NovoUsuario("tec", "t", false);
    auto dados = TabelaPermissoes({{tec, 3, "12", "0020120031"}, {tec, 3, "13", "0020130030"}});
    EXPECT_EQ(Resultado("PermissoesAddEdit", {admin.c_str(), tec, 3, dados, ""})[0], true);
    auto lista = Resultado("PermissoesListar", {admin.c_str(), tec, 3});
    ASSERT_EQ(Linhas(lista[1]).size(), 2u);
    EXPECT_EQ(Celula(lista[1], 0, "PERMISSAO"), "0020120031");
    EXPECT_EQ(Celula(lista[1], 1, "MENU"), "13");
    EXPECT_NE(Valor1("select permissao from permissoes where menu = '12'"), "0020120031");  // stored scrambled

    // a table the insert cannot take leaves the old set untouched
    json::object ruim = TabelaPermissoes({{tec, 3, "14", "x"}});
    // Renames the third column, MENU, and leaves the rows as they are, so the table is well formed
    // but does not fit the insert.
    ruim["datasets"].as_array()[0].as_object()["columns"].as_array()[2].as_object()["name"] = "OUTRA";
    EXPECT_EQ(Resultado("PermissoesAddEdit", {admin.c_str(), tec, 3, ruim, ""})[0], false);
    EXPECT_NE(Log().find("Erro [PermissoesAddEdit]: "), std::string::npos);
    // The two rows of the first call remain, so a failed replacement must also undo any removal of
    // the old set.
    EXPECT_EQ(Valor1("select count(*) from permissoes"), "2");

    // A table without rows is a valid replacement and clears the set.
    EXPECT_EQ(Resultado("PermissoesAddEdit", {admin.c_str(), tec, 3, TabelaPermissoes({}), ""})[0], true);
    EXPECT_EQ(Valor1("select count(*) from permissoes"), "0");
}

TEST_F(Usuarios, AuthorisedListsApplyOnlyTheirOwnFilters) {
    int tec = NovoUsuario("tec", "t", false);
    std::string chaveTec = Entrar("tec", "t");
    Sql("insert into servidores_anm2k (ID, NOME) values (1, 'A')");
    Sql("insert into servidores_anm2k (ID, NOME) values (2, 'B')");
    Sql("insert into olts (ID, NOME, ID_SERVIDOR, ANM2K_OLT_ID) values (10, 'o10', 1, 100)");
    Sql("insert into olts (ID, NOME, ID_SERVIDOR, ANM2K_OLT_ID) values (20, 'o20', 2, 200)");
    // Grant 7 ties tec to an OLT of server 1 and grant 8 the administrator to one of server 2, so
    // each filter below has a row to leave out.
    Sql("insert into usuarios_olts (ID, ID_USUARIO, ID_OLT) values (7, :u, 10)", {tec});
    Sql("insert into usuarios_olts (ID, ID_USUARIO, ID_OLT) values (8, :u, 20)", {idAdmin});

    auto meus = Resultado("UsuarioAnm2kAutorizados", {chaveTec.c_str(), tec});
    ASSERT_EQ(Linhas(meus[1]).size(), 1u);
    EXPECT_EQ(Celula(meus[1], 0, "NOME_SERVIDOR"), "A");
    // The column carries the ID of a row in usuarios_olts, not of a user: 7 is the grant inserted
    // above.
    EXPECT_EQ(Celula(meus[1], 0, "ID_USUARIO"), 7);  // the smallest grant of the server
    // the same session, then without the filter: the unfiltered list
    EXPECT_EQ(Linhas(Resultado("UsuarioAnm2kAutorizados", {admin.c_str(), tec})[1]).size(), 1u);
    // A user ID of 0 switches the filter off, so the servers of both grants appear.
    EXPECT_EQ(Linhas(Resultado("UsuarioAnm2kAutorizados", {admin.c_str(), 0})[1]).size(), 2u);

    auto olts = Resultado("UsuarioOltsAutorizadas", {chaveTec.c_str(), 1, tec});
    ASSERT_EQ(Linhas(olts[1]).size(), 1u);
    EXPECT_EQ(Celula(olts[1], 0, "NOME_OLT"), "o10");
    // Server and user filters combine: server 2 with no user finds o20, while server 1 with
    // idAdmin finds nothing, because the administrator's grant lies on server 2.
    EXPECT_EQ(Linhas(Resultado("UsuarioOltsAutorizadas", {admin.c_str(), 2, 0})[1]).size(), 1u);
    EXPECT_EQ(Linhas(Resultado("UsuarioOltsAutorizadas", {admin.c_str(), 1, idAdmin})[1]).size(), 0u);

    // an operator sees his own lists only, and nothing of the user administration
    EXPECT_EQ(Chamar("UsuarioAnm2kAutorizados", {chaveTec.c_str(), 0}).first, 403);
    EXPECT_EQ(Chamar("UsuarioOltsAutorizadas", {chaveTec.c_str(), 1, idAdmin}).first, 403);
    EXPECT_EQ(Chamar("Usuarios", {chaveTec.c_str()}).first, 403);
}

}  // namespace
}  // namespace orvalis

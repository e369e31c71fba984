// The system database on real embedded Firebird files: schema, pool, upgrade, the admin tool,
// and two processes working on one file at once.
#include "common/banco.hpp"
#include "common/cifra.hpp"
#include "common/consultas_guardadas.hpp"
#include "common/log.hpp"
#include "dominio/upgrade_banco.hpp"
#include "sql/sistema.hpp"
#include "support/raiz_temporaria.hpp"

#include <gtest/gtest.h>
#include <soci/soci.h>

#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace orvalis {
namespace {

using teste::RaizTemporaria;

// Runs a shell command and returns its standard output and standard error together. The
// redirection comes last, so in "echo x | tool admin y" it applies to the tool. The status is what
// pclose gives: the raw wait status of the pipeline's last command, 0 only when that command ended
// with exit code 0. If popen fails, the status is -1 and the text is empty. pclose waits for the
// child, so whatever the tool committed is in the database when this returns.
std::string Rodar(const std::string& comando, int& status) {
    std::string saida;
    FILE* p = ::popen((comando + " 2>&1").c_str(), "r");
    char buf[512];
    while (p && std::fgets(buf, sizeof buf, p)) saida += buf;
    status = p ? ::pclose(p) : -1;
    return saida;
}

// Shares one temporary root between the tests, while each test gets a fresh log and, through
// Nome(), a database file of its own. The tests of the admin tool use raiz.Banco() instead, one
// path for all of them, and so delete that file first.
class Banco : public ::testing::Test {
protected:
    // Must stay declared before log, whose initializer already reads raiz: members are initialized
    // in the order of their declaration.
    RaizTemporaria& raiz = RaizTemporaria::Compartilhada();
    ArquivoLog log{raiz.Raiz() / "logs" / "servidor.log"};
    // The root outlives a test, so the log file is removed first. Without that, a check such as
    // Log() being empty would see the lines of earlier tests.
    void SetUp() override {
        std::filesystem::remove(log.Caminho());
        DefinirLogPadrao(&log);
    }
    // The default log points at a member of this fixture, which is destroyed after each test; the
    // pointer has to be cleared before that.
    void TearDown() override { DefinirLogPadrao(nullptr); }
    std::string Log() const { return raiz.LerArquivo("logs/servidor.log"); }
    // The test's own name plus ".fdb". Names are unique within the suite, so two tests cannot meet
    // on one file.
    static std::string Nome() { return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".fdb"; }
};

// Reads the version through a lease of its own, so it sees what is committed, not the pending work
// of another lease. A value that is no number makes stoll throw, which fails the test.
long long Versao(PoolBanco& pool) {
    auto s = pool.Obter();
    return std::stoll(ValorComoTexto(ValorUnico(*s, "select first 1 versao from informacoes")));
}

// Firebird keeps unquoted names in upper case in its catalog, so the literals must be upper case
// too. A column appears once per table there, hence the comparison with "1".
bool TemColunaApiKey(PoolBanco& pool) {
    auto s = pool.Obter();
    return ValorComoTexto(ValorUnico(*s,
                                     "select count(*) from rdb$relation_fields where rdb$relation_name = 'USUARIOS_OLTS' "
                                     "and rdb$field_name = 'API_KEY'")) == "1";
}

bool TemColunaUltimoUso(PoolBanco& pool) {
    auto s = pool.Obter();
    return ValorComoTexto(ValorUnico(*s,
                                     "select count(*) from rdb$relation_fields where rdb$relation_name = 'USUARIOS_SESSOES' "
                                     "and rdb$field_name = 'ULTIMO_USO'")) == "1";
}

// The table name has to be given in upper case: "usuarios_mikrotiks" would count 0 even with the
// table there.
bool TemTabela(PoolBanco& pool, const std::string& tabela) {
    auto s = pool.Obter();
    return ValorComoTexto(ValorUnico(*s, "select count(*) from rdb$relations where rdb$relation_name = :t", {tabela})) == "1";
}

// With no row in the version table the upgrade starts at the first script and must reach 107. One
// check per script result follows, because the version number alone would not show that the tables
// and columns exist.
TEST_F(Banco, UpgradeOfAnEmptyVersionTableRunsEveryScript) {
    PoolBanco pool("firebird", RaizTemporaria::Conexao(raiz.CriarBanco(EsquemaPre101(), Nome())), 2);
    EXPECT_EQ(UpgradeBanco(pool), "");
    EXPECT_EQ(Versao(pool), 107);
    EXPECT_TRUE(TemColunaApiKey(pool));
    EXPECT_TRUE(TemTabela(pool, "USUARIOS_MIKROTIKS"));
    EXPECT_TRUE(TemColunaUltimoUso(pool));
    EXPECT_TRUE(TemTabela(pool, "AUDITORIA"));
    EXPECT_TRUE(TemTabela(pool, "COLETOR_CONCESSOES"));
    EXPECT_TRUE(TemTabela(pool, "COLETORES_ATIVOS"));
    EXPECT_TRUE(TemTabela(pool, "LOGIN_FALHAS"));
    {
        auto s = pool.Obter();
        // Catalog names are blank-padded, so trim is needed for the exact comparison below. A
        // single row means that no other index is left on the table.
        Tabela indices = Consultar(*s, "select trim(rdb$index_name) as N from rdb$indices where rdb$relation_name = 'ONUS_SNMP_COLETA'");
        ASSERT_EQ(indices.Linhas(), 1u);
        EXPECT_EQ(indices.Texto(0, "N"), "ONUS_SNMP_COLETA_IP_OID");
        // The version table must end with exactly one row: an upgrade that added a row per script
        // would make "select first 1" pick any of them.
        EXPECT_EQ(ValorComoTexto(ValorUnico(*s, "select count(*) from informacoes")), "1");
        EXPECT_EQ(ValorComoTexto(ValorUnico(*s, "select count(*) from rdb$generators where rdb$generator_name = 'GEN_INFORMACOES_ID'")), "0");
    }
    EXPECT_NE(Log().find("-> Upgrade do banco de dados realizado com sucesso para versão 3.6.7\r\n"), std::string::npos);
}

// A database in use at version 101 gets the router grants and keeps its data.
TEST_F(Banco, UpgradeFrom101AddsRouterGrantsAndKeepsTheData) {
    // Builds the old database backwards: it starts from the current schema and takes away what the
    // later scripts add, then sets the version to 101. An object added by a new script has to be
    // dropped here as well, or that script finds it already present and fails.
    std::string banco = raiz.CriarBanco(EsquemaAtual(), Nome());
    {
        auto s = AbrirSessao("firebird", RaizTemporaria::Conexao(banco));
        *s << "drop table usuarios_mikrotiks";
        *s << "drop index usuarios_sessoes_data";
        *s << "drop index onus_snmp_coleta_ip_oid";
        *s << "create index onus_snmp_coleta_ip on onus_snmp_coleta (ip_olt)";
        *s << "drop table auditoria";
        *s << "drop table coletor_concessoes";
        *s << "drop table coletores_ativos";
        *s << "drop table login_falhas";
        // Firebird refuses to drop an object that another still depends on. The tables, and their
        // triggers with them, are therefore dropped and committed before the exception and the
        // sequence.
        s->commit();
        *s << "drop exception auditoria_imutavel";
        *s << "drop sequence gen_auditoria_id";
        *s << "alter table usuarios_sessoes drop ultimo_uso";
        s->commit();
        *s << "update informacoes set versao = 101";
        *s << "insert into usuarios (ID, NOME, LOGIN, ADMINISTRADOR) values (7, 'Ana', 'ana', 0)";
        *s << "insert into usuarios_olts (ID, ID_USUARIO, ID_OLT, API_KEY) values (1, 7, 5, 'k')";
        // The pool below uses other connections and sees only committed rows; without this commit
        // the upgrade would not find version 101 or the user's data.
        s->commit();
    }
    PoolBanco pool("firebird", RaizTemporaria::Conexao(banco), 2);
    // Proves that the preparation worked. If the table were still there, finding it after the
    // upgrade would say nothing about the script.
    ASSERT_FALSE(TemTabela(pool, "USUARIOS_MIKROTIKS"));
    EXPECT_EQ(UpgradeBanco(pool), "");
    EXPECT_EQ(Versao(pool), 107);
    EXPECT_TRUE(TemTabela(pool, "USUARIOS_MIKROTIKS"));
    EXPECT_TRUE(TemColunaUltimoUso(pool));
    {
        // the collectors' leases: one row per OLT
        auto s = pool.Obter();
        Executar(*s, "insert into coletor_concessoes (IP_OLT, DONO, EXPIRA) values ('127.0.0.1', 'a:1:x', current_timestamp)");
        // Same IP_OLT, other DONO, still refused. The lease ends without a commit, so neither row
        // stays for the checks that follow.
        EXPECT_THROW(Executar(*s, "insert into coletor_concessoes (IP_OLT, DONO, EXPIRA) values ('127.0.0.1', 'b:2:y', current_timestamp)"),
                     std::exception);
    }
    {
        // the audit table as the current schema has it: IDs from its trigger, rows that cannot be changed
        auto s = pool.Obter();
        Executar(*s, "insert into auditoria (DATA, METODO) values (current_timestamp, 'UsuariosIncluir')");
        // The insert gave no ID, so a row with ID above 0 shows that the upgrade also created the
        // trigger and its sequence.
        EXPECT_EQ(ValorComoTexto(ValorUnico(*s, "select count(*) from auditoria where ID > 0")), "1");
        EXPECT_THROW(Executar(*s, "update auditoria set METODO = 'x'"), std::exception);
        // Removing rows stays allowed, unlike changing them. The count of 1 also shows that the
        // refused update undid only itself and left the insert of this transaction in place.
        EXPECT_EQ(Executar(*s, "delete from auditoria"), 1);
    }
    {
        auto s = pool.Obter();
        EXPECT_EQ(ValorComoTexto(ValorUnico(*s, "select api_key from usuarios_olts where id_usuario = 7")), "k");
        Executar(*s, "insert into usuarios_mikrotiks (ID_USUARIO, ID_MIKROTIK) values (7, 3)");
        // The pair is the key: user 7 can be granted router 3 once only.
        EXPECT_THROW(Executar(*s, "insert into usuarios_mikrotiks (ID_USUARIO, ID_MIKROTIK) values (7, 3)"), std::exception);
    }
    EXPECT_NE(Log().find("-> Upgrade do banco de dados realizado com sucesso para versão 3.6.7\r\n"), std::string::npos);
    // and once there, a second start changes nothing
    std::filesystem::remove(log.Caminho());
    EXPECT_EQ(UpgradeBanco(pool), "");
    // The file was deleted just before the second run, so the success line of the first cannot be
    // what is read here.
    EXPECT_EQ(Log(), "");
}

// A database at version 100 that has already lost the trigger and the sequence the first script
// removes. The upgrade must accept their absence and still go through to 107.
TEST_F(Banco, UpgradeRunsWhenTheSequenceIsAlreadyGone) {
    std::string banco = raiz.CriarBanco(EsquemaPre101(), Nome());
    {
        auto s = AbrirSessao("firebird", RaizTemporaria::Conexao(banco));
        *s << "insert into informacoes (versao) values (100)";
        *s << "drop trigger informacoes_bi";
        // The sequence cannot go while the trigger uses it, so the trigger's removal is committed
        // first.
        s->commit();
        *s << "drop sequence gen_informacoes_id";
        s->commit();
    }
    PoolBanco pool("firebird", RaizTemporaria::Conexao(banco), 2);
    EXPECT_EQ(UpgradeBanco(pool), "");
    EXPECT_EQ(Versao(pool), 107);
}

// The success line belongs to an upgrade that ran something; a start with nothing to do writes no
// line at all.
TEST_F(Banco, DatabaseAtTheCurrentVersionIsLeftUntouchedAndLogsNothing) {
    PoolBanco pool("firebird", RaizTemporaria::Conexao(raiz.CriarBanco(EsquemaAtual(), Nome())), 2);
    EXPECT_EQ(UpgradeBanco(pool), "");
    EXPECT_EQ(Versao(pool), 107);
    EXPECT_EQ(Log(), "");
}

// The column API_KEY is added by hand while the version says 50, so script 101 fails when it tries
// to add it again. The error must come back to the caller, reach the log, and leave both schema
// and version as they were.
TEST_F(Banco, FailingStatementRollsBackLogsAndKeepsTheVersion) {
    std::string banco = raiz.CriarBanco(EsquemaPre101(), Nome());
    {
        auto s = AbrirSessao("firebird", RaizTemporaria::Conexao(banco));
        *s << "insert into informacoes (versao) values (50)";
        *s << "alter table usuarios_olts add API_KEY varchar(45)";
        s->commit();
    }
    PoolBanco pool("firebird", RaizTemporaria::Conexao(banco), 2);
    std::string erro = UpgradeBanco(pool);
    EXPECT_TRUE(erro.starts_with("101:\r")) << erro;
    // "101:\r" is 5 characters long, so a longer text means that the database's own message
    // follows the script number.
    EXPECT_GT(erro.size(), 5u);
    EXPECT_EQ(Versao(pool), 50);
    std::string log = Log();
    // one line: the message's line break is written escaped (see Log.LineFormatAndLineBreaks)
    EXPECT_NE(log.find("-> 101:\\r"), std::string::npos) << log;
    EXPECT_EQ(log.find("sucesso"), std::string::npos);
    auto s = pool.Obter();  // nothing of the script stayed: the trigger is still there
    EXPECT_EQ(ValorComoTexto(ValorUnico(*s, "select count(*) from rdb$triggers where rdb$trigger_name = 'INFORMACOES_BI'")), "1");
}

// Without its version row the database counts as version 0, and the upgrade begins with script 101
// on a schema that already has its changes. It must stop there and not write a version.
TEST_F(Banco, A101SchemaWithVersionZeroFailsItsFirstStatement) {
    std::string banco = raiz.CriarBanco(EsquemaAtual(), Nome());
    {
        auto s = AbrirSessao("firebird", RaizTemporaria::Conexao(banco));
        *s << "delete from informacoes";
        s->commit();
    }
    PoolBanco pool("firebird", RaizTemporaria::Conexao(banco), 2);
    EXPECT_TRUE(UpgradeBanco(pool).starts_with("101:\r"));
    EXPECT_EQ(Versao(pool), 0);
}

TEST_F(Banco, PoolRollsBackUncommittedWorkAndReadsFreshData) {
    std::string banco = raiz.CriarBanco(EsquemaAtual(), Nome());
    PoolBanco pool("firebird", RaizTemporaria::Conexao(banco), 2);
    {
        auto s = pool.Obter();
        // The lease ends here without Commit, so this row must be gone when the next leases look.
        Executar(*s, "insert into mikrotiks (ID, NOME) values (:id, :nome)", {ProximoId(*s, "mikrotiks"), std::string("perdido")});
    }
    {
        auto a = pool.Obter();
        auto b = pool.Obter();
        // Both connections of the pool are out at this point, and the one that took the lost
        // insert is among them. The 0 is read before the insert below and so speaks of "perdido"
        // alone.
        EXPECT_EQ(ValorComoTexto(ValorUnico(*b, "select count(*) from mikrotiks")), "0");
        Executar(*a, "insert into mikrotiks (NOME, PORTA_API) values (:nome, :p)", {std::string("rb-ção"), 8728});
        a.Commit();
    }
    auto s = pool.Obter();
    Tabela t = Consultar(*s, "select ID, NOME, PORTA_API, SENHA from mikrotiks where nome = :n", {std::string("rb-ção")});
    ASSERT_EQ(t.Linhas(), 1u);
    EXPECT_GT(t.Inteiro(0, "id"), 0);  // filled by the trigger
    EXPECT_EQ(t.Texto(0, "NOME"), "rb-ção");
    // Index 2 is PORTA_API, following the order of the select. The lookups by name around it also
    // show that "id" finds the column ID.
    EXPECT_EQ(t.Colunas()[2].tipo, TipoCampo::Inteiro);
    EXPECT_TRUE(t.Nulo(0, "SENHA"));
    Tabela vazia = Consultar(*s, "select ID, NOME from mikrotiks where 1 = 0");
    // A result without rows still describes its columns, so a caller can build an empty listing
    // with the right fields.
    EXPECT_EQ(vazia.Colunas().size(), 2u);
}

// A kept listing is read again exactly when another connection committed a change to a table it
// reads, and answers what a fresh read answers after every kind of change.
TEST_F(Banco, KeptListingsAreReadAgainOnlyWhenTheirTablesChanged) {
    namespace q = sql::sistema;
    std::string banco = raiz.CriarBanco(EsquemaAtual(), Nome());
    PoolBanco pool("firebird", RaizTemporaria::Conexao(banco), 1);
    PoolBanco outro("firebird", RaizTemporaria::Conexao(banco), 1);  // as another program
    // Each command runs and commits on the second pool, so the cache of the first gets no direct
    // notice and has to find the change in the database.
    auto sql = [&](const std::string& comando) {
        auto s = outro.Obter();
        Executar(*s, comando);
        s.Commit();
    };
    const std::string visiveis = "with olts_visiveis (ID_OLT) as (" + q::visiveis::olts + ")\n" + q::visiveis::olts_listar;
    // The two texts are held by reference, so the strings they name, visiveis among them, must
    // outlive the array.
    struct Listagem {
        const char* nome;
        const std::string& impressao;
        const std::string& consulta;
        ParametrosSql parametros;
    };
    // Users 1 and 2 share both texts and differ only in the parameters. A cache that ignored the
    // parameters would answer one user with the other's OLTs.
    const Listagem listagens[] = {
        {"todas", q::inventario::olts_impressao, q::inventario::olts_listar, {}},
        {"usuário 1", q::visiveis::olts_impressao, visiveis, {1, 0, 1}},
        {"usuário 2", q::visiveis::olts_impressao, visiveis, {2, 0, 1}},
    };
    sql("insert into olts (ID, NOME) values (5, 'A')");
    sql("insert into usuarios_olts (ID_USUARIO, ID_OLT) values (1, 5)");
    ConsultasGuardadas& guardadas = pool.Guardadas();
    // what each listing answers from the cache, checked against a fresh read; the times read
    auto conferir = [&](const std::string& depois) {
        // A new lease for each round. The pool has one connection, so the lease must be back
        // before the next round can take it.
        auto s = pool.ObterLeitura();
        std::vector<uint64_t> lidas;
        for (const Listagem& l : listagens) {
            SCOPED_TRACE(depois + ", " + l.nome);
            auto antes = guardadas.Lidas();
            auto t = guardadas.Consultar(*s, l.impressao, l.consulta, l.parametros, "olts");
            // The counter only grows, so the difference is 1 when this call read the rows again
            // and 0 when it answered from what was kept.
            lidas.push_back(guardadas.Lidas() - antes);
            EXPECT_EQ(t->Dados(), Consultar(*s, l.consulta, l.parametros, "olts").Dados());
            EXPECT_EQ(t->Nome(), "olts");
        }
        return lidas;
    };
    using N = std::vector<uint64_t>;
    EXPECT_EQ(conferir("first use"), (N{1, 1, 1}));
    struct Mudanca {
        const char* comando;
        N lidas;  // per listing: 1 when it had to be read again
    };
    // Changes count per table, not per row. The grant of OLT 6 to user 2 gives {0, 1, 1}: the full
    // listing does not read usuarios_olts and stays kept, while user 1's listing is read again
    // although its rows are the same.
    const Mudanca mudancas[] = {
        {"", {0, 0, 0}},
        {"insert into olts (ID, NOME) values (6, 'B')", {1, 1, 1}},
        {"update olts set NOME = 'B2' where ID = 6", {1, 1, 1}},
        {"update olts set NOME = 'B2' where ID = 6", {1, 1, 1}},  // the same value: a new record version
        {"insert into usuarios_olts (ID_USUARIO, ID_OLT) values (2, 6)", {0, 1, 1}},
        {"update usuarios_olts set ID_OLT = 5 where ID_USUARIO = 2", {0, 1, 1}},
        {"delete from olts where ID = 6", {1, 1, 1}},
        {"delete from usuarios_olts where ID_USUARIO = 1", {0, 1, 1}},
        {"", {0, 0, 0}},
    };
    for (const Mudanca& m : mudancas) {
        if (*m.comando) sql(m.comando);
        EXPECT_EQ(conferir(m.comando), m.lidas) << m.comando;
    }
    // an OLT added and removed again between two uses: the rows are as they were
    sql("insert into olts (ID, NOME) values (7, 'C')");
    sql("delete from olts where ID = 7");
    // The read counts are not checked here, since reading again or not are both right when the
    // rows are back as they were. The comparison with a fresh read inside conferir still applies.
    conferir("added and removed");
    // Three listings and three kept results after all these changes: a new read replaces the old
    // result of its listing and does not add another.
    EXPECT_EQ(guardadas.Guardadas(), 3u);
    outro.Fechar();
    pool.Fechar();
    EXPECT_EQ(guardadas.Guardadas(), 0u);

    // bounded by results and by rows: others make room, each answer stays right
    sql("insert into olts (ID, NOME) values (8, 'D')");
    sql("insert into usuarios_olts (ID_USUARIO, ID_OLT) values (3, 5)");
    sql("insert into usuarios_olts (ID_USUARIO, ID_OLT) values (3, 8)");
    struct Limite {
        size_t resultados, linhas;
    };
    auto s = pool.ObterLeitura();
    // Users 1 to 4 now see 0, 1, 2 and 0 OLTs. With {2, 100} four results compete for two places;
    // with {100, 2} the 3 rows do not fit together; with {100, 1} the 2 rows of user 3 exceed the
    // limit by themselves and can never be kept, yet must still be answered.
    for (Limite limite : {Limite{2, 100}, Limite{100, 2}, Limite{100, 1}}) {
        SCOPED_TRACE(std::to_string(limite.resultados) + " results, " + std::to_string(limite.linhas) + " rows");
        ConsultasGuardadas poucas(limite.resultados, limite.linhas);
        // The second pass meets a cache that has already had to make room, so kept and dropped
        // results are both asked for again.
        for (int vez = 0; vez < 2; ++vez)
            for (int usuario : {1, 2, 3, 4}) {
                auto t = poucas.Consultar(*s, q::visiveis::olts_impressao, visiveis, {usuario, 0, 1}, "olts");
                EXPECT_EQ(t->Linhas(), usuario == 2 ? 1u : usuario == 3 ? 2u : 0u) << usuario;
                EXPECT_LE(poucas.Guardadas(), limite.resultados);
                EXPECT_LE(poucas.Linhas(), limite.linhas);
            }
    }
    // a fingerprint that moved while the rows were read keeps nothing: the rows could be newer
    // than it, and a change that undid them would find them kept
    ConsultasGuardadas instaveis;
    // rand() as the fingerprint gives another value at each read, which stands for a table that
    // changes all the time. Each of the three calls must read the rows, answer them and keep none.
    for (int vez = 0; vez < 3; ++vez)
        EXPECT_EQ(instaveis.Consultar(*s, "select rand() as R from rdb$database", q::inventario::olts_listar, {}, "olts")->Linhas(), 2u);  // OLTs 5 and 8
    EXPECT_EQ(instaveis.Lidas(), 3u);
    EXPECT_EQ(instaveis.Guardadas(), 0u);
}

TEST_F(Banco, ConcurrentCallsEachGetTheirOwnConnection) {
    std::string banco = raiz.CriarBanco(EsquemaAtual(), Nome());
    // Four connections for six threads, so some calls have to wait for a lease and must get one
    // without failing.
    PoolBanco pool("firebird", RaizTemporaria::Conexao(banco), 4);
    std::vector<std::thread> ts;
    std::atomic<int> falhas{0};
    for (int i = 0; i < 6; ++i)
        ts.emplace_back([&, i] {
            // An exception that leaves a thread function ends the whole process; it is counted
            // here and checked after the join.
            try {
                for (int n = 0; n < 20; ++n) {
                    auto s = pool.Obter();
                    Executar(*s, "insert into usuarios (ID, LOGIN) values (:id, :l)",
                             {ProximoId(*s, "usuarios"), "u" + std::to_string(i) + "-" + std::to_string(n)});
                    s.Commit();
                }
            } catch (...) {
                ++falhas;
            }
        });
    for (auto& t : ts) t.join();
    EXPECT_EQ(falhas, 0);
    auto s = pool.Obter();
    // 6 threads with 20 inserts each make 120. Counting distinct IDs also shows that ProximoId
    // gave no number twice across connections.
    EXPECT_EQ(ValorComoTexto(ValorUnico(*s, "select count(distinct id) from usuarios")), "120");
}

TEST_F(Banco, AdminToolCreatesTheDatabaseAndAdministrators) {
    std::filesystem::remove(raiz.Banco());
    auto ferramenta = raiz.Instalar(ORVALIS_DB_BIN).string();
    int status = 0;
    std::string saida = Rodar(ferramenta + " init", status);
    ASSERT_EQ(status, 0) << saida;
    // The second init must refuse, not replace the file. The status is checked in a statement of
    // its own, after Rodar has set it.
    EXPECT_NE(Rodar(ferramenta + " init", status).find("já existe"), std::string::npos);
    EXPECT_NE(status, 0);

    // The password comes through standard input and holds a space: the whole line counts, without
    // the line break that echo adds, as the decoded value at the end confirms.
    saida = Rodar("echo 'S3nha forte' | " + ferramenta + " admin admin", status);
    ASSERT_EQ(status, 0) << saida;
    // A login that exists is refused. The last checks find one user with the first password, so
    // this call neither added a row nor replaced the password.
    Rodar("echo outra | " + ferramenta + " admin admin", status);
    EXPECT_NE(status, 0);
    // The bare echo sends an empty line, and an empty password is refused.
    Rodar("echo | " + ferramenta + " admin vazio", status);
    EXPECT_NE(status, 0);
    Rodar(ferramenta + " bogus", status);
    EXPECT_NE(status, 0);

    PoolBanco pool("firebird", RaizTemporaria::Conexao(raiz.Banco()), 1);
    EXPECT_EQ(Versao(pool), 107);
    auto s = pool.Obter();
    Tabela u = Consultar(*s, "select login, senha, administrador from usuarios");
    ASSERT_EQ(u.Linhas(), 1u);
    EXPECT_EQ(u.Texto(0, "LOGIN"), "admin");
    EXPECT_EQ(u.Inteiro(0, "ADMINISTRADOR"), 1);
    EXPECT_EQ(DecifrarSenha(u.Texto(0, "SENHA")), "S3nha forte");
}

TEST_F(Banco, TwoProcessesHoldTheSameFileOpenAndBothWrite) {
    std::filesystem::remove(raiz.Banco());
    auto ferramenta = raiz.Instalar(ORVALIS_DB_BIN).string();
    int status = 0;
    // The comma operator runs the tool first and then yields the status it set.
    ASSERT_EQ((Rodar(ferramenta + " init", status), status), 0);
    // This process keeps its connection open (with a write committed) while another process
    // attaches to the same file and writes, then this one writes and reads both.
    auto minha = AbrirSessao("firebird", RaizTemporaria::Conexao(raiz.Banco()));
    Executar(*minha, "insert into usuarios (NOME, LOGIN) values ('a', 'primeiro')");
    minha->commit();
    std::string saida = Rodar("echo segredo | " + ferramenta + " admin segundo", status);
    ASSERT_EQ(status, 0) << saida;
    // Written on the connection that was open before the other process attached. The order by ID
    // then puts "segundo" in the middle, so the IDs run on across both processes.
    Executar(*minha, "insert into usuarios (NOME, LOGIN) values ('c', 'terceiro')");
    minha->commit();
    Tabela t = Consultar(*minha, "select login from usuarios order by id");
    ASSERT_EQ(t.Linhas(), 3u);
    EXPECT_EQ(t.Texto(1, "LOGIN"), "segundo");
}

TEST_F(Banco, ReadLeaseSeesWhatAnotherProcessCommittedAndRefusesWrites) {
    std::filesystem::remove(raiz.Banco());
    auto ferramenta = raiz.Instalar(ORVALIS_DB_BIN).string();
    int status = 0;
    ASSERT_EQ((Rodar(ferramenta + " init", status), status), 0);
    // One connection: every read lease runs on the same kept transaction.
    PoolBanco pool("firebird", RaizTemporaria::Conexao(raiz.Banco()), 1);
    const std::string contar = "select count(*) from usuarios";
    {
        auto s = pool.ObterLeitura();
        EXPECT_TRUE(s.SomenteLeitura());
        EXPECT_EQ(ValorComoTexto(ValorUnico(*s, contar)), "0");
    }
    std::string saida = Rodar("echo segredo | " + ferramenta + " admin outro", status);
    ASSERT_EQ(status, 0) << saida;
    {
        auto s = pool.ObterLeitura();
        // The kept transaction began before the other process committed. A snapshot transaction
        // would still answer 0, so the read lease has to run at an isolation that sees later
        // commits.
        EXPECT_EQ(ValorComoTexto(ValorUnico(*s, contar)), "1");
        // The engine refuses a write on a read lease; the lease stays usable.
        EXPECT_ANY_THROW(Executar(*s, "insert into usuarios (NOME, LOGIN) values ('x', 'escondido')"));
        EXPECT_EQ(ValorComoTexto(ValorUnico(*s, contar)), "1");
    }
    {
        auto s = pool.Obter();  // the same connection, switched to a read-write transaction
        EXPECT_FALSE(s.SomenteLeitura());
        Executar(*s, "insert into usuarios (NOME, LOGIN) values ('c', 'terceiro')");
        s.Commit();
    }
    saida = Rodar("echo segredo | " + ferramenta + " admin quarto", status);
    ASSERT_EQ(status, 0) << saida;
    auto s = pool.ObterLeitura();
    Tabela t = Consultar(*s, "select login from usuarios order by id");
    ASSERT_EQ(t.Linhas(), 3u);
    EXPECT_EQ(t.Texto(1, "LOGIN"), "terceiro");
    // The refused "escondido" left no row, and the read lease taken after the write again sees
    // what the other process added last.
    EXPECT_EQ(t.Texto(2, "LOGIN"), "quarto");
}

TEST_F(Banco, FailedWriteLeavesNothingBehind) {
    std::string banco = raiz.CriarBanco(EsquemaAtual(), Nome());
    PoolBanco pool("firebird", RaizTemporaria::Conexao(banco), 1);
    struct Caso {
        const char* nome;
        std::function<void(PoolBanco::Sessao&)> depoisDoInsert;
    };
    // Three ways for a call to end after its insert without reaching Commit: the database refuses
    // a later statement, the method throws, or it just returns.
    const Caso casos[] = {
        {"failing statement", [](PoolBanco::Sessao& s) { Executar(*s, "insert into tabela_que_nao_existe values (1)"); }},
        {"exception of the method", [](PoolBanco::Sessao&) { throw std::runtime_error("falhou"); }},
        {"lease returned without commit", [](PoolBanco::Sessao&) {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The lease lives inside the try block, so it is returned on each path before the read
        // below asks for the pool's only connection.
        try {
            auto s = pool.Obter();
            Executar(*s, "insert into mikrotiks (NOME) values (:n)", {std::string(c.nome)});
            c.depoisDoInsert(s);
        } catch (const std::exception&) {
        }
        auto leitura = pool.ObterLeitura();
        EXPECT_EQ(ValorComoTexto(ValorUnico(*leitura, "select count(*) from mikrotiks")), "0");
    }
    {
        auto s = pool.Obter();  // the connection still writes after all that
        Executar(*s, "insert into mikrotiks (NOME) values ('fica')");
        s.Commit();
    }
    auto s = pool.ObterLeitura();
    Tabela t = Consultar(*s, "select nome from mikrotiks");
    ASSERT_EQ(t.Linhas(), 1u);
    EXPECT_EQ(t.Texto(0, "NOME"), "fica");
}

TEST_F(Banco, StatementsKeptPreparedRunWithEachCallsValuesAndAfterReconnecting) {
    std::string banco = raiz.CriarBanco(EsquemaAtual(), Nome());
    // With one connection in the pool each lease uses connection 0, the one whose prepared
    // statements are counted below.
    PoolBanco pool("firebird", RaizTemporaria::Conexao(banco), 1);
    const std::string inserir = "insert into usuarios (ID, NOME, LOGIN) values (:i, :n, :l)";
    const std::string porLogin = "select id, nome from usuarios where login = :l";
    // "is not distinct from" treats null as equal to null; with "=" the run with a null would
    // count 0 instead of the one user without a name.
    const std::string porNome = "select count(*) from usuarios where nome is not distinct from :n";
    {
        auto s = pool.Obter();
        Executar(*s, inserir, {1, std::string("Ana"), std::string("ana")});
        Executar(*s, inserir, {2, std::monostate{}, std::string("bia")});  // same text, a null among the values
        Executar(*s, inserir, {3, std::string("Caio"), std::string("caio")});
        // a kept statement that fails (duplicate key) is dropped, and the same text runs again
        EXPECT_ANY_THROW(Executar(*s, inserir, {3, std::string("Outro"), std::string("outro")}));
        Executar(*s, inserir, {4, std::string("Duda"), std::string("duda")});
        s.Commit();
    }
    {
        // rows touched are counted; a schema change (never kept) has no count
        auto s = pool.Obter();
        // IDs 3 and 4 are above 2, so 2 rows are touched, even though the update writes the values
        // they already had.
        EXPECT_EQ(Executar(*s, "update usuarios set NOME = NOME where ID > :i", {2}), 2);
        EXPECT_EQ(Executar(*s, "alter table usuarios add constraint sem_x check (nome <> 'x')"), -1);
        s.Commit();
    }
    struct Caso {
        const char* login;
        const char* id;  // empty: no such row
        const char* nome;
    };
    // The order mixes a null name, a missing row and full rows, so a value left over from the
    // previous run of the same statement would show up as a wrong name or a row too many.
    const Caso casos[] = {{"bia", "2", ""}, {"ana", "1", "Ana"}, {"ninguem", "", ""}, {"duda", "4", "Duda"}, {"caio", "3", "Caio"}};
    for (int rodada = 0; rodada < 2; ++rodada) {
        SCOPED_TRACE(rodada == 0 ? "first connection" : "after reconnecting");
        for (const Caso& c : casos) {
            SCOPED_TRACE(c.login);
            auto s = pool.ObterLeitura();
            Tabela t = Consultar(*s, porLogin, {std::string(c.login)});
            // Two columns on each run; a statement that described its columns again when reused
            // would return four.
            ASSERT_EQ(t.Colunas().size(), 2u);  // described once, not once per run
            ASSERT_EQ(t.Linhas(), *c.id ? 1u : 0u);
            if (*c.id) {
                EXPECT_EQ(ValorComoTexto(t.Obter(0, 0)), c.id);
                EXPECT_EQ(ValorComoTexto(t.Obter(0, 1)), c.nome);
            }
        }
        {
            auto s = pool.ObterLeitura();
            EXPECT_EQ(ValorComoTexto(ValorUnico(*s, porNome, {std::monostate{}})), "1");
            EXPECT_EQ(ValorComoTexto(ValorUnico(*s, porNome, {std::string("Ana")})), "1");
            EXPECT_EQ(ValorComoTexto(ValorUnico(*s, porNome, {std::string("Ninguém")})), "0");
        }
        // one statement per text and types of values, whatever the number of runs: the insert in
        // its two forms and the update (on the first connection only), the login query, the
        // count with a null and with a text
        EXPECT_EQ(pool.Preparados(0), rodada == 0 ? 6u : 3u);
        // what the connection kept is freed before it closes; the next lease opens a new one
        pool.Fechar();
        EXPECT_EQ(pool.Preparados(0), 0u);
    }
}

TEST_F(Banco, PoolNeverLendsOneConnectionToTwoCalls) {
    std::string banco = raiz.CriarBanco(EsquemaAtual(), Nome());
    PoolBanco pool("firebird", RaizTemporaria::Conexao(banco), 3);
    std::mutex m;
    std::map<soci::session*, int> emUso;
    std::atomic<int> dobradas{0}, falhas{0};
    // Called with +1 after a lease is taken and with -1 before it is returned. A sum above 1 means
    // that two threads hold the same session. The mutex guards the map, which is shared by the
    // threads.
    auto entrar = [&](soci::session* s, int d) {
        std::lock_guard lk(m);
        if ((emUso[s] += d) > 1) ++dobradas;
    };
    std::vector<std::thread> ts;
    for (int i = 0; i < 8; ++i)
        ts.emplace_back([&, i] {
            try {
                for (int n = 0; n < 25; ++n) {
                    const bool escreve = (n + i) % 3 == 0;
                    auto s = escreve ? pool.Obter() : pool.ObterLeitura();
                    entrar(&*s, +1);
                    // A second measure of the same rule: the pool itself may not report more
                    // leases than it has connections.
                    if (pool.EmUso() > pool.Tamanho()) ++dobradas;
                    if (escreve) {
                        Executar(*s, "insert into usuarios (LOGIN) values (:l)",
                                 {"u" + std::to_string(i) + "-" + std::to_string(n)});
                        s.Commit();
                    } else {
                        ValorUnico(*s, "select count(*) from usuarios");
                    }
                    // Gives the other threads a chance to run while this lease is still out, which
                    // makes a double loan more likely to show.
                    std::this_thread::yield();
                    // Must come before the lease ends with this iteration. Counted down later,
                    // another thread could already have the session and be reported as a double
                    // loan.
                    entrar(&*s, -1);
                }
            } catch (const std::exception& e) {
                ++falhas;
                ADD_FAILURE() << e.what();
            }
        });
    for (auto& t : ts) t.join();
    EXPECT_EQ(falhas, 0);
    EXPECT_EQ(dobradas, 0);
    EXPECT_EQ(pool.EmUso(), 0u);
    auto s = pool.ObterLeitura();
    // 8 threads x 25 calls, a third of them writes: every committed row is seen by a read lease.
    int esperadas = 0;
    // Uses the same condition as the threads. With i of 0, 3 and 6 there are 9 writes each, with
    // the other five values 8 each: 27 + 40 = 67 rows.
    for (int i = 0; i < 8; ++i)
        for (int n = 0; n < 25; ++n) esperadas += (n + i) % 3 == 0;
    EXPECT_EQ(ValorComoTexto(ValorUnico(*s, "select count(*) from usuarios")), std::to_string(esperadas));
}

}  // namespace
}  // namespace orvalis

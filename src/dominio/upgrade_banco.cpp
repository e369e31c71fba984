/*
 * Moves the system database from its recorded version to the newest by running the scripts it
 * still lacks, in list order. The version lives in the single row of INFORMACOES, which is created
 * first if absent. Each script ends by recording its own number there, and one commit after the
 * last script makes schema and version change together. A failing statement rolls the whole run
 * back and its error text is returned, so the next start begins again from the old version.
 */
#include "dominio/upgrade_banco.hpp"

#include "common/firebird.hpp"
#include "common/log.hpp"
#include "common/texto.hpp"
#include "sql/sistema.hpp"

#include <soci/soci.h>

#include <stdexcept>

namespace orvalis {

// Scripts must stay in ascending order: UpgradeBanco runs them as listed and takes the last one's
// label for the log. Each `ate` is one below the script's number, and its last command must set
// versao to that number, or the script would be picked again at the next start. A new script goes
// at the end.
const std::vector<ScriptUpgrade>& ScriptsUpgrade() {
    static const std::vector<ScriptUpgrade> scripts = {
        {"101", "3.6.1", 100,
         {"ALTER TABLE USUARIOS_OLTS ADD API_KEY VARCHAR(45);", "DROP TRIGGER INFORMACOES_BI;",
          "DROP SEQUENCE GEN_INFORMACOES_ID;", "ALTER TABLE INFORMACOES DROP ID;",
          "update informacoes set versao = 101;"}},
        // router grants: until now any key reached every router
        {"102", "3.6.2", 101,
         {"CREATE TABLE USUARIOS_MIKROTIKS (ID_USUARIO INTEGER NOT NULL, ID_MIKROTIK INTEGER NOT NULL, "
          "CONSTRAINT PK_USUARIOS_MIKROTIKS PRIMARY KEY (ID_USUARIO, ID_MIKROTIK));",
          "update informacoes set versao = 102;"}},
        // session keys end: the last use of a key, and an index for removing the old ones
        {"103", "3.6.3", 102,
         {"ALTER TABLE USUARIOS_SESSOES ADD ULTIMO_USO TIMESTAMP;",
          "CREATE INDEX USUARIOS_SESSOES_DATA ON USUARIOS_SESSOES (DATA);",
          "update informacoes set versao = 103;"}},
        // the collector updates each ONU's row in place, found by OLT and OID
        {"104", "3.6.4", 103,
         {"CREATE INDEX ONUS_SNMP_COLETA_IP_OID ON ONUS_SNMP_COLETA (IP_OLT, OID);", "DROP INDEX ONUS_SNMP_COLETA_IP;",
          "update informacoes set versao = 104;"}},
        // the audit trail: who changed what, kept append-only
        {"105", "3.6.5", 104,
         {"CREATE TABLE AUDITORIA (ID BIGINT NOT NULL PRIMARY KEY, DATA TIMESTAMP NOT NULL, ID_USUARIO INTEGER, "
          "TIPO_CHAVE VARCHAR(10), IP VARCHAR(46), METODO VARCHAR(60), ALVO VARCHAR(200), ARGUMENTOS VARCHAR(4000), "
          "STATUS INTEGER, RESULTADO VARCHAR(1000), ERRO VARCHAR(1000));",
          "CREATE SEQUENCE GEN_AUDITORIA_ID;",
          "CREATE TRIGGER AUDITORIA_BI FOR AUDITORIA ACTIVE BEFORE INSERT POSITION 0 AS BEGIN "
          "IF (NEW.ID IS NULL) THEN NEW.ID = NEXT VALUE FOR GEN_AUDITORIA_ID; END",
          "CREATE EXCEPTION AUDITORIA_IMUTAVEL 'Linhas da auditoria nao sao alteradas';",
          "CREATE TRIGGER AUDITORIA_BU FOR AUDITORIA ACTIVE BEFORE UPDATE POSITION 0 AS BEGIN EXCEPTION AUDITORIA_IMUTAVEL; END",
          "CREATE DESCENDING INDEX AUDITORIA_DATA ON AUDITORIA (DATA);",
          "update informacoes set versao = 105;"}},
        // collectors sharing the database divide the OLTs through leases
        {"106", "3.6.6", 105,
         {"CREATE TABLE COLETOR_CONCESSOES (IP_OLT VARCHAR(60) NOT NULL PRIMARY KEY, DONO VARCHAR(200) NOT NULL, "
          "EXPIRA TIMESTAMP NOT NULL);",
          "CREATE TABLE COLETORES_ATIVOS (DONO VARCHAR(200) NOT NULL PRIMARY KEY, EXPIRA TIMESTAMP NOT NULL);",
          "update informacoes set versao = 106;"}},
        // failed logins shared by the instances on one database: a guesser gains nothing by
        // spreading his tries over them
        {"107", "3.6.7", 106,
         {"CREATE TABLE LOGIN_FALHAS (ENDERECO VARCHAR(64) NOT NULL, LOGIN VARCHAR(255), MOMENTO BIGINT NOT NULL);",
          "CREATE INDEX LOGIN_FALHAS_CHAVE ON LOGIN_FALHAS (ENDERECO, LOGIN);",
          "CREATE INDEX LOGIN_FALHAS_MOMENTO ON LOGIN_FALHAS (MOMENTO);",
          "update informacoes set versao = 107;"}},
    };
    return scripts;
}

namespace {

// A DROP of an object that does not exist is not a failure: answers true when the statement is
// such a DROP and can be skipped.
bool DropDeObjetoAusente(soci::session& sessao, const std::string& comando) {
    // "DROP INDEX ONUS_SNMP_COLETA_IP;" splits into the verb, the kind and the name with its
    // semicolon. "ALTER TABLE INFORMACOES DROP ID;" starts with another verb and is not covered,
    // so it fails if the column is already gone.
    auto partes = Dividir(Maiusculas(Aparar(comando)), ' ');
    if (partes.size() < 3 || partes[0] != "DROP") return false;
    std::string nome = partes[2];
    while (!nome.empty() && nome.back() == ';') nome.pop_back();
    std::optional<bool> existe = ObjetoExiste(sessao, partes[1], nome);
    // When ObjetoExiste cannot tell, the answer is false: the statement runs and the database
    // decides.
    return existe && !*existe;
}

// Only semicolons at the end go; those inside a trigger's body are part of the statement and must
// stay.
std::string SemTerminador(std::string comando) {
    std::string_view c = Aparar(comando);
    while (c.ends_with(';')) c.remove_suffix(1);
    return std::string(c);
}

}  // namespace

std::string UpgradeBanco(PoolBanco& banco) {
    // Declared outside the try so that the catch below can still roll back; it is empty when
    // taking the connection itself failed.
    std::optional<PoolBanco::Sessao> sessao;
    try {
        sessao.emplace(banco.Obter());
        soci::session& s = **sessao;
        // Without a row, the scripts' "update informacoes" would change nothing and the version
        // would never advance. This insert has its own commit, so it remains even if a script
        // fails later.
        if (ValorComoTexto(ValorUnico(s, sql::sistema::upgrade::linhas_de_informacoes)) == "0") {
            Executar(s, sql::sistema::upgrade::informacoes_incluir);
            sessao->Commit();
        }
        long long versao = 0;
        // A null or unreadable version counts as 0, which queues all the scripts.
        if (!ParaInteiro(Aparar(ValorComoTexto(ValorUnico(s, sql::sistema::upgrade::versao))), versao))
            versao = 0;

        std::vector<const ScriptUpgrade*> fila;
        // A database at 103 skips 101 to 103, whose `ate` is 100 to 102, and queues 104 to 107.
        for (const auto& script : ScriptsUpgrade())
            if (versao <= script.ate) fila.push_back(&script);
        if (fila.empty()) return {};

        for (const ScriptUpgrade* script : fila) {
            for (const std::string& comando : script->comandos) {
                try {
                    if (DropDeObjetoAusente(s, comando)) continue;
                    s << SemTerminador(comando);
                } catch (const std::exception& e) {
                    std::string erroUpgrade = script->nome + ":\r" + e.what();
                    SalvarLog(erroUpgrade);
                    try {
                        // This also undoes the scripts that finished earlier in this run, as
                        // nothing of theirs is committed yet. An error in the rollback is
                        // swallowed so that the caller gets the one that caused it.
                        s.rollback();
                    } catch (...) {
                    }
                    return erroUpgrade;
                }
            }
        }
        sessao->Commit();
        SalvarLog("Upgrade do banco de dados realizado com sucesso para versão " + fila.back()->versao);
        return {};
    } catch (const std::exception& e) {
        if (sessao) try {
                (*sessao)->rollback();
            } catch (...) {
            }
        return std::string("Ocorreu um erro ao realizar upgrade do sistema\r\r") + e.what();
    }
}

}  // namespace orvalis

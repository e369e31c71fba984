// The collector as a process: an installation with assigned OLTs, net-snmp's agent serving the
// ONU columns on 127.0.0.1, the real walk tool, and the rows it leaves in the database.
#include "common/banco.hpp"
#include "common/cifra.hpp"
#include "common/script_sql.hpp"
#include "common/texto.hpp"
#include "support/mariadb.hpp"
#include "support/olt_snmp.hpp"
#include "support/processo.hpp"
#include "support/raiz_temporaria.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <cstring>
#include <map>

namespace orvalis {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Linha {
    std::string serial, sv, hvFull, hv;
    int online = 0;
    double sinal = 0;
    bool operator==(const Linha&) const = default;
};
using Linhas = std::map<std::string, Linha>;  // by OID

std::ostream& operator<<(std::ostream& o, const Linha& l) {
    return o << "{" << l.serial << "|" << l.sv << "|" << l.hvFull << "|" << l.hv << "|" << l.online << "|" << l.sinal << "}";
}

// What a regular ONU of the simulated OLT must become.
Linha LinhaRegular(int k) {
    const std::string n = std::to_string(k);
    const std::string hv = "WKE2.134.3" + n;
    return {"FHTT" + std::string(8 - std::min<size_t>(8, n.size()), '0') + n, "RP25" + n, hv, hv.substr(hv.size() - 3),
            k % 3 == 0 ? 0 : 1, (-1500.0 - k) / 100};
}

Linhas LinhasRegulares(int quantas, int primeira = 1) {
    Linhas l;
    for (int k = primeira; k < primeira + quantas; ++k) l[std::to_string(16777216 + 256 * k)] = LinhaRegular(k);
    return l;
}

// The cases that matter, each with the row it must give.
struct OnuEspecial {
    teste::OnuSnmp snmp;
    Linha linha;
};
const OnuEspecial kEspeciais[] = {
    // index "1" is a part of every other line's text
    {{"1", "octet_str \"FHTT00000001\"", "integer 1", "octet_str \"RP2520\"", "octet_str \"WKE2.134.331A\"", "integer -2150"},
     {"FHTT00000001", "RP2520", "WKE2.134.331A", "31A", 1, -21.5}},
    // "=" inside the serial, an empty software version, online 2, a short hardware version, a text signal
    {{"11", "octet_str \"a=b, Value=c\"", "integer 2", "octet_str \"\"", "octet_str \"A1\"", "octet_str \"N/A\""},
     {"a=b, Value=c", "", "A1", "A1", 0, 0}},
    // online as the text "1", no software version at all, a NUL-padded hardware version
    {{"12", "octet_str \"FHTT0000000C\"", "octet_str \"1\"", "", "octet_str 0x48473641000000", "integer 0"},
     {"FHTT0000000C", "", "HG6A", "G6A", 1, 0}},
    // online 10 is not 1; no signal variable
    {{"13", "octet_str \"FHTT0000000D\"", "integer 10", "octet_str \"RP2520\"", "octet_str \"xyz\"", ""},
     {"FHTT0000000D", "RP2520", "xyz", "xyz", 0, 0}},
};

class Coletor : public ::testing::Test {
protected:
    teste::RaizTemporaria& raiz = teste::RaizTemporaria::Compartilhada();
    std::unique_ptr<PoolBanco> banco;
    std::unique_ptr<teste::Processo> coletor;
    fs::path exe;

    void SetUp() override {
        fs::remove_all(raiz.Raiz() / "logs");
        fs::create_directories(raiz.Raiz() / "logs" / "coletas");
        raiz.CriarBanco(EsquemaAtual());
        raiz.Instalar(TRAWLIX_BIN);
        exe = raiz.Instalar(COLETOR_BIN);
        banco = std::make_unique<PoolBanco>("firebird", teste::RaizTemporaria::Conexao(raiz.Banco()), 2);
        Sql("insert into servidores_anm2k (ID, NOME) values (1, 'ANM')");
        Sql("insert into usuarios (ID, NOME, LOGIN, SENHA, ADMINISTRADOR) values (1, 'Op', 'op', '', 0)");
    }
    void TearDown() override {
        coletor.reset();
        banco.reset();
    }

    void Sql(const std::string& sql, const ParametrosSql& p = {}) {
        auto s = banco->Obter();
        Executar(*s, sql, p);
        s.Commit();
    }
    void Parametros(const std::string& ini) { std::ofstream(raiz.Raiz() / "configs/parametros.ini", std::ios::trunc) << ini; }
    // An OLT, assigned to the user or not.
    void Olt(int id, const std::string& nome, const std::string& ip, bool atribuida = true) {
        Sql("insert into olts (ID, NOME, ID_SERVIDOR, ANM2K_OLT_ID, ANM2K_OLT_IP2, ANM2K_OLT_NOME, OLT_COMMUNITY) "
            "values (:i, :n, 1, :i2, :ip, :nr, 'public')",
            {id, nome, id, ip, "remota-" + nome});
        if (atribuida) Sql("insert into usuarios_olts (ID, ID_USUARIO, ID_OLT) values (:i, 1, :o)", {id, id});
    }
    void Gravar(const std::string& ip, const Linhas& linhas) {
        auto s = banco->Obter();
        for (const auto& [oid, l] : linhas)
            Executar(*s, "insert into onus_snmp_coleta (IP_OLT, OID, SERIAL, SV, HVFULL, HV, ONLINE, SINAL) "
                         "values (:a, :b, :c, :d, :e, :f, :g, :h)",
                     {ip, oid, l.serial, l.sv, l.hvFull, l.hv, l.online, l.sinal});
        s.Commit();
    }
    Linhas Ler(const std::string& ip) {
        auto s = banco->Obter();
        Tabela t = Consultar(*s, "select * from onus_snmp_coleta where IP_OLT = :ip", {ip});
        Linhas r;
        for (size_t i = 0; i < t.Linhas(); ++i)
            r[t.Texto(i, "OID")] = {t.Texto(i, "SERIAL"), t.Texto(i, "SV"), t.Texto(i, "HVFULL"), t.Texto(i, "HV"),
                                    int(t.Inteiro(i, "ONLINE")), std::get<double>(t.Obter(i, "SINAL"))};
        return r;
    }

    void Iniciar(bool debug = true) {
        coletor = std::make_unique<teste::Processo>(exe.string(), debug ? std::vector<std::string>{"-debug"} : std::vector<std::string>{});
    }
    std::string Log() const { return raiz.LerArquivo("logs/coletor.log"); }
    static size_t Contar(const std::string& texto, const std::string& parte) {
        size_t n = 0;
        for (size_t p = texto.find(parte); p != std::string::npos; p = texto.find(parte, p + 1)) ++n;
        return n;
    }
    // Waits until the log holds `parte` `vezes` times (or the collector ended, or a minute passed).
    bool EsperarLog(const std::string& parte, size_t vezes = 1) {
        for (int i = 0; i < 3000; ++i) {
            if (Contar(Log(), parte) >= vezes) return true;
            if (coletor && !coletor->Vivo()) return false;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    // Walk tool processes of this installation still running.
    int WalksVivos() const {
        int n = 0;
        for (const auto& p : fs::directory_iterator("/proc")) {
            std::error_code ec;
            if (fs::read_symlink(p.path() / "exe", ec) == raiz.Raiz() / "bin" / "trawlix") ++n;
        }
        return n;
    }
};

TEST_F(Coletor, ReplacesTheRowsOfEachAssignedOltValueByValue) {
    std::vector<teste::OnuSnmp> onus;
    Linhas esperadas = LinhasRegulares(300);
    for (const auto& e : kEspeciais) {
        onus.push_back(e.snmp);
        esperadas[e.snmp.indice] = e.linha;
    }
    for (auto& o : teste::OnusRegulares(300)) onus.push_back(o);
    onus.push_back({"99", "", "integer 1", "octet_str \"RP\"", "", "integer -100"});  // no serial: no row
    teste::AgenteSnmp agente(teste::VariaveisOlt(onus));

    const Linhas velhas{{"1", {"VELHA", "v", "hv", "hv", 1, -1}}, {"424242", {"SUMIU", "v", "hv", "hv", 0, -2}}};
    Olt(1, "B-olt", "127.0.0.1");
    Olt(2, "A-inacessivel\r\nforjada", "127.0.0.3");  // walked first: nothing answers there
    Olt(3, "C-sem-usuario", "127.0.0.4", false);
    Gravar("127.0.0.1", velhas);
    Gravar("127.0.0.3", velhas);
    Gravar("127.0.0.4", velhas);
    Parametros("[BancoDados]\ntipo=FireBird\ndatabase=" + raiz.Banco() + "\n[coletor]\nporta_snmp=" +
               std::to_string(agente.Porta()) + "\nolts_em_paralelo=1\n");

    Iniciar();
    ASSERT_TRUE(EsperarLog("Fim da coleta de 127.0.0.1")) << Log();
    EXPECT_EQ(coletor->Parar(), 0);

    Linhas lidas = Ler("127.0.0.1");
    EXPECT_EQ(lidas.size(), esperadas.size());
    for (const auto& [oid, linha] : esperadas) EXPECT_EQ(lidas[oid], linha) << "OID " << oid;
    EXPECT_FALSE(lidas.contains("424242"));
    EXPECT_FALSE(lidas.contains("99"));
    EXPECT_TRUE(Ler("127.0.0.3").empty());     // unreachable: its rows are gone, none new
    EXPECT_EQ(Ler("127.0.0.4"), velhas);        // not assigned to anyone: untouched

    const std::string log = Log();
    size_t onlines = 0;
    for (const auto& [oid, l] : esperadas) onlines += l.online;
    for (const std::string& linha : std::vector<std::string>{
             "Modo debug ativado", "Iniciando serviço...", "Abrindo banco de dados", "Banco de dados aberto com sucesso!",
          "Serviço iniciado!", "Coletando dados de: A-inacessivel\\x0D\\x0Aforjada(127.0.0.3)", "Coletando dados de: B-olt(127.0.0.1)",
          "Dados coletados de: B-olt(127.0.0.1)", "Deletando registro(s) de B-olt(127.0.0.1)", "Registro deletados!",
          Formatar("Resultado da Coleta: %zu registros, %zu onlines, %zu offlines", esperadas.size(), onlines, esperadas.size() - onlines),
          "Resultado da Coleta: 0 registros, 0 onlines, 0 offlines", "Fim da coleta de 127.0.0.3", "Serviço parado!"})
        EXPECT_NE(log.find(linha), std::string::npos) << linha << "\n" << log;
    // the unreachable OLT is done before the other one
    EXPECT_LT(log.find("Fim da coleta de 127.0.0.3"), log.find("Coletando dados de: B-olt"));
    EXPECT_EQ(log.find("C-sem-usuario"), std::string::npos);
    EXPECT_EQ(log.find("Erro"), std::string::npos) << log;
    // every line carries the time prefix
    EXPECT_EQ(Contar(log, " -> "), Contar(log, "\r\n"));

    // the raw outputs of the debug mode, one file per column and OLT
    std::map<std::string, std::string> brutos;
    for (const auto& f : fs::directory_iterator(raiz.Raiz() / "logs/coletas")) brutos[f.path().filename().string()] = raiz.LerArquivo(f.path());
    for (const char* etiqueta : {"serial", "online", "sv", "hv", "sinal"}) {
        bool achou = false;
        for (const auto& [nome, texto] : brutos)
            if (nome.starts_with(etiqueta) && nome.ends_with("-127.0.0.1.log") && nome.size() == std::strlen(etiqueta) + 6 + 14) {
                achou = true;
                EXPECT_NE(texto.find("OID=.1.3.6.1.4.1.5875.800.3."), std::string::npos) << nome;
            }
        EXPECT_TRUE(achou) << etiqueta;
    }
    EXPECT_EQ(WalksVivos(), 0);
}

TEST_F(Coletor, AHungWalkIsKilledAndTheOltKeepsItsRowsUntilTheNextGoodRun) {
    teste::AgenteSnmp agente(teste::VariaveisOlt(teste::OnusRegulares(50)));
    Olt(1, "olt", "127.0.0.1");
    const Linhas velhas = LinhasRegulares(20, 1000);
    Gravar("127.0.0.1", velhas);
    Parametros("[coletor]\nporta_snmp=" + std::to_string(agente.Porta()) + "\nlimite_walk_s=1\n");
    ::kill(agente.Pid(), SIGSTOP);  // the agent hangs: walks wait for answers
    Iniciar();
    ASSERT_TRUE(EsperarLog("Erro #0002:walk interrompido após 1 s (olt(127.0.0.1), serial)")) << Log();
    ASSERT_TRUE(EsperarLog("Fim da coleta de 127.0.0.1")) << Log();
    EXPECT_EQ(Ler("127.0.0.1"), velhas);
    EXPECT_EQ(Log().find("Deletando"), std::string::npos);
    EXPECT_EQ(WalksVivos(), 0);

    ::kill(agente.Pid(), SIGCONT);
    ASSERT_TRUE(EsperarLog("Resultado da Coleta: 50 registros")) << Log();
    ASSERT_TRUE(EsperarLog("Fim da coleta de 127.0.0.1", 2)) << Log();
    EXPECT_EQ(Ler("127.0.0.1"), LinhasRegulares(50));
    EXPECT_EQ(coletor->Parar(SIGINT), 0);
}

TEST_F(Coletor, StopDuringTheWalksEndsThemAndExits) {
    teste::AgenteSnmp agente(teste::VariaveisOlt(teste::OnusRegulares(50)));
    Olt(1, "olt", "127.0.0.1");
    const Linhas velhas = LinhasRegulares(20, 1000);
    Gravar("127.0.0.1", velhas);
    Parametros("[coletor]\nporta_snmp=" + std::to_string(agente.Porta()) + "\n");  // walks may last 300 s
    ::kill(agente.Pid(), SIGSTOP);
    Iniciar();
    ASSERT_TRUE(EsperarLog("Coletando dados de: olt(127.0.0.1)")) << Log();
    for (int i = 0; i < 500 && WalksVivos() < 5; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(WalksVivos(), 5);
    EXPECT_EQ(coletor->Parar(), 0);
    ::kill(agente.Pid(), SIGCONT);
    EXPECT_EQ(WalksVivos(), 0);
    const std::string log = Log();
    EXPECT_NE(log.find("Serviço parado!"), std::string::npos);
    EXPECT_NE(log.find("Coleta interrompida: olt(127.0.0.1)"), std::string::npos) << log;  // killed, not awaited
    EXPECT_EQ(log.find("Dados coletados"), std::string::npos);
    EXPECT_EQ(Ler("127.0.0.1"), velhas);
}

TEST_F(Coletor, StopWhileWritingKeepsTheOldRowsOrTheCompleteNewOnes) {
    teste::AgenteSnmp agente(teste::VariaveisOlt(teste::OnusRegulares(2000), false));
    Olt(1, "olt", "127.0.0.1");
    const Linhas velhas = LinhasRegulares(20, 5000);
    Gravar("127.0.0.1", velhas);
    Parametros("[coletor]\nporta_snmp=" + std::to_string(agente.Porta()) + "\n");
    Iniciar();
    ASSERT_TRUE(EsperarLog("Deletando registro(s) de olt(127.0.0.1)")) << Log();
    EXPECT_EQ(coletor->Parar(), 0);
    const Linhas lidas = Ler("127.0.0.1");
    std::printf("stopped %s the commit\n", lidas.size() == velhas.size() ? "before" : "after");
    if (lidas.size() == velhas.size()) {
        EXPECT_EQ(lidas, velhas);
        EXPECT_EQ(Log().find("Resultado da Coleta"), std::string::npos);
    } else {
        EXPECT_EQ(lidas, LinhasRegulares(2000)) << Log();
    }
    EXPECT_NE(Log().find("Serviço parado!"), std::string::npos);
}

TEST_F(Coletor, WithoutDebugOnlyStartStopAndErrorsAreLogged) {
    Parametros("[coletor]\nporta_snmp=1\n");
    Iniciar(false);
    ASSERT_TRUE(EsperarLog("Serviço iniciado!"));
    std::this_thread::sleep_for(1500ms);  // a run (with no OLT) has had its tick
    EXPECT_EQ(coletor->Parar(), 0);
    const std::string log = Log();
    EXPECT_EQ(Contar(log, "\r\n"), 2u) << log;
    EXPECT_NE(log.find("Serviço parado!"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(raiz.Raiz() / "logs/coletas"));
}

TEST_F(Coletor, ADatabaseThatCannotBeOpenedFailsTheStart) {
    Parametros("[BancoDados]\ntipo=firebird\ndatabase=" + (raiz.Raiz() / "db/nao-existe.fdb").string() + "\n");
    Iniciar(false);
    EXPECT_EQ(coletor->Esperar(), 1);
    EXPECT_NE(Log().find("Erro ao abrir base de dados: "), std::string::npos) << Log();
}

TEST_F(Coletor, WritesToMariaDb) {
    teste::ServidorMariaDB mariadb;
    ASSERT_TRUE(mariadb.Pronto());
    {
        auto s = AbrirSessao("mysql", mariadb.Conexao("mysql"));
        *s << "create database coleta";
    }
    auto s = AbrirSessao("mysql", mariadb.Conexao("coleta"));
    std::ifstream f(ORVALIS_FONTE "/db/coletor-mysql.sql");
    std::string ddl;  // the statements of the file, without its comment lines
    for (std::string linha; std::getline(f, linha);)
        if (!linha.starts_with("--")) ddl += linha + "\n";
    for (const std::string& comando : Dividir(ddl, ';'))
        if (comando.find("CREATE") != std::string::npos) Executar(*s, comando);
    Executar(*s, "insert into servidores_anm2k (ID, NOME) values (1, 'ANM')");
    Executar(*s, "insert into olts (ID, NOME, ID_SERVIDOR, ANM2K_OLT_ID, ANM2K_OLT_IP2, ANM2K_OLT_NOME, OLT_COMMUNITY) "
                 "values (1, 'olt', 1, 1, '127.0.0.1', 'r', 'public')");
    Executar(*s, "insert into olts (ID, NOME, ID_SERVIDOR, ANM2K_OLT_ID, ANM2K_OLT_IP2, ANM2K_OLT_NOME, OLT_COMMUNITY) "
                 "values (2, 'outra', 1, 2, '127.0.0.2', 'r', 'public')");
    Executar(*s, "insert into usuarios_olts (ID, ID_USUARIO, ID_OLT) values (1, 1, 1)");
    Executar(*s, "insert into onus_snmp_coleta (IP_OLT, OID, SERIAL, ONLINE, SINAL) values ('127.0.0.1', '1', 'VELHA', 1, 0)");
    Executar(*s, "insert into onus_snmp_coleta (IP_OLT, OID, SERIAL, ONLINE, SINAL) values ('127.0.0.2', '1', 'OUTRA', 1, 0)");

    // more rows than one batch: the prepared insert runs again with batches of other sizes
    std::vector<teste::OnuSnmp> onus = teste::OnusRegulares(600);
    Linhas esperadas = LinhasRegulares(600);
    for (const auto& e : kEspeciais) {
        onus.push_back(e.snmp);
        esperadas[e.snmp.indice] = e.linha;
    }
    teste::AgenteSnmp agente(teste::VariaveisOlt(onus));
    Parametros("[BancoDados]\ntipo=MySQL\nhost=127.0.0.1\nPorta=" + std::to_string(mariadb.Porta()) +
               "\nlogin=orvalis\nsenha=" + CifrarSenha("teste123") + "\ndatabase=coleta\n[coletor]\nporta_snmp=" +
               std::to_string(agente.Porta()) + "\n");
    Iniciar(false);
    Tabela t;
    for (int i = 0; i < 3000; ++i) {
        t = Consultar(*s, "select * from onus_snmp_coleta where IP_OLT = '127.0.0.1'");
        if (t.Linhas() == esperadas.size() || !coletor->Vivo()) break;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(coletor->Parar(), 0) << Log();
    ASSERT_EQ(t.Linhas(), esperadas.size()) << Log();
    for (size_t i = 0; i < t.Linhas(); ++i) {
        const Linha l{t.Texto(i, "SERIAL"), t.Texto(i, "SV"), t.Texto(i, "HVFULL"), t.Texto(i, "HV"), int(t.Inteiro(i, "ONLINE")),
                      std::get<double>(t.Obter(i, "SINAL"))};
        EXPECT_EQ(l, esperadas[t.Texto(i, "OID")]) << t.Texto(i, "OID");
    }
    EXPECT_EQ(ValorComoTexto(ValorUnico(*s, "select SERIAL from onus_snmp_coleta where IP_OLT = '127.0.0.2'")), "OUTRA");
    EXPECT_EQ(Contar(Log(), "\r\n"), 2u) << Log();  // started and stopped, nothing else
}

}  // namespace
}  // namespace orvalis

// The collector as a process: an installation with assigned OLTs, net-snmp's agent serving the
// ONU columns on 127.0.0.1, the real walk tool, and the rows it leaves in the database.
#include "common/banco.hpp"
#include "support/contar.hpp"
#include "support/firebird_servidor.hpp"
#include "common/cifra.hpp"
#include "common/script_sql.hpp"
#include "common/texto.hpp"
#include "support/mariadb.hpp"
#include "support/olt_snmp.hpp"
#include "support/processo.hpp"
#include "support/raiz_temporaria.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>

namespace orvalis {
namespace {

using teste::Contar;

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
    // The collector's database on MariaDB instead (UsarMariaDb): database "coleta" holding the
    // tables of db/coletor-mysql.sql; the fixture's statements then go there.
    std::unique_ptr<teste::ServidorMariaDB> mariadb;
    std::unique_ptr<soci::session> mysql;
    // The system database on a private Firebird server instead (UsarServidorFirebird): for tests
    // that kill a collector, since a process killed inside the embedded engine can leave the
    // lock table it shares with every other program on the file locked.
    std::unique_ptr<teste::ServidorFirebird> fbServidor;
    std::unique_ptr<teste::Processo> coletor;
    fs::path exe;

    void SetUp() override {
        fs::remove_all(raiz.Raiz() / "logs");
        fs::create_directories(raiz.Raiz() / "logs" / "coletas");
        raiz.CriarBanco(EsquemaAtual());
        raiz.Instalar(TRAWLIX_BIN);
        exe = raiz.Instalar(COLETOR_BIN);
        banco = std::make_unique<PoolBanco>("firebird", teste::RaizTemporaria::Conexao(raiz.Banco()), 2);
        LinhasIniciais();
    }
    // the management server the OLTs hang on and the operator of the grants
    void LinhasIniciais() {
        Sql("insert into servidores_anm2k (ID, NOME) values (1, 'ANM')");
        Sql("insert into usuarios (ID, NOME, LOGIN, SENHA, ADMINISTRADOR) values (1, 'Op', 'op', '', 0)");
    }
    void TearDown() override {
        coletor.reset();
        banco.reset();
        mysql.reset();
        mariadb.reset();
        fbServidor.reset();
    }

    void UsarMariaDb() {
        mariadb = std::make_unique<teste::ServidorMariaDB>();
        ASSERT_TRUE(mariadb->Pronto());
        *AbrirSessao("mysql", mariadb->Conexao("mysql")) << "create database coleta";
        mysql = AbrirSessao("mysql", mariadb->Conexao("coleta"));
        std::ifstream f(ORVALIS_FONTE "/db/coletor-mysql.sql");
        std::string ddl;  // the statements of the file, without its comment lines
        for (std::string linha; std::getline(f, linha);)
            if (!linha.starts_with("--")) ddl += linha + "\n";
        for (const std::string& comando : Dividir(ddl, ';'))
            if (comando.find("CREATE") != std::string::npos) Executar(*mysql, comando);
        Sql("insert into servidores_anm2k (ID, NOME) values (1, 'ANM')");
    }
    // The [BancoDados] section of the database in use (none: the installation's own).
    void UsarServidorFirebird() {
        fbServidor = std::make_unique<teste::ServidorFirebird>();
        ASSERT_TRUE(fbServidor->Pronto()) << fbServidor->Erro();
        const std::string endereco = fbServidor->Endereco("dados.fdb");
        CriarBancoSistema(endereco, teste::ServidorFirebird::kUsuario, fbServidor->Senha(), EsquemaAtual());
        banco = std::make_unique<PoolBanco>("firebird", ConexaoFirebird(endereco, teste::ServidorFirebird::kUsuario, fbServidor->Senha()), 2);
        LinhasIniciais();
    }

    std::string SecaoBanco() const {
        if (!mysql && fbServidor)
            return "[banco]\ncaminho=" + fbServidor->Endereco("dados.fdb") + "\nusuario=" + teste::ServidorFirebird::kUsuario +
                   "\nsenha=" + fbServidor->Senha() + "\n";
        if (!mysql) return "";
        return "[BancoDados]\ntipo=MySQL\nhost=127.0.0.1\nPorta=" + std::to_string(mariadb->Porta()) +
               "\nlogin=orvalis\nsenha=" + CifrarSenha("teste123") + "\ndatabase=coleta\n";
    }

    void Sql(const std::string& sql, const ParametrosSql& p = {}) {
        if (mysql) {
            Executar(*mysql, sql, p);
            return;
        }
        auto s = banco->Obter();
        Executar(*s, sql, p);
        s.Commit();
    }
    Tabela Consulta(const std::string& sql, const ParametrosSql& p = {}) {
        if (mysql) return Consultar(*mysql, sql, p);
        auto s = banco->Obter();
        return Consultar(*s, sql, p);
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
        Tabela t = Consulta("select * from onus_snmp_coleta where IP_OLT = :ip", {ip});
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
    // The log's mark of an OLT taken by the collector of this pid (the collectors of one machine).
    static std::string TomadaPor(pid_t pid) {
        char host[128] = {};
        ::gethostname(host, sizeof host - 1);
        return " tomada por " + std::string(host) + ":" + std::to_string(pid) + ":";
    }
    // Waits until the log holds `parte` `vezes` times (or the collector ended, or a minute passed).
    bool EsperarLog(const std::string& parte, size_t vezes = 1) {
        return Esperar([&] { return Contar(Log(), parte) >= vezes; });
    }
    // Waits until `pronto` holds (or the collector ended, or a minute passed).
    bool Esperar(const std::function<bool()>& pronto, teste::Processo* processo = nullptr) {
        if (!processo) processo = coletor.get();
        for (int i = 0; i < 3000; ++i) {
            if (pronto()) return true;
            if (processo && !processo->Vivo()) return pronto();
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    // The runs logged after the first `desde` bytes of the log, each from its first line up to the
    // next run's (a run logs its first line once it has read the OLTs it walks).
    std::vector<std::string> Rodadas(size_t desde) const {
        static const std::string kInicio = "Coleta iniciada: ";
        const std::string log = Log();
        std::vector<std::string> rodadas;
        for (size_t p = log.find(kInicio, std::min(desde, log.size())); p != std::string::npos;) {
            const size_t q = log.find(kInicio, p + 1);
            rodadas.push_back(log.substr(p, q == std::string::npos ? std::string::npos : q - p));
            p = q;
        }
        return rodadas;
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

    // an earlier collection's record of the first OLT, replaced by this run's
    Sql("insert into snmp_coletas (IP_OLT, DATA, TOTAL_ONUS) values ('127.0.0.1', '2020-01-01 00:00:00', 7)");
    const Valor antes = ValorUnico(*banco->Obter(), "select current_timestamp from rdb$database");
    Iniciar();
    ASSERT_TRUE(EsperarLog("Fim da coleta de 127.0.0.1")) << Log();
    EXPECT_EQ(coletor->Parar(), 0);

    // each walked OLT's collection: one record, with its totals, from this run
    size_t onlinesEsperados = 0;
    for (const auto& [oid, l] : esperadas) onlinesEsperados += l.online;
    for (const auto& [ip, total, onlinesIp] : {std::tuple{"127.0.0.1", esperadas.size(), onlinesEsperados}, std::tuple{"127.0.0.3", size_t(0), size_t(0)}}) {
        SCOPED_TRACE(ip);
        Tabela c = Consulta("select DATA, TOTAL_ONUS, TOTAL_ONLINES, TOTAL_OFFLINES, "
                            "case when DATA >= :antes then 1 else 0 end as DESTA_RODADA from snmp_coletas where IP_OLT = :ip",
                            {antes, std::string(ip)});
        ASSERT_EQ(c.Linhas(), 1u);
        EXPECT_EQ(c.Inteiro(0, "DESTA_RODADA"), 1);
        EXPECT_EQ(c.Inteiro(0, "TOTAL_ONUS"), (long long)total);
        EXPECT_EQ(c.Inteiro(0, "TOTAL_ONLINES"), (long long)onlinesIp);
        EXPECT_EQ(c.Inteiro(0, "TOTAL_OFFLINES"), (long long)(total - onlinesIp));
    }
    EXPECT_EQ(Consulta("select * from snmp_coletas where IP_OLT = '127.0.0.4'").Linhas(), 0u);  // not walked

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

// Each run writes only what changed: an unchanged ONU's row keeps the version that wrote it, a
// changed one is updated, a new one inserted, one the OLT no longer shows deleted; rows that hold
// one ONU twice (left by an older version) are replaced whole.
TEST_F(Coletor, WritesOnlyWhatChangedAndKeepsOneRowPerOnu) {
    teste::AgenteSnmp agente(teste::VariaveisOlt(teste::OnusRegulares(50)));
    Olt(1, "olt", "127.0.0.1");
    const Linhas esperadas = LinhasRegulares(50);
    Linhas antes = esperadas;
    const std::string mudada = std::to_string(16777216 + 256 * 5), nova = std::to_string(16777216 + 256 * 50);
    antes[mudada].sinal = -40;
    antes.erase(nova);
    antes["999"] = {"SUMIU", "v", "hv", "hv", 1, -20};
    Gravar("127.0.0.1", antes);
    auto versoes = [&] {
        std::map<std::string, std::string> v;
        Tabela t = Consulta("select OID, RDB$RECORD_VERSION as V from onus_snmp_coleta where IP_OLT = '127.0.0.1'");
        for (size_t i = 0; i < t.Linhas(); ++i) v[t.Texto(i, "OID")] = t.Texto(i, "V");
        return v;
    };
    const auto versoesAntes = versoes();
    Parametros("[coletor]\nporta_snmp=" + std::to_string(agente.Porta()) + "\n");

    Iniciar();
    ASSERT_TRUE(EsperarLog("Fim da coleta de 127.0.0.1")) << Log();
    ASSERT_EQ(Ler("127.0.0.1"), esperadas);
    const auto depois = versoes();
    size_t reescritas = 0;
    for (const auto& [oid, v] : depois)
        if (oid != mudada && oid != nova) reescritas += versoesAntes.at(oid) != v;
    EXPECT_EQ(reescritas, 0u);
    EXPECT_NE(depois.at(mudada), versoesAntes.at(mudada));
    EXPECT_EQ(Log().find("Erro"), std::string::npos) << Log();
    EXPECT_EQ(coletor->Parar(), 0);

    // an older version's leftovers: one ONU twice
    const std::string primeira = std::to_string(16777216 + 256);
    Gravar("127.0.0.1", {{primeira, {"DUPLA", "v", "hv", "hv", 0, -30}}});
    const size_t desde = Log().size();
    Iniciar();
    ASSERT_TRUE(Esperar([&] { return Rodadas(desde).size() >= 2; })) << Log();
    EXPECT_EQ(Ler("127.0.0.1"), esperadas);
    EXPECT_EQ(Consulta("select count(*) as N from onus_snmp_coleta where IP_OLT = '127.0.0.1'").Inteiro(0, "N"), 50);
    EXPECT_EQ(coletor->Parar(), 0);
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
    UsarMariaDb();
    Olt(1, "olt", "127.0.0.1");
    Olt(2, "outra", "127.0.0.2", false);
    Sql("insert into onus_snmp_coleta (IP_OLT, OID, SERIAL, ONLINE, SINAL) values ('127.0.0.1', '1', 'VELHA', 1, 0)");
    Sql("insert into onus_snmp_coleta (IP_OLT, OID, SERIAL, ONLINE, SINAL) values ('127.0.0.2', '1', 'OUTRA', 1, 0)");

    // more rows than one batch: the prepared insert runs again with batches of other sizes
    std::vector<teste::OnuSnmp> onus = teste::OnusRegulares(600);
    Linhas esperadas = LinhasRegulares(600);
    for (const auto& e : kEspeciais) {
        onus.push_back(e.snmp);
        esperadas[e.snmp.indice] = e.linha;
    }
    teste::AgenteSnmp agente(teste::VariaveisOlt(onus));
    Parametros(SecaoBanco() + "[coletor]\nporta_snmp=" + std::to_string(agente.Porta()) + "\n");
    Iniciar(false);
    Tabela t;
    for (int i = 0; i < 3000; ++i) {
        t = Consulta("select * from onus_snmp_coleta where IP_OLT = '127.0.0.1'");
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
    EXPECT_EQ(ValorComoTexto(ValorUnico(*mysql, "select SERIAL from onus_snmp_coleta where IP_OLT = '127.0.0.2'")), "OUTRA");
    EXPECT_EQ(ValorComoTexto(ValorUnico(*mysql, "select TOTAL_ONUS from snmp_coletas where IP_OLT = '127.0.0.1'")),
              std::to_string(esperadas.size()));
    EXPECT_EQ(Contar(Log(), "\r\n"), 2u) << Log();  // started and stopped, nothing else
}

// The assigned OLTs are read afresh at each run, on either database: an OLT assigned while the
// collector runs is walked within two runs, and one whose grant is taken away is not walked from
// the second run on.
TEST_F(Coletor, AnOltAssignedOrTakenAwayWhileItRunsCountsWithinTwoRuns) {
    teste::AgenteSnmp agente(teste::VariaveisOlt(teste::OnusRegulares(5)));
    for (bool comMySql : {false, true}) {
        SCOPED_TRACE(comMySql ? "MySQL" : "Firebird");
        if (comMySql) {
            ASSERT_NO_FATAL_FAILURE(UsarMariaDb());
        }
        Olt(1, "nova", "127.0.0.1", false);
        Parametros(SecaoBanco() + "[coletor]\nporta_snmp=" + std::to_string(agente.Porta()) + "\n");
        size_t desde = Log().size();
        Iniciar();
        ASSERT_TRUE(Esperar([&] { return !Rodadas(desde).empty(); })) << Log();
        EXPECT_EQ(Rodadas(desde)[0].rfind("Coleta iniciada: 0 OLT(s)", 0), 0u);

        desde = Log().size();
        Sql("insert into usuarios_olts (ID, ID_USUARIO, ID_OLT) values (1, 1, 1)");
        // a run that began before the grant was committed may not see it; the next one must
        auto caminhou = [](const std::string& r) { return r.find("Fim da coleta de 127.0.0.1") != std::string::npos; };
        ASSERT_TRUE(Esperar([&] {
            auto r = Rodadas(desde);
            return r.size() > 2 || std::any_of(r.begin(), r.end(), caminhou);
        })) << Log();
        const auto depois = Rodadas(desde);
        EXPECT_TRUE(std::any_of(depois.begin(), depois.begin() + long(std::min<size_t>(2, depois.size())), caminhou)) << Log();
        EXPECT_EQ(Ler("127.0.0.1"), LinhasRegulares(5));

        desde = Log().size();
        Sql("delete from usuarios_olts where ID = 1");
        ASSERT_TRUE(Esperar([&] { return Rodadas(desde).size() >= 2; })) << Log();
        EXPECT_EQ(Rodadas(desde)[1].rfind("Coleta iniciada: 0 OLT(s)", 0), 0u) << Log();
        EXPECT_EQ(coletor->Parar(), 0);
        EXPECT_EQ(Log().find("Erro", desde), std::string::npos) << Log();
    }
}

// One net-snmp agent answering as several OLTs, on 127.0.0.1 up to 127.0.0.<quantas> at one port.
std::unique_ptr<teste::AgenteSnmp> AgenteVariasOlts(int quantas, int onus) {
    const unsigned short porta = teste::PortaUdpLivre();
    std::string enderecos = "127.0.0.1";  // snmpd listens on every address of a comma-separated list
    for (int i = 2; i <= quantas; ++i) enderecos += ":" + std::to_string(porta) + ",udp:127.0.0." + std::to_string(i);
    return std::make_unique<teste::AgenteSnmp>(teste::VariaveisOlt(teste::OnusRegulares(onus)), enderecos, porta);
}

// The walks of a shared log, in its order: who took each OLT ("Concessão de IP tomada por
// host:PID:…") and when the walk ended ("Fim da coleta de IP"). Answers the walks of one OLT that
// overlapped: one started while another collector's walk of it had not ended. A walk of the
// collector `morto` that was cut by its SIGKILL (the log was `aposMorte` bytes long then) ends
// there, without a line of its own.
std::vector<std::string> WalksSobrepostos(const std::string& log, pid_t morto, size_t aposMorte) {
    static const std::string kTomada = "Concessão de ", kFim = "Fim da coleta de ";
    std::map<std::string, std::string> aberto;  // OLT -> the pid walking it
    std::vector<std::string> sobrepostos;
    size_t pos = 0;
    for (size_t fimLinha; (fimLinha = log.find("\r\n", pos)) != std::string::npos; pos = fimLinha + 2) {
        const std::string linha = log.substr(pos, fimLinha - pos);
        if (size_t p = linha.find(kTomada); p != std::string::npos) {
            const size_t q = linha.find(" tomada por ", p);
            if (q == std::string::npos) continue;
            const std::string ip = linha.substr(p + kTomada.size(), q - p - kTomada.size());
            const auto partes = Dividir(linha.substr(q + 12), ':');
            const std::string pid = partes.size() >= 2 ? partes[1] : "?";
            if (auto it = aberto.find(ip); it != aberto.end() && !(it->second == std::to_string(morto) && pos >= aposMorte))
                sobrepostos.push_back(ip + ": " + it->second + " e " + pid);
            aberto[ip] = pid;
        } else if (size_t p = linha.find(kFim); p != std::string::npos) {
            aberto.erase(linha.substr(p + kFim.size()));
        }
    }
    return sobrepostos;
}

// Several collectors on one database divide its OLTs, on either engine: each takes its share
// (the collectors alive divide them evenly), an OLT is never walked by two at once, and when one
// of them is killed in the middle of a run (SIGKILL: no clean-up of its own) the others take its
// OLTs over once its leases expire, each OLT still with one row per ONU. Stopped cleanly, the
// collectors give their leases up. Firebird here is a server, as a collector killed inside the
// embedded engine can stall the other programs on the file (see the README).
TEST_F(Coletor, CollectorsShareTheOltsAndTakeOverThoseOfOneThatDies) {
    constexpr int kOlts = 6, kOnus = 120;
    const auto agente = AgenteVariasOlts(kOlts, kOnus);
    struct Caso {
        bool mysql;
        int coletores;
    };
    for (const Caso caso : {Caso{false, 3}, Caso{true, 2}}) {
        SCOPED_TRACE(std::string(caso.mysql ? "MySQL, " : "Firebird, ") + std::to_string(caso.coletores) + " coletores");
        if (caso.mysql) {
            ASSERT_NO_FATAL_FAILURE(UsarMariaDb());
        } else {
            ASSERT_NO_FATAL_FAILURE(UsarServidorFirebird());
        }
        for (int i = 1; i <= kOlts; ++i) Olt(i, "olt" + std::to_string(i), "127.0.0." + std::to_string(i));
        Parametros(SecaoBanco() + "[coletor]\nporta_snmp=" + std::to_string(agente->Porta()) +
                   "\nolts_em_paralelo=2\nconcessao_s=4\n");
        const size_t inicio = Log().size();
        std::vector<std::unique_ptr<teste::Processo>> coletores;
        for (int i = 0; i < caso.coletores; ++i)
            coletores.push_back(std::make_unique<teste::Processo>(exe.string(), std::vector<std::string>{"-debug"}));
        // the leases held, by collector pid
        auto porColetor = [&] {
            std::map<std::string, int> n;
            Tabela t = Consulta("select DONO from coletor_concessoes");
            for (size_t i = 0; i < t.Linhas(); ++i) {
                const auto partes = Dividir(t.Texto(i, "DONO"), ':');
                ++n[partes.size() >= 2 ? partes[1] : "?"];
            }
            return n;
        };
        auto dividido = [&](size_t vivos) {
            const auto n = porColetor();
            const int parte = (kOlts + int(vivos) - 1) / int(vivos);
            return n.size() == vivos && std::all_of(n.begin(), n.end(), [&](const auto& p) { return p.second == parte; });
        };
        ASSERT_TRUE(Esperar([&] { return dividido(coletores.size()); }, coletores[0].get())) << Log();
        // each collector walked its share
        for (const auto& c : coletores)
            EXPECT_TRUE(Esperar([&] { return Log().find(TomadaPor(c->Pid()), inicio) != std::string::npos; })) << c->Pid() << "\n" << Log();

        // the last one killed right after it took an OLT, while it walks it
        teste::Processo& morto = *coletores.back();
        const size_t antes = Log().size();
        ASSERT_TRUE(Esperar([&] { return Log().find(TomadaPor(morto.Pid()), antes) != std::string::npos; }, &morto)) << Log();
        ::kill(morto.Pid(), SIGKILL);
        morto.Esperar();
        const size_t aposMorte = Log().size();
        const Valor horaMorte =
            Consulta(caso.mysql ? "select now() as H" : "select current_timestamp as H from rdb$database").Obter(0, "H");
        const pid_t pidMorto = morto.Pid();
        coletores.pop_back();

        // the others divide every OLT again, and each OLT is collected after the kill
        ASSERT_TRUE(Esperar([&] { return dividido(coletores.size()); }, coletores[0].get())) << Log();
        ASSERT_TRUE(Esperar([&] {
            return Consulta("select count(*) as N from snmp_coletas where DATA > :d", {horaMorte}).Inteiro(0, "N") == kOlts;
        }, coletores[0].get())) << Log();
        for (auto& c : coletores) EXPECT_EQ(c->Parar(), 0);

        const std::string log = Log().substr(inicio);
        EXPECT_EQ(WalksSobrepostos(log, pidMorto, aposMorte - inicio), std::vector<std::string>{}) << log;
        EXPECT_EQ(log.find("Erro"), std::string::npos) << log;
        for (int i = 1; i <= kOlts; ++i) {
            const std::string ip = "127.0.0." + std::to_string(i);
            SCOPED_TRACE(ip);
            EXPECT_EQ(Ler(ip), LinhasRegulares(kOnus));
            EXPECT_EQ(Consulta("select count(*) as N from onus_snmp_coleta where IP_OLT = :ip", {ip}).Inteiro(0, "N"), kOnus);
            EXPECT_EQ(Consulta("select count(*) as N from snmp_coletas where IP_OLT = :ip", {ip}).Inteiro(0, "N"), 1);
        }
        // a clean stop gives the leases and the presence up (the killed one's were taken over and removed)
        EXPECT_TRUE(porColetor().empty());
        EXPECT_EQ(Consulta("select count(*) as N from coletores_ativos").Inteiro(0, "N"), 0);
    }
}

// A collector whose lease of an OLT was taken over while it walked it (it lost the database for
// longer than a lease lasts, and another collector took the OLT) does not write the OLT's rows:
// those are the other collector's to write.
TEST_F(Coletor, ACollectorWhoseLeaseWasTakenOverDoesNotWriteTheOlt) {
    teste::AgenteSnmp agente(teste::VariaveisOlt(teste::OnusRegulares(50)));
    Olt(1, "olt", "127.0.0.1");
    const Linhas velhas = LinhasRegulares(20, 1000);
    Gravar("127.0.0.1", velhas);
    Parametros("[coletor]\nporta_snmp=" + std::to_string(agente.Porta()) + "\n");
    ::kill(agente.Pid(), SIGSTOP);  // the collector stays in its walks while its lease changes hands
    Iniciar();
    ASSERT_TRUE(EsperarLog("Coletando dados de: olt(127.0.0.1)")) << Log();
    Sql("update coletor_concessoes set DONO = 'outra-maquina:1:abcdef01' where IP_OLT = '127.0.0.1'");
    ::kill(agente.Pid(), SIGCONT);
    ASSERT_TRUE(EsperarLog("Fim da coleta de 127.0.0.1")) << Log();
    EXPECT_NE(Log().find("Erro #0003:concessão da OLT tomada por outro coletor"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("Resultado da Coleta"), std::string::npos) << Log();
    EXPECT_EQ(Ler("127.0.0.1"), velhas);
    EXPECT_EQ(Consulta("select count(*) as N from snmp_coletas").Inteiro(0, "N"), 0);
    // the other collector's lease is left alone, and the next runs leave the OLT to it
    const size_t desde = Log().size();
    ASSERT_TRUE(Esperar([&] { return Rodadas(desde).size() >= 2; })) << Log();
    EXPECT_NE(Log().find("OLT com outro coletor: 127.0.0.1", desde), std::string::npos) << Log();
    EXPECT_EQ(coletor->Parar(), 0);
    EXPECT_EQ(ValorComoTexto(ValorUnico(*banco->Obter(), "select DONO from coletor_concessoes")), "outra-maquina:1:abcdef01");
    EXPECT_EQ(Ler("127.0.0.1"), velhas);
}

// OLTs walked in parallel take no more than the collector's share: with another collector present
// (a presence row far from expiring) six OLTs give each a share of three, and six at once must not
// all find the share still open.
TEST_F(Coletor, OltsTakenInParallelStayWithinTheShare) {
    for (int i = 1; i <= 6; ++i) Olt(i, "olt" + std::to_string(i), "127.0.0." + std::to_string(i));
    Sql("insert into coletores_ativos (DONO, EXPIRA) values ('outra-maquina:1:abcdef01', '2100-01-01 00:00:00')");
    Parametros("[coletor]\nporta_snmp=1\nolts_em_paralelo=6\n");
    Iniciar();
    auto decididas = [&] {
        const auto r = Rodadas(0);
        return r.empty() ? 0 : teste::Contar(r[0], "Concessão de ") + teste::Contar(r[0], "OLT com outro coletor: ");
    };
    ASSERT_TRUE(Esperar([&] { return decididas() == 6; })) << Log();
    EXPECT_EQ(coletor->Parar(), 0);
    const std::string primeira = Rodadas(0).at(0);
    EXPECT_NE(primeira.find("2 coletor(es), parte deste: 3"), std::string::npos) << primeira;
    EXPECT_EQ(teste::Contar(primeira, "Concessão de "), 3u) << primeira;
}

// A collector's presence that another collector is removing (it looked expired) while this one
// renews it: the renewal waits for that removal, is refused as a concurrent update, and writes the
// presence again instead of logging an error.
TEST_F(Coletor, APresenceRemovedWhileItIsRenewedIsWrittenAgain) {
    Olt(1, "olt", "127.0.0.1");
    Parametros("[coletor]\nporta_snmp=1\nconcessao_s=4\n");
    Iniciar();
    auto presente = [&] { return Consulta("select count(*) as N from coletores_ativos").Inteiro(0, "N") == 1; };
    ASSERT_TRUE(Esperar(presente)) << Log();
    const size_t desde = Log().size();
    {
        auto s = banco->Obter();
        Executar(*s, "delete from coletores_ativos");
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // renewals (every second) wait on the row
        s.Commit();
    }
    ASSERT_TRUE(Esperar(presente)) << Log();
    ASSERT_TRUE(Esperar([&] { return Rodadas(desde).size() >= 1; })) << Log();
    EXPECT_EQ(coletor->Parar(), 0);
    EXPECT_EQ(Log().find("Erro", desde), std::string::npos) << Log().substr(desde);
}

// A database without the leases' tables (not yet upgraded) fails the start: two collectors on it
// could not divide the OLTs.
TEST_F(Coletor, ADatabaseWithoutTheLeaseTablesFailsTheStart) {
    Sql("drop table coletores_ativos");
    Parametros("[coletor]\nporta_snmp=1\n");
    Iniciar(false);
    EXPECT_EQ(coletor->Esperar(), 1);
    EXPECT_NE(Log().find("Erro ao ler as concessões das OLTs ("), std::string::npos) << Log();
}

// MariaDB restarted while the collector runs with two OLTs at once: every connection it holds
// breaks, and a later run collects both OLTs again, each on its own connection, with no error;
// the leases' connection renews both leases again.
TEST_F(Coletor, AfterMariaDbRestartsEveryConnectionCollectsAgain) {
    ASSERT_NO_FATAL_FAILURE(UsarMariaDb());
    const unsigned short porta = teste::PortaUdpLivre();
    teste::AgenteSnmp um(teste::VariaveisOlt(teste::OnusRegulares(5)), "127.0.0.1", porta);
    teste::AgenteSnmp dois(teste::VariaveisOlt(teste::OnusRegulares(7)), "127.0.0.2", porta);
    Olt(1, "um", "127.0.0.1");
    Olt(2, "dois", "127.0.0.2");
    Parametros(SecaoBanco() + "[coletor]\nporta_snmp=" + std::to_string(porta) + "\nolts_em_paralelo=2\n");
    // a run that wrote both OLTs without an error (each was walked on its own connection)
    auto completa = [](const std::string& r) {
        return Contar(r, "Fim da coleta de ") == 2 && Contar(r, "Resultado da Coleta: ") == 2 && r.find("Erro") == std::string::npos;
    };
    auto algumaCompleta = [&](size_t desde, size_t limite) {
        return Esperar([&] {
            auto r = Rodadas(desde);
            return r.size() > limite || std::any_of(r.begin(), r.end(), completa);
        });
    };
    Iniciar();
    ASSERT_TRUE(algumaCompleta(0, 3)) << Log();
    auto r = Rodadas(0);
    ASSERT_TRUE(std::any_of(r.begin(), r.end(), completa)) << Log();

    ASSERT_TRUE(mariadb->Reiniciar());
    mysql->reconnect();
    const size_t desde = Log().size();
    ASSERT_TRUE(algumaCompleta(desde, 4)) << Log();
    r = Rodadas(desde);
    EXPECT_TRUE(std::any_of(r.begin(), r.end(), completa)) << Log();
    EXPECT_EQ(Ler("127.0.0.1"), LinhasRegulares(5));
    EXPECT_EQ(Ler("127.0.0.2"), LinhasRegulares(7));

    const std::string dono = "%:" + std::to_string(coletor->Pid()) + ":%";
    EXPECT_EQ(Consulta("select count(*) as N from coletor_concessoes where DONO like :d and EXPIRA > now()", {dono}).Inteiro(0, "N"), 2);
    EXPECT_EQ(coletor->Parar(), 0);
}

}  // namespace
}  // namespace orvalis

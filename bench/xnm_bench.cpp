// ListarONUs2 on a UNM2000 server of 100,000 ONUs, 20,000 current alarms, 100,000 collected SNMP
// rows and the dictionaries, against MariaDB running the equivalent join itself over the same
// data in the same run. Prints both times per call and the ratio.
#include "carga_servidor.hpp"
#include "support/mariadb.hpp"
#include "support/servidor_vivo.hpp"

#include <soci/soci.h>

#include <algorithm>
#include <cstdio>

using namespace orvalis;

namespace {

// Only kSnmp, kCodigos, kPlacas and kRodadas drive loops or sizes; kOnus and kAlarmes are just
// printed. The SQL in DadosUnm spells its own counts (seq_1_to_100000 and so on), so a change here
// must be made there too, or the two sides no longer hold the same data.
constexpr int kOnus = 100000, kAlarmes = 20000, kSnmp = 100000, kCodigos = 200, kPlacas = 20, kRodadas = 5;

using bancada::Bancada;
using bancada::Relogio;

// Must give the same text as CONCAT('FHTT', LPAD(seq, 8, '0')) in DadosUnm, since the joins match
// ONUs to SNMP rows by serial: 42 gives FHTT00000042, 12 characters plus the terminator in the
// 16-byte buffer.
std::string Serial(int i) {
    char b[16];
    std::snprintf(b, sizeof b, "FHTT%08d", i);
    return b;
}

// Fills the UNM side and the reference tables from MariaDB's seq_1_to_N sequence tables. Some rows
// have no match on purpose of the LEFT JOINs: alarm codes run from 2000 to 2219 but only 2000 to
// 2199 have a name, and models run from 500 to 524 but only 500 to 519 are listed. Alarm n belongs
// to ONU n * 5, so every fifth ONU has exactly one.
void DadosUnm(soci::session& s) {
    // The statements run in list order, each table before its insert. The tables are created
    // without IF NOT EXISTS, so this runs once on a fresh server. The signal casts seq % 10 to
    // SIGNED because seq is unsigned and a negative result would otherwise be out of range.
    for (const char* sql : {
             "CREATE DATABASE IF NOT EXISTS alarmdb",
             "CREATE DATABASE IF NOT EXISTS referencia",
             "CREATE TABLE integratecfgdb.t_nedevice (cobjectid INT PRIMARY KEY, cobjectname VARCHAR(64), cipaddress VARCHAR(46), "
             "cobjecttype INT)",
             "INSERT INTO integratecfgdb.t_nedevice SELECT seq, CONCAT('OLT-', seq), CONCAT('10.0.', seq, '.1'), 119 FROM seq_1_to_50",
             "CREATE TABLE integratecfgdb.t_ontdevice (cobjectid INT PRIMARY KEY, cneid INT, cslotno INT, cponno INT, cauthno INT, "
             "contmac VARCHAR(32), cobjectname VARCHAR(64), cobjecttype INT)",
             "INSERT INTO integratecfgdb.t_ontdevice SELECT seq, 1 + seq % 50, 1 + seq % 16, 1 + (seq DIV 16) % 16, seq % 128, "
             "CONCAT('FHTT', LPAD(seq, 8, '0')), CONCAT('Cliente ', seq), 500 + seq % 25 FROM seq_1_to_100000",
             "CREATE TABLE alarmdb.t_alarmlogcur (clogid INT PRIMARY KEY, cneid INT, cobjectid INT, contmac VARCHAR(32), "
             "calarmcode INT, calarmlevel INT, coccurutctime DATETIME)",
             "INSERT INTO alarmdb.t_alarmlogcur SELECT seq, 1 + (seq * 5) % 50, seq * 5, CONCAT('FHTT', LPAD(seq * 5, 8, '0')), "
             "2000 + seq % 220, seq % 4, NOW() FROM seq_1_to_20000",
             // the reference side: the system database's tables, in MariaDB
             "CREATE TABLE referencia.snmp (ip_olt VARCHAR(60), oid VARCHAR(60), serial VARCHAR(60), sv VARCHAR(60), "
             "hvfull VARCHAR(60), hv VARCHAR(3), online INT, sinal DOUBLE, KEY (serial))",
             "INSERT INTO referencia.snmp SELECT '127.0.0.41', seq, CONCAT('FHTT', LPAD(seq, 8, '0')), 'RP2700', 'WKE2.094.331A01', 'A', "
             "seq % 2, -20 - CAST(seq % 10 AS SIGNED) FROM seq_1_to_100000",
             "CREATE TABLE referencia.tiposalarmes (alarmecodigo INT, alarmenome VARCHAR(200), KEY (alarmecodigo))",
             "INSERT INTO referencia.tiposalarmes SELECT 1999 + seq, CONCAT('Alarme ', seq) FROM seq_1_to_200",
             "CREATE TABLE referencia.tiposplacas (codigo INT, nome VARCHAR(60), KEY (codigo))",
             "INSERT INTO referencia.tiposplacas SELECT 499 + seq, CONCAT('HG', seq) FROM seq_1_to_20"})
        s << sql;
}

// Each join finds at most one row per ONU in this data, so the result has 100,000 rows. The alarm
// subquery groups by serial to keep one alarm per ONU. The code shown comes from the names table,
// so ONU 1000, whose alarm is 2200, gets null in both alarm columns. The login is cut at 20
// characters: ONU 127 gives 16/8/127/FHTT0000012.
const char* kJuntaReferencia =
    "SELECT CAST('UNM' AS CHAR(3)) AS tipo_servidor, CAST(ONU.cneid AS SIGNED) AS oltid, CAST(ONU.cobjectid AS SIGNED) AS onuid, "
    "CAST(OLT.cobjectname AS CHAR(100)) AS olt, CAST(ONU.cslotno AS SIGNED) AS slot, CAST(ONU.cponno AS SIGNED) AS pon, "
    "CAST(ONU.cauthno AS SIGNED) AS numero, CAST(ONU.contmac AS CHAR) AS mac, CAST(ONU.cobjectname AS CHAR(100)) AS nome, "
    "CAST(ONU.cobjecttype AS SIGNED) AS idmodelo, "
    "CAST(CONCAT(ONU.cslotno, '/', ONU.cponno, '/', ONU.cauthno, '/', ONU.contmac) AS CHAR(20)) AS login, "
    "tp.nome AS modelo, s.sv, s.hv, s.hvfull, s.online, s.sinal, t.alarmecodigo, t.alarmenome "
    "FROM integratecfgdb.t_ontdevice AS ONU "
    "LEFT JOIN integratecfgdb.t_nedevice AS OLT ON (OLT.cobjectid = ONU.cneid) "
    "LEFT JOIN referencia.snmp s ON (s.serial = ONU.contmac) "
    "LEFT JOIN (SELECT MIN(cobjectid) AS onuid, MIN(calarmcode) AS alarmecodigo FROM alarmdb.t_alarmlogcur GROUP BY contmac) A "
    "ON (A.onuid = ONU.cobjectid) "
    "LEFT JOIN referencia.tiposalarmes t ON (t.alarmecodigo = A.alarmecodigo) "
    "LEFT JOIN referencia.tiposplacas tp ON (tp.codigo = ONU.cobjecttype)";

// Loads into the system database the SNMP rows, alarm codes and board types that DadosUnm put in
// referencia, so that both joins work on equal keys.
void DadosSistema(PoolBanco& banco) {
    auto s = banco.Obter();
    std::vector<std::string> ip(kSnmp, "127.0.0.41"), oid(kSnmp), serial(kSnmp), sv(kSnmp, "RP2700"),
        hvfull(kSnmp, "WKE2.094.331A01"), hv(kSnmp, "A");
    std::vector<int> online(kSnmp);
    std::vector<double> sinal(kSnmp);
    // The index starts at 0 and seq at 1, hence i + 1 throughout: i = 0 gives oid 1, serial
    // FHTT00000001, online 1 and signal -21, as the row for seq 1 does.
    for (int i = 0; i < kSnmp; ++i) {
        oid[i] = std::to_string(i + 1);
        serial[i] = Serial(i + 1);
        online[i] = (i + 1) % 2;
        sinal[i] = -20 - ((i + 1) % 10);
    }
    *s << "insert into onus_snmp_coleta (ip_olt, oid, serial, sv, hvfull, hv, online, sinal) "
          "values (:a, :b, :c, :d, :e, :f, :g, :h)",
        soci::use(ip), soci::use(oid), soci::use(serial), soci::use(sv), soci::use(hvfull), soci::use(hv), soci::use(online),
        soci::use(sinal);
    // Codes 2000 to 2199, the same range as 1999 + seq for seq 1 to 200.
    for (int c = 0; c < kCodigos; ++c)
        Executar(*s, "insert into alarmes (codigo_alarme, tipo_servidor, tipo_original, tipo_traduzido, usar_tipo_original) "
                     "values (:c, 'UNM', :o, :t, 0)",
                 {2000 + c, "ALARM_" + std::to_string(c), "Alarme " + std::to_string(c)});
    for (int p = 0; p < kPlacas; ++p)
        Executar(*s, "insert into tipos_placas (codigo, nome, tipo_servidor) values (:c, :n, 'UNM')", {500 + p, "HG" + std::to_string(p)});
    s.Commit();
}

double Segundos(Relogio::time_point t0) { return std::chrono::duration<double>(Relogio::now() - t0).count(); }

}  // namespace

int main() {
    teste::ServidorMariaDB mariadb;
    if (!mariadb.Pronto()) {
        std::fprintf(stderr, "MariaDB did not start\n");
        return 1;
    }
    // This session stays open after the load: the reference join runs on it in each round.
    auto unm = AbrirSessao("mysql", mariadb.Conexao("integratecfgdb"));
    DadosUnm(*unm);

    Bancada b;
    b.Preparar();
    // ID 2 is the server number that the request body below passes as its second input; the two
    // must agree.
    b.Sql("insert into servidores_anm2k (ID, NOME, TIPO_SERVIDOR, UNM_HOST, UNM_PORTA, UNM_LOGIN, UNM_SENHA) "
          "values (2, 'UNM', 'UNM', '127.0.0.1', :p, 'orvalis', :s)",
          {int(mariadb.Porta()), CifrarSenha("teste123")});
    DadosSistema(*b.banco);

    const std::string corpo = "[\"" + b.admin + "\",2,\"\",0,0]";
    std::vector<double> metodo, referencia;
    size_t linhasMetodo = 0, linhasReferencia = 0;
    for (int i = 0; i < kRodadas + 1; ++i) {  // the first round warms caches and is not counted
        // A new client for each round, built before the clock starts so that its construction is
        // not timed.
        teste::ConexaoHttp c(b.porta);
        auto t0 = Relogio::now();
        auto r = c.Pedir("POST", "/datasnap/rest/TMetodosFH/ListarONUs2", corpo);
        // Taken before the status check and the JSON parse, so the time covers the request and its
        // whole answer but not this program's own reading of it.
        double t = Segundos(t0);
        if (r.status != 200) {
            std::fprintf(stderr, "ListarONUs2 answered %d after %.3f s: %.300s\n", r.status, t, r.corpo.c_str());
            return 1;
        }
        auto v = boost::json::parse(r.corpo);
        // The rows are counted so that the report shows whether both sides returned the same
        // amount of work; at() throws if the answer has another shape.
        linhasMetodo = v.at("result").at(1).at("datasets").at(0).at("rows").as_array().size();
        auto t1 = Relogio::now();
        // The time includes fetching the rows into a Tabela, not just running the join.
        Tabela ref = Consultar(*unm, kJuntaReferencia);
        double tr = Segundos(t1);
        linhasReferencia = ref.Linhas();
        if (i > 0) metodo.push_back(t), referencia.push_back(tr);
    }
    b.Encerrar();
    std::sort(metodo.begin(), metodo.end());
    std::sort(referencia.begin(), referencia.end());
    // With five counted rounds the sorted middle is index 2. An even kRodadas would take the upper
    // of the two middle values.
    const double m = metodo[metodo.size() / 2], r = referencia[referencia.size() / 2];
    std::printf("ListarONUs2 on UNM2000: %d ONUs, %d current alarms, %d SNMP rows, %d alarm types, %d board types\n", kOnus, kAlarmes,
                kSnmp, kCodigos, kPlacas);
    std::printf("  ListarONUs2 over HTTP (median of %d)   %7.3f s  (%zu rows)   goal < 1.5 s\n", kRodadas, m, linhasMetodo);
    std::printf("  MariaDB's own join, same data       %7.3f s  (%zu rows)\n", r, linhasReferencia);
    // The goals are printed for the reader only; the exit code does not depend on them.
    std::printf("  ratio %.2f   goal <= 2\n", m / r);
    return 0;
}

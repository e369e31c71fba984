// The collector's reading of walk outputs, its rows, its settings and the walk command line.
#include "coletor/configuracao.hpp"
#include "coletor/saida_walk.hpp"
#include "coletor/walk.hpp"
#include "common/cifra.hpp"
#include "common/texto.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace orvalis {
namespace {

// Ends in the dot before the index, so a test can append an index and write its own line ending.
// That is how CR LF and CR alone are fed in, since linha() ends its lines with LF.
const std::string kOidSerial = "OID=.1.3.6.1.4.1.5875.800.3.127.0.0.10.";

std::string linha(const char* coluna, const char* indice, const char* tipo, const char* valor) {
    return std::string("OID=.1.3.6.1.4.1.5875.800.3.") + coluna + "." + indice + ", Type=" + tipo + ", Value=" + valor + "\n";
}

// Field order is oid, serial, sv, hvFull, hv, online, sinal. std::to_string writes a double with
// six decimals, so a level of -21.5 must be expected as "-21.500000".
std::string Texto(const OnuColetada& o) {
    return o.oid + "|" + o.serial + "|" + o.sv + "|" + o.hvFull + "|" + o.hv + "|" + std::to_string(o.online) + "|" +
           std::to_string(o.sinal);
}

// Works on its own copy. Expected and actual rows both pass through it, so those comparisons
// ignore the order in which rows are handed out.
std::vector<std::string> Ordenadas(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Everything a MontagemOnus hands out, ready rows first, as sorted texts.
std::vector<std::string> Todas(MontagemOnus& m) {
    std::vector<std::string> t;
    // An empty batch ends the loop. Callers have already ended the five columns by then, so what
    // is left afterwards is the incomplete rows that Restantes() returns.
    for (std::vector<OnuColetada> lote; !(lote = m.Aguardar(3)).empty();)
        for (const auto& o : lote) t.push_back(Texto(o));
    for (const auto& o : m.Restantes()) t.push_back(Texto(o));
    return Ordenadas(t);
}

// The rows of five whole outputs, each given at once.
std::vector<std::string> Linhas(const std::array<std::string, kColunas>& saidas) {
    MontagemOnus m(CodePage("WINDOWS-1252"));
    // Each column is received and ended before the next one starts, so the serial column is
    // already closed when the other values arrive. The test with pieces covers the interleaved
    // order.
    for (size_t c = 0; c < kColunas; ++c) {
        m.Receber(c, saidas[c]);
        m.Terminar(c);
    }
    return Todas(m);
}

TEST(MontagemOnus, IndexesValuesAndOtherLines) {
    // The first line of an index wins even when its value is empty: index 1 keeps "" and
    // "repeated" is dropped. A value runs to the end of its line, so index 11 keeps "a=b, Value=c"
    // whole.
    const std::string saida =
        "Trawlix v1.01\r\nnotice\r\n\r\n" +
        kOidSerial + "16777472, Type=OctetString, Value=FHTT00000001\r\n" +  // CR LF
        kOidSerial + "1, Type=OctetString, Value=\n" +                        // empty value
        kOidSerial + "11, Type=OctetString, Value=a=b, Value=c\r" +           // CR alone; "=" inside
        kOidSerial + "1, Type=OctetString, Value=repeated\n" +                // a later line of an index loses
        "OID=.1.3.6.1.4.1.5875.800.3.127.0.0.10, Type=Integer\n" +          // malformed: no value
        "Total: 3\n";
    // a part of an index is not the index
    const std::string sv = linha("127.0.0.12", "6777472", "OctetString", "parte") + linha("127.0.0.12", "16777472", "OctetString", "RP");
    // Only the serial and sv columns get data. The other three end empty, so no index ever has
    // five values and every row has to come from Restantes().
    MontagemOnus m(CodePage("WINDOWS-1252"));
    m.Receber(kSerial, saida);
    m.Receber(kSv, sv);
    for (size_t c = 0; c < kColunas; ++c) m.Terminar(c);
    EXPECT_TRUE(m.Aguardar(1).empty());
    std::vector<std::string> restantes;  // in the serial column's order
    for (const auto& o : m.Restantes()) restantes.push_back(Texto(o));
    EXPECT_EQ(restantes, (std::vector<std::string>{"16777472|FHTT00000001|RP|||0|0.000000", "1|||||0|0.000000",
                                                   "11|a=b, Value=c||||0|0.000000"}));
    // Indexes 16777472, 1 and 11. The repeated 1 counts once, and the malformed line adds none.
    EXPECT_EQ(m.IndicesSerial(), 3u);
    EXPECT_FALSE(m.Falhou(kSerial));

    // A failure line marks its column as failed even after a good row. A column that ends with no
    // output at all simply gives zero indexes and no rows.
    MontagemOnus falha(CodePage("WINDOWS-1252"));
    falha.Receber(kSerial, kOidSerial + "1, Type=Integer, Value=1\n%Failed to get value of SNMP variable. Timeout.\n");
    for (size_t c = 0; c < kColunas; ++c) falha.Terminar(c);
    EXPECT_TRUE(falha.Falhou(kSerial));
    MontagemOnus vazia(CodePage("WINDOWS-1252"));
    for (size_t c = 0; c < kColunas; ++c) vazia.Terminar(c);
    EXPECT_EQ(vazia.IndicesSerial(), 0u);
    EXPECT_TRUE(vazia.Restantes().empty());
}

TEST(MontagemOnus, RowsFromTheFiveColumns) {
    const std::string h60(60, 'h');
    // The columns come in the order serial, state, sv, hvFull, signal. hv is the last three
    // characters of hvFull, so "WKE2.134.331A" gives "31A" and the shorter "A1" stays whole. Only
    // the exact state "1" is online. Signals are in hundredths, -2150 giving -21.5, and "N/A" or
    // "-2150x" give 0.
    const std::array<std::string, kColunas> saidas{
        linha("127.0.0.10", "7", "OctetString", "FHTT7") + linha("127.0.0.10", "77", "OctetString", "FHTT77") +
            linha("127.0.0.10", "777", "OctetString", "FHTT777"),
        linha("127.0.0.11", "7", "Integer", "1") + linha("127.0.0.11", "77", "Integer", "2") + linha("127.0.0.11", "777", "OctetString", "1 "),
        linha("127.0.0.12", "77", "OctetString", "RP2520"),
        linha("127.0.0.13", "7", "OctetString", "WKE2.134.331A") + linha("127.0.0.13", "77", "OctetString", "A1") +
            linha("127.0.0.13", "777", "OctetString", std::string(70, 'h').c_str()),
        linha("9.3.3.1.6", "7", "Integer", "-2150") + linha("9.3.3.1.6", "77", "OctetString", "N/A") +
            linha("9.3.3.1.6", "777", "Integer", "-2150x")};
    // "1 " is not "1"; a long text is cut to 60 characters
    EXPECT_EQ(Linhas(saidas), Ordenadas({"7|FHTT7||WKE2.134.331A|31A|1|-21.500000", "77|FHTT77|RP2520|A1|A1|0|0.000000",
                                         "777|FHTT777||" + h60 + "|hhh|0|0.000000"}));
}

TEST(MontagemOnus, PiecesOfAnySizeGiveTheRowsOfTheWholeOutputs) {
    // Windows-1252 text (0xE3 is "ã"), CR LF and CR alone, a repeated index, an index missing
    // from some columns, one only in the serial column, one never in it, noise lines.
    const std::array<std::string, kColunas> saidas{
        "Trawlix v1.01\r\n\r\n" + linha("127.0.0.10", "1", "OctetString", "FHTT1") + linha("127.0.0.10", "11", "OctetString", "FHTT11") +
            linha("127.0.0.10", "111", "OctetString", "FHTT111") + linha("127.0.0.10", "1", "OctetString", "repetida") + "Total: 4\r\n",
        linha("127.0.0.11", "1", "Integer", "1") + linha("127.0.0.11", "11", "Integer", "2") + linha("127.0.0.11", "9", "Integer", "1"),
        linha("127.0.0.12", "11", "OctetString", "vers\xE3o") + linha("127.0.0.12", "1", "OctetString", "RP1"),
        "\r" + linha("127.0.0.13", "1", "OctetString", "WKE2.134.331A") + "\r" + linha("127.0.0.13", "11", "OctetString", "A1"),
        linha("9.3.3.1.6", "1", "Integer", "-2150") + linha("9.3.3.1.6", "11", "Integer", "-1800").substr(0, 44)};  // unterminated last line
    // Index 9 appears only in the state column and makes no row, because rows follow the serial
    // column. The last signal line is cut inside ", Type=", so it carries no value and index 11
    // keeps the level 0. The byte 0xE3 comes out as "ã".
    const std::vector<std::string> esperadas = Ordenadas(
        {"1|FHTT1|RP1|WKE2.134.331A|31A|1|-21.500000", "11|FHTT11|versão|A1|A1|0|0.000000", "111|FHTT111||||0|0.000000"});
    EXPECT_EQ(Linhas(saidas), esperadas);

    // With size 1 each CR LF pair and each OID is split over several calls, so the result must not
    // depend on where a piece ends.
    for (size_t tamanho : {size_t(1), size_t(2), size_t(7), size_t(64)}) {
        SCOPED_TRACE(tamanho);
        MontagemOnus m(CodePage("WINDOWS-1252"));
        // The bound is the length of the first two outputs together, which exceeds the longest
        // column. Columns that have run out are skipped, and substr shortens the last piece.
        for (size_t pos = 0; pos < saidas[0].size() + saidas[1].size(); pos += tamanho)  // the columns' pieces interleaved
            for (size_t c = 0; c < kColunas; ++c)
                if (pos < saidas[c].size()) m.Receber(c, std::string_view(saidas[c]).substr(pos, tamanho));
        for (size_t c = 0; c < kColunas; ++c) m.Terminar(c);
        EXPECT_EQ(Todas(m), esperadas);
        EXPECT_EQ(m.Erro(), "");
        EXPECT_EQ(m.IndicesSerial(), 3u);
        for (size_t c = 0; c < kColunas; ++c) EXPECT_FALSE(m.Falhou(c)) << c;
    }
}

TEST(MontagemOnus, ARowIsHandedOutOnceItsFiveValuesHaveArrived) {
    MontagemOnus m(CodePage("WINDOWS-1252"));
    const char* colunas[kColunas] = {"127.0.0.10", "127.0.0.11", "127.0.0.12", "127.0.0.13", "9.3.3.1.6"};
    // Index 5 gets a value in all five columns and becomes ready. Index 6 then gets only a serial.
    for (size_t c = 0; c < kColunas; ++c) m.Receber(c, linha(colunas[c], "5", "Integer", "1"));
    m.Receber(ColunaOnu::kSerial, linha(colunas[ColunaOnu::kSerial], "6", "OctetString", "FHTT6"));
    m.Receber(ColunaOnu::kSinal, "%Failed to get value of SNMP variable. Timeout.\r\n");
    const auto prontas = m.Aguardar(1);  // returns while every walk still runs
    // ASSERT rather than EXPECT, because the next line reads element 0.
    ASSERT_EQ(prontas.size(), 1u);
    EXPECT_EQ(prontas[0].oid, "5");
    for (size_t c = 0; c < kColunas; ++c) m.Terminar(c);
    // Index 5 was already handed out and must not come again, here or from Restantes().
    EXPECT_TRUE(m.Aguardar(1).empty());
    const auto restantes = m.Restantes();  // index 6 lacks four values: made at the end
    ASSERT_EQ(restantes.size(), 1u);
    EXPECT_EQ(Texto(restantes[0]), "6|FHTT6||||0|0.000000");
    // The failure stays with the signal column. It neither marks the others nor discards the rows
    // already collected.
    for (size_t c = 0; c < kColunas; ++c) EXPECT_EQ(m.Falhou(c), c == ColunaOnu::kSinal) << c;

    // An unknown code page does not throw from Receber(). The problem is kept and read from Erro()
    // once the columns have ended, with the code page's name in the text.
    MontagemOnus ruim(CodePage("NO-SUCH-CODE-PAGE"));
    EXPECT_NO_THROW(ruim.Receber(ColunaOnu::kSerial, linha(colunas[ColunaOnu::kSerial], "5", "Integer", "1")));
    for (size_t c = 0; c < kColunas; ++c) ruim.Terminar(c);
    EXPECT_NE(ruim.Erro().find("NO-SUCH-CODE-PAGE"), std::string::npos) << ruim.Erro();
}

TEST(LinhaOnu, SignalAndCharacterCuts) {
    // The number is divided by 100 even when it already has a decimal point, so "-21.5" gives
    // -0.215. The whole text must be a finite number: "12abc" gives 0, not 0.12.
    const std::pair<const char*, double> sinais[] = {{"-2150", -21.5}, {"0", 0}, {"350", 3.5}, {"-21.5", -0.215},
                                                      {"", 0}, {"abc", 0}, {"-", 0}, {"12abc", 0}, {"inf", 0}};
    for (auto [texto, valor] : sinais) EXPECT_DOUBLE_EQ(SinalDbm(texto), valor) << texto;
    EXPECT_EQ(UltimosCaracteres("ab", 3), "ab");
    EXPECT_EQ(UltimosCaracteres("", 3), "");
    EXPECT_EQ(UltimosCaracteres("versão", 3), "são");  // characters, not bytes
    // Each "ã" takes two bytes in UTF-8, so a cut at two bytes would leave one character instead
    // of two.
    EXPECT_EQ(PrimeirosCaracteres("ããã", 2), "ãã");
}

TEST(ColetorWalk, CommandLine) {
    // Port 161 adds no argument, while 1161 adds "-p:1161" right after the host. The community
    // "pub lic" stays one unquoted argument, space included.
    EXPECT_EQ(ArgumentosWalk("127.0.0.1", 161, "pub lic", "1.3.6.10", "1.3.6.11"),
              (std::vector<std::string>{"-r:127.0.0.1", "-v:2", "-c:pub lic", "-os:1.3.6.10", "-op:1.3.6.11"}));
    EXPECT_EQ(ArgumentosWalk("127.0.0.1", 1161, "c", "1", "2"),
              (std::vector<std::string>{"-r:127.0.0.1", "-p:1161", "-v:2", "-c:c", "-os:1", "-op:2"}));
}

TEST(ColetorConfiguracao, DatabaseAndWalkSettings) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const auto pasta = std::filesystem::temp_directory_path() / ("orvalis-coletor-ini-" + std::to_string(::getpid()));
    std::filesystem::create_directories(pasta / "bin");
    // The root is the parent of the program's bin folder, which is why the default database is
    // expected at db/dados.fdb beside bin.
    const Instalacao inst(pasta / "bin" / "coletor");
    // The space and the quote check that the decrypted password is quoted and escaped in the
    // connection string.
    const std::string senha = Cifra(std::string(kChaveCifraPadrao)).CifrarSenha("s3 cr'et");
    struct Caso {
        std::string ini, backend, conexaoContem, bancoDados;
        unsigned short porta;
        long long limite;
        int paralelo;
    };
    const std::string padrao = (pasta / "db" / "dados.fdb").string();
    // An empty database key, or the unknown type "oracle", falls back to the default Firebird
    // file, and in the latter case the given path is ignored. Section and key names match in any
    // case. olts_em_paralelo is 4 when absent, but 0 is raised to 1. The MySQL port appears in the
    // connection only when set.
    const Caso casos[] = {
        {"", "firebird", "service=" + padrao, padrao, 161, 300, 4},
        {"[BancoDados]\ntipo=Firebird\ndatabase=/srv/outro.fdb\n", "firebird", "service=/srv/outro.fdb", "/srv/outro.fdb", 161, 300, 4},
        {"[BancoDados]\ntipo=firebird\ndatabase=\n", "firebird", "service=" + padrao, padrao, 161, 300, 4},
        {"[BancoDados]\ntipo=oracle\ndatabase=/srv/outro.fdb\n", "firebird", "service=" + padrao, padrao, 161, 300, 4},
        {"[BancoDados]\ntipo=MySQL\nhost=db.local\nPorta=3307\nlogin=col\nsenha=" + senha + "\ndatabase=coleta\n"
         "[coletor]\nporta_snmp=1161\nlimite_walk_s=20\nolts_em_paralelo=1\n",
         "mysql", "host=db.local user=col password='s3 cr\\'et' dbname=coleta charset=utf8mb4 port=3307", "coleta", 1161, 20, 1},
        {"[bancodados]\nTIPO=mysql\nhost=h\nlogin=u\ndatabase=d\n[coletor]\nolts_em_paralelo=0\n", "mysql",
         "host=h user=u password='' dbname=d charset=utf8mb4", "d", 161, 300, 1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.ini);
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // Carregar() reads it. Truncating removes the previous case's settings.
        std::ofstream(pasta / "p.ini", std::ios::trunc) << c.ini;
        Parametros p(pasta / "p.ini");
        p.Carregar();
        ConfiguracaoColetor cfg = LerConfiguracaoColetor(inst, p);
        EXPECT_EQ(cfg.backend, c.backend);
        EXPECT_NE(cfg.conexao.find(c.conexaoContem), std::string::npos) << cfg.conexao;
        EXPECT_EQ(cfg.bancoDados, c.bancoDados);
        EXPECT_EQ(cfg.portaSnmp, c.porta);
        EXPECT_EQ(cfg.limiteWalk.count(), c.limite);
        EXPECT_EQ(cfg.oltsEmParalelo, c.paralelo);
    }
    // Loading accepts both files and the error comes from LerConfiguracaoColetor(). 70000 does not
    // fit a 16-bit port and would wrap to 4464 if it were merely converted.
    for (const char* ruim : {"[BancoDados]\ntipo=mysql\nPorta=abc\n", "[coletor]\nporta_snmp=70000\n"}) {
        std::ofstream(pasta / "p.ini", std::ios::trunc) << ruim;
        Parametros p(pasta / "p.ini");
        p.Carregar();
        EXPECT_THROW(LerConfiguracaoColetor(inst, p), std::runtime_error) << ruim;
    }
    std::filesystem::remove_all(pasta);
}

}  // namespace
}  // namespace orvalis

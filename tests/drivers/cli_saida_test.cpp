// The readers of OLT output line by line, without sockets: numbers and dates in the OLT's format,
// positions in characters, and each answer's table, edges and cut-short blocks.
#include "drivers/cli/leitura.hpp"
#include "drivers/cli/saida_olt.hpp"
#include "drivers/cli/saida_onu.hpp"
#include "drivers/cli/saida_onu_acesso.hpp"
#include "drivers/cli/saida_onu_lan.hpp"
#include "drivers/cli/saida_onu_usuarios.hpp"
#include "drivers/cli/saida_onu_wifi.hpp"
#include "drivers/cli/saida_vlan.hpp"

#include <gtest/gtest.h>

#include <clocale>

namespace orvalis::cli {
namespace {

using V = std::vector<std::string>;

// A table of the shape, filled by a reader.
Tabela Nova(const FormaTabela& forma) {
    Tabela t;
    // The readers add rows to a table whose columns already exist, so this has to come first. The
    // tests take a new table for each reading to keep earlier rows out of the count.
    Preparar(t, forma);
    return t;
}
// Takes the table as an argument because these tests have no fixture; cells are compared as text,
// in row order.
V Coluna(const Tabela& t, const std::string& nome) {
    V r;
    for (size_t i = 0; i < t.Linhas(); ++i) r.push_back(t.Texto(i, nome));
    return r;
}

TEST(CliLeitura, NumbersDatesAndPositions) {
    // a host whose locale writes decimals with a comma still reads the OLT's point
    const char* antes = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because the next setlocale call may overwrite the text that the returned
    // pointer refers to.
    std::string anterior = antes ? antes : "C";
    std::setlocale(LC_NUMERIC, "pt_BR.UTF-8");
    // Leading blanks and a sign are accepted; a trailing blank, a letter or a number too large for
    // int gives 0. Callers therefore cannot tell an unreadable number from a real zero.
    for (auto [texto, valor] : std::vector<std::pair<const char*, int>>{
             {"12", 12}, {"  7", 7}, {"-3", -3}, {"+4", 4}, {"12 ", 0}, {"1a", 0}, {"", 0}, {"99999999999", 0}, {"--", 0}})
        EXPECT_EQ(InteiroOLT(texto), valor) << texto;
    // Only plain decimals with a point are read: "2,5" and "1e3" give 0 instead of a partial 2 or
    // 1.
    for (auto [texto, valor] : std::vector<std::pair<const char*, double>>{
             {"-19.34", -19.34}, {" 2.5", 2.5}, {"3", 3}, {"2,5", 0}, {".", 0}, {"1.2.3", 0}, {"", 0}, {"1e3", 0}})
        EXPECT_DOUBLE_EQ(RealOLT(texto), valor) << texto;
    // The locale belongs to the whole process, so it is put back before other tests run.
    std::setlocale(LC_NUMERIC, anterior.c_str());

    // The date that stands for "unreadable", since DataHoraOLT returns a plain value and does not
    // throw on these inputs.
    const DataHora zero = DataHora::De(1, 1, 1);
    EXPECT_EQ(DataHoraOLT("2026-12-10 08:15:30"), DataHora::De(2026, 12, 10, 8, 15, 30));
    // Besides the layout, the values must exist: February 30 and hour 24 are refused, as are a "T"
    // between date and time and a month of one digit.
    for (const char* ruim : {"2026-02-30 00:00:00", "2026-12-10T08:15:30", "2026-12-10 24:00:00", "10/12/2026 08:15:30", "", "2026-1-10 08:15:30"})
        EXPECT_EQ(DataHoraOLT(ruim), zero) << ruim;

    // Positions start at 1, so position 2 is "ã". The three characters take four bytes in UTF-8,
    // and cutting by bytes would lose the blank.
    EXPECT_EQ(CopiarCaracteres("são paulo", 2, 3), "ão ");  // characters, not bytes
    EXPECT_EQ(CopiarCaracteres("abc", 0, 2), "ab");         // a position below 1 counts as 1
    // A length that runs past the end is cut to what is there, and a start past the end gives an
    // empty text.
    EXPECT_EQ(CopiarCaracteres("abc", 3, 10), "c");
    EXPECT_EQ(CopiarCaracteres("abc", 4, 1), "");
    // Cuts by position as above and then trims: the first five characters are "  12 ", which
    // leaves "12".
    EXPECT_EQ(Campo("  12  x", 1, 5), "12");
    // Each character of the second argument separates on its own. Neighbouring separators and one
    // at the end leave empty pieces, so the positions of later pieces do not shift.
    EXPECT_EQ(DividirEm("a_b,,c.", "_,."), (V{"a", "b", "", "c", ""}));
}

TEST(CliSaidaOnu, Distancia) {
    struct Caso {
        V linhas;
        int valor;
    };
    // The echoed command also mentions "rtt" and "onu" but has no "onu rtt value", so it must not
    // count; "RTT = 120" fails for the same reason.
    const Caso casos[] = {
        {{"show rtt_value slot 1 link 2 onu 3", "ONU RTT VALUE = 1432 (m)", "OLT#"}, 1432},
        {{"ONU RTT VALUE = 120", "Onu Rtt Value = 135"}, 135},  // the last line wins, any case
        {{"ONU RTT VALUE = 120", "ONU RTT VALUE"}, 0},           // ... also when it has no "="
        {{"RTT = 120"}, 0},
        {{}, 0},
    };
    for (const Caso& c : casos) EXPECT_EQ(LerDistancia(c.linhas), c.valor) << TextoSaida(c.linhas);
}

TEST(CliSaidaOnu, LastOnOffAndLigada) {
    // The LAST_OFF_TIME header must be present. The same kind of date line without it gives an
    // empty result further down.
    auto r = LerLastOnOff({"LAST_OFF_TIME", "Last On Time = 2026-12-10 08:15:30", "Last Off Time = 2026-12-09 23:59:01"});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->online, DataHora::De(2026, 12, 10, 8, 15, 30));
    EXPECT_EQ(r->offline, DataHora::De(2026, 12, 9, 23, 59, 1));
    // Dates that cannot be read do not make the answer fail: the result is present and holds the
    // fallback date in both fields.
    r = LerLastOnOff({"LAST_OFF_TIME", "Last On Time = never", "Last Off Time = 2026-12-09"});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->online, DataHora::De(1, 1, 1));
    EXPECT_EQ(r->offline, DataHora::De(1, 1, 1));
    EXPECT_FALSE(LerLastOnOff({"Last On Time = 2026-12-10 08:15:30"}));

    EXPECT_TRUE(LerLigada({"ONU 1-2-3 is active."}));
    EXPECT_TRUE(LerLigada({"ONU 1-2-3 IS ACTIVE"}));
    // Neither this line nor the next contains "is active" as it stands, although both contain
    // "active".
    EXPECT_FALSE(LerLigada({"ONU 1-2-3 is not active."}));
    EXPECT_FALSE(LerLigada({"ONU 1-2-3 is inactive"}));
}

// A complete answer with echo, header, seven values and prompt. The tests below change copies of
// it by position, so adding or moving a line here would break them: index 6 must remain BIAS
// CURRENT.
const V kOptica{"show optic_module slot 1 link 2 onu 3", "NAME   VALUE  UNIT", "", "TYPE          : 20   (KM)",
                "TEMPERATURE   : -5.20  ('C)", "VOLTAGE       : 3.28  (V)", "BIAS CURRENT  : 11.58  (mA)", "",
                "SEND POWER    : 2.13   (Dbm)", "RECV POWER    : -19.34   (Dbm)", "OLT RECV POWER: -22.10  (Dbm)", "OLT#"};

TEST(CliSaidaOnu, NivelSinal) {
    Tabela t = Nova(kFormaNivelSinal);
    ASSERT_TRUE(LerNivelSinal(kOptica, t));
    ASSERT_EQ(t.Linhas(), 1u);
    // The temperature loses its minus, -5.20 giving 5.2, while the received powers keep theirs.
    // The units in brackets are left out.
    EXPECT_EQ(t.Dados()[0], (Tabela::Linha{20, 5.2, 3.28, 11.58, 2.13, -19.34, -22.10}));

    // a second block cut short: false, the complete row stays and no half row is added
    V cortada = kOptica;
    // Inserted before the last element so that the prompt stays at the end, as in a real answer.
    cortada.insert(cortada.end() - 1, {"TYPE : 10", "TEMPERATURE : 40.0"});
    t = Nova(kFormaNivelSinal);
    EXPECT_FALSE(LerNivelSinal(cortada, t));
    EXPECT_EQ(t.Linhas(), 1u);
    // a value line without ":"
    V semValor = kOptica;
    semValor[6] = "BIAS CURRENT 11.58";
    t = Nova(kFormaNivelSinal);
    EXPECT_FALSE(LerNivelSinal(semValor, t));
    // The block had already given three values when the faulty line came, yet no partial row is
    // left behind.
    EXPECT_EQ(t.Linhas(), 0u);
    t = Nova(kFormaNivelSinal);
    EXPECT_FALSE(LerNivelSinal({"TYPE : 20", "ONU is offline!"}, t));  // no NAME/UNIT header
}

TEST(CliSaidaOnu, OnuCadastrada) {
    struct Caso {
        V linhas;
        bool reconhecida, cadastrada;
        // Empty means the answer gave no usable place. That differs from 0, which is what "a-b-c"
        // gives: three pieces are present but none is a number.
        std::optional<int> slot, pon, numero;
        std::string modelo;
    };
    const Caso casos[] = {
        {{"show sn_with_onu sn X", " ONU: 1-2-3", "  OnuType  : HG6143D", "OLT#"}, true, true, 1, 2, 3, "HG6143D"},
        {{"The sn is used."}, true, true, {}, {}, {}, ""},
        {{"ONU is not auth!", "OnuType: X"}, true, false, {}, {}, {}, ""},  // stops at "not auth"
        {{"ONU: 1-2", "onutype : HG"}, true, true, {}, {}, {}, "HG"},       // two pieces: no place
        {{"ONU: a-b-c", "ONUTYPE: HG"}, true, true, 0, 0, 0, "HG"},
        {{"% Unknown command."}, false, false, {}, {}, {}, ""},
    };
    // An answer can be understood without the serial being registered, so the two flags are
    // checked separately for each row.
    for (const Caso& c : casos) {
        auto r = LerOnuCadastrada(c.linhas);
        EXPECT_EQ(r.reconhecida, c.reconhecida) << TextoSaida(c.linhas);
        EXPECT_EQ(r.cadastrada, c.cadastrada) << TextoSaida(c.linhas);
        EXPECT_EQ(r.slot, c.slot) << TextoSaida(c.linhas);
        EXPECT_EQ(r.pon, c.pon);
        EXPECT_EQ(r.numero, c.numero);
        EXPECT_EQ(r.modelo, c.modelo);
    }
}

TEST(CliSaidaOlt, Placas) {
    Tabela t = Nova(kFormaPlacas);
    // Rows count only between the header and the temperature line: slot 5 comes too early and slot
    // 3 too late. The blank line and slot 2, which has six words, are skipped without ending the
    // reading.
    ASSERT_TRUE(LerPlacas({"showcard", "5 YES A B C", "CARD  EXIST  CONFIG  DETECT  DETAIL", "  ", "9   YES   HSWA   HSWA   MATCH",
                           "1   NO    NONE   NONE   ---", "2 YES X Y Z W", "Board temperature 42", "3 YES A B C", "OLT#"},
                          t));
    // The reader keeps the order of the answer, 9 before 1; sorting is a separate step that
    // follows it.
    Ordenar(t, kFormaPlacas);
    EXPECT_EQ(Coluna(t, "slot"), (V{"1", "9"}));
    EXPECT_EQ(Coluna(t, "exist"), (V{"False", "True"}));
    EXPECT_EQ(Coluna(t, "config"), (V{"NONE", "HSWA"}));
    t = Nova(kFormaPlacas);
    // Finding one or two of the header's words is not enough to recognise the table.
    EXPECT_FALSE(LerPlacas({"CARD CONFIG"}, t));
}

TEST(CliSaidaOlt, SinalPortaPonAndVersoes) {
    Tabela t = Nova(kFormaSinalPortaPon);
    // Fields are separated by tabs. The 4 and 5 passed at the end are not in the text; they become
    // the slot and PON of each row.
    ASSERT_TRUE(LerSinalPortaPon({"3\t-1.0\tx", "ONU_NO\tRECV_POWER\tUNIT\tITEM=2", "7\t-21.35\t(dBm)", "2\t-19\t(dBm)", "8\t--\t(dBm)",
                                  "bad line", "1\t-20.0\t(dBm)"},  // the last line is the prompt, never read
                                 4, 5, t));
    // The rows are still in the order of the answer, since nothing was sorted. ONU 8 stays with
    // 0.0 because "--" is not a number, while the line without tabs is dropped.
    EXPECT_EQ(t.Dados(), (std::vector<Tabela::Linha>{{4, 5, 7, -21.35}, {4, 5, 2, -19.0}, {4, 5, 8, 0.0}}));

    t = Nova(kFormaVersoesOnu);
    // Blanks around the ONU number are trimmed, so " 12" gives 12, and the row for ONU 5 is
    // skipped because it has too few fields.
    ASSERT_TRUE(LerVersoesOnu({"ONU_ID\tCONFIG_TYPE\tREAL_TYPE\tSOFT_VER\tHARD_VER\tCFG_VER", "--------------------------",
                               " 12\tHG\tHG\tRP26\tRP0A10B\tV1", "3\tA\tB\tS\tWK\tC", "4\tA\tB\tS\tWKE2\tC", "5\tshort", "OLT#"},
                              1, 2, t));
    EXPECT_EQ(Coluna(t, "onu"), (V{"12", "3", "4"}));
    // "WKE2" drops its last character and gives "WKE"; "WK" is too short for that and is kept
    // whole.
    EXPECT_EQ(Coluna(t, "hard_ver"), (V{"A10", "WK", "WKE"}));  // seven characters: 4th to 6th; three or fewer: whole
    EXPECT_EQ(Coluna(t, "hard_ver_full"), (V{"RP0A10B", "WK", "WKE2"}));
    t = Nova(kFormaVersoesOnu);
    EXPECT_FALSE(LerVersoesOnu({"ONU_ID only"}, 1, 2, t));
}

TEST(CliSaidaOlt, OnusTotal) {
    struct Caso {
        V linhas;
        int total, onlines;
    };
    // The keywords match in any case, with a blank or an underscore between the words, and
    // punctuation after the number is ignored. The prompt in the third row contains "online" as
    // part of a directory name and must not be taken for a count.
    const Caso casos[] = {
        {{"ONU authed sum 128, online sum 120."}, 128, 120},
        {{"Authed_Sum 5", "Online Sum 4", "authed sum 6"}, 6, 4},  // a later count overrides; one a line
        {{"authed sum 7", "OLT-LAB\\gponline# "}, 7, 0},
        {{"no totals here"}, 0, 0},
        {{"authed sum"}, 0, 0},  // keyword last: nothing after it
    };
    for (const Caso& c : casos) {
        auto r = LerOnusTotal(c.linhas);
        EXPECT_EQ(r.total, c.total) << TextoSaida(c.linhas);
        EXPECT_EQ(r.onlines, c.onlines) << TextoSaida(c.linhas);
    }
}

TEST(CliSaidaOlt, ListaOnusStopsAtTheSummary) {
    Tabela t = Nova(kFormaListaOnus);
    // Three kinds of line must be ignored here: the one before the header, the one with just two
    // numbers, and the one after the summary, although that last one looks like a valid ONU.
    ASSERT_TRUE(LerListaOnus({"  1 2 9 X phy_id up SN9 before the header", "SLOT PON ONU TYPE AUTH ST PHY_ID PWD",
                              "------------------------------------", "  1   2   4  HG6143D  phy_id  up  FHTT4",
                              "  1   2   3  AN5506   logic   dn", "  1 2", "Authorized=2  Preauthorized=0  Reserved=0",
                              "  1   2   5  HG6143D  phy_id  up  FHTT5"},
                             1, 2, t));
    Ordenar(t, kFormaListaOnus);
    // ONU 3 has no serial on its line, so that cell is an empty string and the row is kept. "dn"
    // reads as offline and "up" as online.
    EXPECT_EQ(t.Dados(), (std::vector<Tabela::Linha>{{1, 2, 3, std::string(), std::string("AN5506"), std::string("logic"), false},
                                                      {1, 2, 4, std::string("FHTT4"), std::string("HG6143D"), std::string("phy_id"), true}}));
    t = Nova(kFormaListaOnus);
    EXPECT_FALSE(LerListaOnus({"PHY_ID"}, 1, 2, t));
}

TEST(CliSaidaVlan, FixedColumnsAndBlocks) {
    char linha[128];
    // Builds the fixed columns by width: 4 for the number, 12 blanks, 27 for the name, 10 for the
    // type, 5 for the first VLAN, 8 blanks and 6 for the last. With the single blanks between
    // them, the name starts at character 17 and the type at 45.
    std::snprintf(linha, sizeof linha, "%-4d%12s%-27s %-10s %5d%8s%6d", 300, "", "voz Sao Jose", "voip", 300, "", 349);
    Tabela t = Nova(kFormaServiceVlan);
    // the OLT pads by characters: "ã" and "é" count one each although UTF-8 takes two bytes
    std::string l = Substituir(linha, "Sao Jose", "São José");
    ASSERT_TRUE(LerServiceVlans({"show service_vlan all", "ServiceVlan  Name ...", "-------", l, "", "OLT#"}, TVersao::RP1000, t).ok);
    ASSERT_EQ(t.Linhas(), 1u);
    // This form has no uplink information, so those two cells are empty strings. In the block form
    // below it is the VLAN number that is missing, and that cell is null.
    EXPECT_EQ(t.Dados()[0], (Tabela::Linha{300, std::string("voz São José"), std::string("voip"), 300, 349, std::string(), std::string()}));

    const V blocos{"show service vlan", "service name   : internet", "vlan begin     : 100", "vlan end       : 199",
                   "uplink port    : 19:1(untagged)", "service type   : data", "", "OLT#"};
    t = Nova(kFormaServiceVlan);
    // The family passed in chooses the form to read: RP1000 reads fixed columns, and the other
    // versions tried here read blocks.
    ASSERT_TRUE(LerServiceVlans(blocos, TVersao::RP0700, t).ok);
    EXPECT_EQ(t.Dados()[0], (Tabela::Linha{std::monostate{}, std::string("internet"), std::string("data"), 100, 199, std::string("19:1"),
                                           std::string("untagged")}));
    // cut short: the prompt is not part of the block
    V cortado(blocos.begin(), blocos.begin() + 5);
    // The five lines copied stop at the uplink port. The prompt now stands where the service type
    // belongs, and taking it as that value would turn the cut block into a complete one.
    cortado.push_back("OLT#");
    t = Nova(kFormaServiceVlan);
    auto r = LerServiceVlans(cortado, TVersao::RP0500, t);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.erro.empty());
    // The cut block leaves no row, and the reason is handed back in erro beside the false result.
    EXPECT_EQ(t.Linhas(), 0u);
    EXPECT_FALSE(LerServiceVlans({"nothing"}, TVersao::RP0000, t).ok);
}

TEST(CliSaidaLan, PortasAndIP) {
    // Eight lines make a complete port. The switches come as "enable" and "disable" and become
    // booleans, whereas the connection, rate, mode and loopback stay as text.
    const V porta{"PORT ID = 2", "PORT CONNECT : Not Linked", "FLOW CONTROL : disable", "PORT PHY STATE : enable", "AUTO NEGOTIATE : enable",
                  "PORT RATE : auto", "PORT MODE : full", "LOOPBACK STATUS : normal"};
    V duas = porta;
    duas.insert(duas.end(), {"", "PORT ID = x", "PORT CONNECT : Linked"});  // the second cut short
    Tabela t = Nova(kFormaPortas);
    // False reports the second, cut block, but the complete first port stays in the table, so a
    // caller can have rows together with a failure.
    EXPECT_FALSE(LerPortas(duas, t));
    EXPECT_EQ(t.Dados(), (std::vector<Tabela::Linha>{{2, std::string("Not Linked"), false, true, true, std::string("auto"),
                                                      std::string("full"), std::string("normal")}}));

    // The lines A, B and C stand where the type and the two DNS addresses go, with made-up labels,
    // which shows that they are read by position and not by name.
    const V ip{"LAN IP : 127.0.0.1", "LEASE : 3600", "DHCP : enable", "START : 127.0.0.10", "END : 127.0.0.20", "A : a", "B : b", "C : c",
               "GW : 127.0.0.254", "LAN IP : 127.0.1.1", "LEASE : x"};
    // RP1000 puts the first DNS address before the type and RP0000 puts it after, so lines A and B
    // change places while C is the second DNS address in both.
    for (auto [versao, tipo, dns1] : {std::tuple{TVersao::RP1000, "b", "a"}, std::tuple{TVersao::RP0000, "a", "b"}}) {
        t = Nova(kFormaLanIP);
        EXPECT_TRUE(LerLanIP(ip, versao, t));  // the cut-short second block ends the reading quietly
        ASSERT_EQ(t.Linhas(), 1u);
        EXPECT_EQ(t.Texto(0, "tipo"), tipo);
        EXPECT_EQ(t.Texto(0, "dns1"), dns1);
        EXPECT_EQ(t.Texto(0, "dns2"), "c");
        EXPECT_EQ(t.Inteiro(0, "lease"), 3600);
        EXPECT_TRUE(t.Booleano(0, "ativado"));
    }
    t = Nova(kFormaLanIP);
    // Without one complete block the answer is a failure; the quiet ending above applies because a
    // first block had been read.
    EXPECT_FALSE(LerLanIP({"LAN IP : 1.1.1.1", "LEASE : 1"}, TVersao::RP0000, t));
}

// A radio block whose three arguments are the values that get a readable form; the other lines are
// fixed. A later block replaces these values for the SSIDs that follow it.
V Radio(const std::string& potencia, const std::string& canal, const std::string& largura) {
    return {"WIFI SERVICE CONFIG INFO", "STATE : enable", "COUNTRY : br", "CHANNEL : " + canal, "STANDARD : bgn", "POWER : " + potencia,
            "FREQ : 2.4G", "BANDWIDTH : " + largura};
}
// An SSID block without key lines; the caller passes those in extra, so a test can leave them out
// or give both kinds.
V Ssid(const std::string& indice, const std::string& seguranca, const std::vector<std::string>& extra) {
    V r{"SSID Index: " + indice, "SSID : rede" + indice, "STATE : enable", "HIDE : enable", "AUTH : " + seguranca, "ENC : aes"};
    r.insert(r.end(), extra.begin(), extra.end());
    return r;
}

TEST(CliSaidaWifi, RadioValuesAndKeys) {
    V l = Radio("20", "0", "20MHZ");
    // SSID 2 carries both kinds of key. With WPA2PSK its password must be "k2" and not the WEK
    // key, while SSID 1 uses wep and takes "w1". They are given out of order to make the sorting
    // count.
    for (const V& b : {Ssid("2", "WPA2PSK", {"WPA Share Key : k2", "WEK Key 1 : nao"}), Ssid("1", "wep", {"WEK Key 1 : w1"})})
        l.insert(l.end(), b.begin(), b.end());
    V r2 = Radio("21", "6", "other");  // an unknown power keeps the previous percentage
    l.insert(l.end(), r2.begin(), r2.end());
    // This block has no key line, so its password must be empty and not the one left from the SSID
    // before it.
    V s3 = Ssid("3", "wpa_psk/WPA2PSK", {});
    l.insert(l.end(), s3.begin(), s3.end());
    Tabela t = Nova(kFormaWifi);
    ASSERT_TRUE(LerWifi(l, t));
    Ordenar(t, kFormaWifi);
    EXPECT_EQ(Coluna(t, "ssid_index"), (V{"1", "2", "3"}));
    EXPECT_EQ(Coluna(t, "senha"), (V{"w1", "k2", ""}));  // each SSID's key from its own block
    EXPECT_EQ(Coluna(t, "seguranca2"), (V{"WEP", "WPA2 PSK", "WPA/WPA2 PSK"}));
    EXPECT_EQ(Coluna(t, "potencia"), (V{"20", "20", "21"}));
    // SSID 3 has the raw power "21", which has no known percentage, so the 100% found for "20" in
    // the first radio block remains.
    EXPECT_EQ(Coluna(t, "potencia2"), (V{"100%", "100%", "100%"}));
    EXPECT_EQ(Coluna(t, "canal2"), (V{"Auto", "Auto", "6"}));
    // A width without a known form is shown in upper case, so "other" becomes "OTHER".
    EXPECT_EQ(Coluna(t, "largura2"), (V{"20Mhz", "20Mhz", "OTHER"}));
    // The OLT reports hiding, and the column reports visibility, so "HIDE : enable" becomes False.
    EXPECT_EQ(Coluna(t, "ssid_visivel"), (V{"False", "False", "False"}));

    V cortada = Radio("8", "1", "40mhz");
    cortada.push_back("SSID Index: 1");
    t = Nova(kFormaWifi);
    EXPECT_FALSE(LerWifi(cortada, t));
    // The SSID block ended after its index line, so no row is added even though the radio block
    // before it was complete.
    EXPECT_EQ(t.Linhas(), 0u);
}

TEST(CliSaidaUsuarios, ColumnsPerFamily) {
    Tabela t = Nova(kFormaUsuarios);
    ASSERT_TRUE(LerUsuarios({"", "ITEM NAME PASSWORD GROUP", "-----------------------------------", "  1  joão             s3nh4",
                             "OLT#"},
                            TVersao::RP0700, t));
    // This row has no group, so the cell is an empty string and the user is still listed.
    EXPECT_EQ(t.Dados(), (std::vector<Tabela::Linha>{{1, std::string("joão"), std::string("s3nh4"), std::string()}}));
    t = Nova(kFormaUsuarios);
    EXPECT_TRUE(LerUsuarios({"show web_cfg_mng", "NAME", "OLT#"}, TVersao::RP1000, t));  // no dashes: no rows, still true
    EXPECT_EQ(t.Linhas(), 0u);
    // Without the header the answer is not recognised, unlike the case above, where a recognised
    // answer simply had no users.
    EXPECT_FALSE(LerUsuarios({"nothing", "OLT#"}, TVersao::RP1000, t));
}

TEST(CliSaidaAcesso, RewriteAndRead) {
    // The rewriting lowers the case and joins name and value with an underscore:
    // "Config_Enable_Switch : enable" becomes "config_enable_switch_enable". It must run before
    // LerAcessoRemoto, which looks for lines in this form.
    const V reescritas = ReescreverAcessoRemoto({"onu_local_manage_config:", "Config_Enable_Switch : enable", "telnet_switch: disable",
                                                 "web_switch   : enable", "web_service_port: 8080", "web_ani_switch: enable"});
    EXPECT_EQ(reescritas, (V{"onu_local_manage_config", "config_enable_switch_enable", "telnet_switch_disable",
                             "web_switch__enable", "web_service_port_8080", "web_ani_switch_enable"}));
    Tabela t = Nova(kFormaAcessoRemoto);
    ASSERT_TRUE(LerAcessoRemoto(reescritas, t));
    // three blanks before the colon leave "__": web_switch reads as off
    EXPECT_EQ(t.Dados()[0], (Tabela::Linha{true, false, false, false, 8080, true, false}));
    t = Nova(kFormaAcessoRemoto);
    // One valid switch line is not enough for the answer to be accepted.
    EXPECT_FALSE(LerAcessoRemoto({"web_switch_enable"}, t));
}

}  // namespace
}  // namespace orvalis::cli

// The parsers of an ONU's WAN listing and port VLAN listing, line by line, without sockets.
#include "drivers/cli/onu_vlan_lista.hpp"
#include "drivers/cli/onu_wan_lista.hpp"

#include <gtest/gtest.h>

#include <map>

namespace orvalis {
namespace {

using cli::LerListaVlan;
using cli::LerListaWan;

using Campos = std::map<std::string, std::string>;  // column -> expected text ("" = empty or null)

// Runs the parser between the two steps that surround it: Preparar gives the table its columns and
// Ordenar sorts the rows by id afterwards. Row 0 in these tests is therefore the block with the
// lowest id, not the one printed first.
Tabela LerWan(const std::vector<std::string>& linhas) {
    Tabela t;
    cli::Preparar(t, cli::kFormaWan);
    LerListaWan(linhas, t);
    cli::Ordenar(t, cli::kFormaWan);
    return t;
}

// Compares just the columns named in esperado, so a case can leave the others out and they go
// unchecked. An empty or null cell both read as "", which means an expected "" cannot tell the two
// apart.
void Conferir(const Tabela& t, size_t linha, const Campos& esperado, const std::string& caso) {
    for (const auto& [coluna, valor] : esperado) EXPECT_EQ(t.Texto(linha, coluna), valor) << caso << " / " << coluna;
}

// Colons and blanks separate the pieces, and a run of two blanks adds no empty piece. A tab does
// not separate, so "x\tMODE" stays whole. A name with nothing after its colon still gets an empty
// value: in "PASSWD: SERVICE:" the "" after PASSWD keeps SERVICE in a name position, and every
// later pair stays aligned.
TEST(CliListaWan, PiecesAlternateNameAndValue) {
    EXPECT_EQ(cli::PecasWan("ID:1  NAME:x\tMODE:inter"), (std::vector<std::string>{"ID", "1", "NAME", "x\tMODE", "inter"}));
    EXPECT_EQ(cli::PecasWan("USER:ana PASSWD: SERVICE:"), (std::vector<std::string>{"USER", "ana", "PASSWD", "", "SERVICE", ""}));
}

TEST(CliListaWan, EachAddressMode) {
    // The second line of each block is the same in these cases, because the address mode is
    // announced on the third line and decides how many lines follow: pppoe and static blocks take
    // five lines, dhcp and bridge blocks four.
    const std::string vlan = "VLAN_M:tag VLAN:100 COS:0 TRANS:dis T_VLAN:--- T_COS:--- QINQ:dis TPID:33024 S_VLAN:--- S_COS:---";
    struct Caso {
        const char* nome;
        std::vector<std::string> linhas;
        Campos esperado;
    };
    // The flags en and dis become "True" and "False", and ADDR_M:null gives an empty auth. Fields
    // that belong to another address mode are expected empty, such as ip on the pppoe row. The
    // active column is in the table but the block has no field for it, so it stays empty.
    const Caso casos[] = {
        {"pppoe",
         {"ID:1 NAME:1_INTERNET_R_VID_100 MODE:inter TYPE:route NAT:en QOS:dis", vlan, "ADDR_M:pppoe PROXY:en DIAL:auto",
          "USER:ana PASSWD:s3nha SERVICE:isp", "WAN_BAND_PORT:fe1 fe2 ssid1"},
         {{"id", "1"}, {"name", "1_INTERNET_R_VID_100"}, {"mode", "inter"}, {"type", "route"}, {"nat", "True"}, {"qos", "False"},
          {"auth", "pppoe"}, {"pppoe_proxy", "True"}, {"pppoe_dial", "auto"}, {"pppoe_user", "ana"}, {"pppoe_senha", "s3nha"},
          {"pppoe_servico", "isp"}, {"ports", "fe1 fe2 ssid1"}, {"ip", ""}, {"vlan", "100"}, {"vlan_mode", "tag"}, {"wan_cos", "0"},
          {"active", ""}}},
        {"static",
         {"ID:2 NAME:2_INTERNET_R_VID_300 MODE:inter TYPE:route NAT:dis QOS:en", vlan, "ADDR_M:static IP_V:v4 IP:127.0.0.2 MASK:255.255.255.0",
          "GATEWAY:127.0.0.1 DNS1:8.8.8.8 DNS2:1.1.1.1", "WAN_BAND_PORT:fe3"},
         {{"id", "2"}, {"auth", "static"}, {"nat", "False"}, {"qos", "True"}, {"ip", "127.0.0.2"}, {"mask", "255.255.255.0"},
          {"gw", "127.0.0.1"}, {"dns1", "8.8.8.8"}, {"dns2", "1.1.1.1"}, {"ports", "fe3"}, {"pppoe_user", ""}}},
        {"dhcp",
         {"ID:3 NAME:3_INTERNET_R_VID_100 MODE:inter TYPE:route NAT:en QOS:dis", vlan, "ADDR_M:dhcp OPT60:dis", "WAN_BAND_PORT:fe2"},
         {{"id", "3"}, {"auth", "dhcp"}, {"ports", "fe2"}, {"ip", ""}, {"gw", ""}}},
        {"bridge",
         {"ID:4 NAME:4_INTERNET_B_VID_200 MODE:inter TYPE:bridge NAT:dis QOS:dis", vlan, "ADDR_M:null", "WAN_BAND_PORT:fe4"},
         {{"id", "4"}, {"type", "bridge"}, {"auth", ""}, {"ports", "fe4"}, {"pppoe_user", ""}}},
        // a mode other than internet: ports from the fourth line, no address fields
        {"other",
         {"ID:5 NAME:5_TR069_R_VID_50 MODE:other TYPE:route NAT:dis QOS:dis", vlan, "ADDR_M:dhcp OPT60:dis", "WAN_BAND_PORT:fe1"},
         {{"id", "5"}, {"mode", "other"}, {"auth", "dhcp"}, {"ports", "fe1"}}},
    };
    for (const auto& c : casos) {
        auto t = LerWan(c.linhas);
        // An ASSERT leaves the whole test, so a wrong row count also skips the cases after it. It
        // has to come first, since Conferir reads row 0.
        ASSERT_EQ(t.Linhas(), 1u) << c.nome;
        Conferir(t, 0, c.esperado, c.nome);
    }
}

// In the numeric columns "---" reads as -1: VLAN:--- gives vlan "-1" and S_COS:--- gives qinq_cos
// "-1", while T_VLAN:77 and S_VLAN:200 keep their numbers. The two blanks after VLAN:--- must not
// shift the fields behind them.
TEST(CliListaWan, VlanLineTranslationAndQinq) {
    auto t = LerWan({"ID:1 NAME:w MODE:inter TYPE:bridge NAT:dis QOS:dis",
                     "VLAN_M:untag VLAN:---  COS:5 TRANS:en T_VLAN:77 T_COS:2 QINQ:en TPID:33024 S_VLAN:200 S_COS:---",
                     "ADDR_M:null", "WAN_BAND_PORT:fe1"});
    ASSERT_EQ(t.Linhas(), 1u);
    Conferir(t, 0,
             {{"vlan_mode", "untag"}, {"vlan", "-1"}, {"wan_cos", "5"}, {"translation_state", "True"}, {"translation_value", "77"},
              {"translation_cos", "2"}, {"qinq", "True"}, {"tpid", "33024"}, {"qinq_svlan", "200"}, {"qinq_cos", "-1"}},
             "qinq");
}

// The blocks arrive with ids 2, 1, 3 and must come out as 1, 2, 3. The echoed command and the
// heading before the first ID line add no row, and neither does the prompt at the end.
TEST(CliListaWan, BlocksOrderedByIdBlankLinesAndTheirNeighbours) {
    // a bridge whose address mode is not named reads no address fields of its own, whatever the
    // block before it was; blank lines between blocks are skipped
    auto t = LerWan({"show onu_service slot 1 link 2 onu 3", "ONU WAN CONFIG INFO:", "", "ID:2 NAME:b MODE:inter TYPE:bridge NAT:dis QOS:dis",
                     "VLAN_M:tag VLAN:200 COS:0 TRANS:dis T_VLAN:--- T_COS:--- QINQ:dis TPID:33024 S_VLAN:--- S_COS:---", "ADDR_M:null",
                     "WAN_BAND_PORT:fe4", "   ", "ID:1 NAME:p MODE:inter TYPE:route NAT:en QOS:dis",
                     "VLAN_M:tag VLAN:100 COS:0 TRANS:dis T_VLAN:--- T_COS:--- QINQ:dis TPID:33024 S_VLAN:--- S_COS:---",
                     "ADDR_M:pppoe PROXY:dis DIAL:auto", "USER:ana PASSWD:x SERVICE:", "WAN_BAND_PORT:fe1",
                     "ID:3 NAME:b2 MODE:inter TYPE:bridge NAT:dis QOS:dis",
                     "VLAN_M:tag VLAN:300 COS:0 TRANS:dis T_VLAN:--- T_COS:--- QINQ:dis TPID:33024 S_VLAN:--- S_COS:---", "ADDR_M:null",
                     "WAN_BAND_PORT:fe2", "OLT-LAB\\epononu\\qinq# "});
    ASSERT_EQ(t.Linhas(), 3u);
    Conferir(t, 0, {{"id", "1"}, {"auth", "pppoe"}, {"pppoe_user", "ana"}, {"ports", "fe1"}}, "pppoe");
    Conferir(t, 1, {{"id", "2"}, {"auth", ""}, {"ports", "fe4"}}, "first bridge");
    // This block directly follows the pppoe one in the input, so a user or password carried over
    // from the previous block would show up here.
    Conferir(t, 2, {{"id", "3"}, {"auth", ""}, {"pppoe_user", ""}, {"pppoe_senha", ""}, {"ports", "fe2"}}, "bridge after pppoe");
}

TEST(CliListaWan, ShortLinesGiveEmptyValuesAndBrokenBlocksEndTheParsing) {
    struct Caso {
        const char* nome;
        std::vector<std::string> linhas;
        // Rows expected in the table. With 0 there is no first row, and esperado is not looked at.
        size_t linhasTabela;
        Campos esperado;  // of the first row
    };
    // What a bad value costs depends on the field. An id that is not a number becomes 0, a missing
    // VLAN or COS number becomes -1, and a missing TPID is accepted as empty. In "short lines" the
    // mode and type are missing too, and ports stays empty although the WAN_BAND_PORT line is
    // there.
    const Caso casos[] = {
        // the ID line and the VLAN line stop early: the missing values read as empty / not a number
        {"short lines",
         {"ID:7 NAME:curta", "VLAN_M:tag VLAN:10", "ADDR_M:null", "WAN_BAND_PORT:fe1"},
         1,
         {{"id", "7"}, {"name", "curta"}, {"mode", ""}, {"type", ""}, {"nat", "False"}, {"vlan", "10"}, {"wan_cos", "-1"},
          {"tpid", ""}, {"qinq_svlan", "-1"}, {"ports", ""}}},
        {"id not a number", {"ID:x NAME:n MODE:inter TYPE:route", "VLAN_M:tag", "ADDR_M:dhcp", "WAN_BAND_PORT:fe1"}, 1,
         {{"id", "0"}, {"auth", "dhcp"}, {"ports", "fe1"}}},
        {"pppoe user line without the password",
         {"ID:1 NAME:n MODE:inter TYPE:route", "VLAN_M:tag", "ADDR_M:pppoe", "USER:ana", "WAN_BAND_PORT:fe1"}, 1,
         {{"pppoe_user", "ana"}, {"pppoe_senha", ""}, {"pppoe_servico", ""}, {"pppoe_proxy", "False"}, {"ports", "fe1"}}},
        {"ports line without its marker",
         {"ID:1 NAME:n MODE:inter TYPE:route", "VLAN_M:tag", "ADDR_M:dhcp", "OLT#"}, 1, {{"ports", ""}}},
        // a TPID that is not a number ends the parsing: the block before stays, this one does not
        {"tpid not a number",
         {"ID:1 NAME:a MODE:inter TYPE:bridge", "VLAN_M:tag VLAN:1 COS:0 TRANS:dis T_VLAN:0 T_COS:0 QINQ:dis TPID:33024", "ADDR_M:null",
          "WAN_BAND_PORT:fe1", "ID:2 NAME:b MODE:inter TYPE:bridge", "VLAN_M:tag VLAN:1 COS:0 TRANS:dis T_VLAN:0 T_COS:0 QINQ:dis TPID:x",
          "ADDR_M:null", "WAN_BAND_PORT:fe2"},
         1, {{"id", "1"}}},
        // output cut inside the last block
        {"cut short",
         {"ID:1 NAME:a MODE:inter TYPE:bridge", "VLAN_M:tag", "ADDR_M:null", "WAN_BAND_PORT:fe1", "ID:2 NAME:b MODE:inter TYPE:route",
          "VLAN_M:tag", "ADDR_M:static IP_V:v4 IP:127.0.0.2 MASK:255.0.0.0"},
         1, {{"id", "1"}}},
        {"no connection", {"ONU WAN CONFIG INFO:", "WAN NUM:0", "OLT#"}, 0, {}},
    };
    for (const auto& c : casos) {
        auto t = LerWan(c.linhas);
        ASSERT_EQ(t.Linhas(), c.linhasTabela) << c.nome;
        // A table without rows has nothing to compare, as in "no connection".
        if (c.linhasTabela) Conferir(t, 0, c.esperado, c.nome);
    }
}

// Pins the order of the columns as well as their names; adding or moving one in kFormaWan means
// changing this string. Each name is followed by a blank, hence the blank at its end.
TEST(CliListaWan, ColumnsInTheirOrder) {
    Tabela t;
    cli::Preparar(t, cli::kFormaWan);
    std::string nomes;
    for (const auto& c : t.Colunas()) nomes += c.nome + " ";
    EXPECT_EQ(nomes,
              "id active name mode type auth nat qos vlan wan_cos ports pppoe_user pppoe_senha pppoe_servico pppoe_proxy pppoe_dial ip "
              "mask gw dns1 dns2 vlan_mode translation_state translation_value translation_cos qinq qinq_cos tpid qinq_svlan ");
    EXPECT_EQ(t.Colunas()[t.PosicaoColuna("name")].tamanho, 60);
    EXPECT_EQ(t.Colunas()[t.PosicaoColuna("pppoe_dial")].tamanho, 10);
}

// The port VLAN counterpart of LerWan, with the same order of steps.
Tabela LerVlan(const std::vector<std::string>& linhas) {
    Tabela t;
    cli::Preparar(t, cli::kFormaVlanPorta);
    LerListaVlan(linhas, t);
    cli::Ordenar(t, cli::kFormaVlanPorta);
    return t;
}

// Values are taken by position in the line, as neighbours can touch: in "133024" the 1 is the TCOS
// and 33024 the TTPID, and "533024" splits into 5 and 33024. Splitting at blanks would lose a
// column there. The words are translated too, "unica" to unicast, "multi" to multicast and "tra"
// to transparent.
TEST(CliListaVlan, FixedWidthRows) {
    //                    1         2         3         4         5         6         7         8
    //           12345678901234567890123456789012345678901234567890123456789012345678901234567890
    const std::vector<std::string> linhas = {
        "show onufe_service slot 1 link 2 onu 3",
        "  NO SL/LI/ONU PORT ID TYPE  MOD VID  COS  TPID  TVID TCOS TTPID SVID SCOS STPID",
        "",
        "   2  1  2   3    2  1 multi tra   300    - 33024     -    -    -     -    -    -",
        "   1  1  2   3    1  1 unica tag   100    3 33024    20    133024   200    533024",
        "OLT-LAB\\epononu\\qinq# ",
        "   9  9  9   9    9  9 unica tag   999    1 33024     -    -    -     -    -    -",
    };
    auto t = LerVlan(linhas);
    ASSERT_EQ(t.Linhas(), 2u);  // the prompt ends the table
    Conferir(t, 0,
             {{"NO", "1"}, {"SL", "1"}, {"LI", "2"}, {"ONU", "3"}, {"PORT", "1"}, {"ID", "1"}, {"VLAN_TYPE", "unicast"}, {"VLAN_MODE", "tag"},
              {"VLAN_ID", "100"}, {"VLAN_COS", "3"}, {"VLAN_TPID", "33024"}, {"TRANSLATE_TVID", "20"}, {"TRANSLATE_COS", "1"},
              {"TRANSLATE_TPID", "33024"}, {"QINQ_SVID", "200"}, {"QINQ_COS", "5"}, {"QINQ_TPID", "33024"}},
             "tag");
    // This row was printed first and has NO 2, so the sort moves it to second place. Each "-"
    // reads as -1.
    Conferir(t, 1,
             {{"NO", "2"}, {"PORT", "2"}, {"VLAN_TYPE", "multicast"}, {"VLAN_MODE", "transparent"}, {"VLAN_ID", "300"}, {"VLAN_COS", "-1"},
              {"TRANSLATE_TVID", "-1"}, {"QINQ_SVID", "-1"}, {"QINQ_TPID", "-1"}},
             "transparent");
}

// The row stops after the port. The missing ID and VLAN_ID read as 0, the missing COS as -1, and
// an absent mode counts as transparent.
TEST(CliListaVlan, ShortRowsAndMissingHeader) {
    // The text "SL/LI/ONU" alone is enough to be taken as the header.
    auto curta = LerVlan({"SL/LI/ONU", "   1  1  2   3    4"});
    ASSERT_EQ(curta.Linhas(), 1u);
    Conferir(curta, 0, {{"NO", "1"}, {"PORT", "4"}, {"ID", "0"}, {"VLAN_ID", "0"}, {"VLAN_COS", "-1"}, {"VLAN_MODE", "transparent"}}, "short");
    EXPECT_EQ(LerVlan({"   1  1  2   3    1  1 unica tag   100", "OLT#"}).Linhas(), 0u);  // rows only after the header
}

}  // namespace
}  // namespace orvalis

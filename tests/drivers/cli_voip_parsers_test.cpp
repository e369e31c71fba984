// The readers of the OLT's voice output, line by line, without sockets.
#include "drivers/cli/voip_parsers.hpp"

#include <gtest/gtest.h>

#include <climits>

#include <map>

namespace orvalis {
namespace {

using namespace cli;
using Linhas = std::vector<std::string>;
using Campos = std::map<std::string, std::string>;

// The table a reader fills from `saida`, given its form first and sorted after, as the
// operations do; `lido` is what the reader answered.
template <typename Leitor>
Tabela Ler(Leitor ler, const FormaTabela& forma, const Linhas& saida, bool* lido = nullptr) {
    // A reader that meets an unknown key throws out of the `ler` call, so `lido` is then never
    // written and the sort never runs. The tests that expect `std::out_of_range` rely on the
    // exception passing through here uncaught.
    Tabela t("t");
    Preparar(t, forma);
    bool ok = ler(saida, t);
    // The pointer is optional: tests interested only in the rows leave it null.
    if (lido) *lido = ok;
    Ordenar(t, forma);
    return t;
}

// Each row as the columns named in `esperado` (only those are compared).
void ConferirLinhas(const Tabela& t, const std::vector<Campos>& esperado) {
    // The row count must match before any cell is read, since `Texto(i, coluna)` below indexes by
    // the expected rows. A fatal assertion needs a function returning void and leaves only this
    // helper, so the calling test goes on to its next statement.
    ASSERT_EQ(t.Linhas(), esperado.size());
    // Cells are compared by position, so the expected rows must be written in the order `Ordenar`
    // leaves them, not in the order the OLT printed them.
    for (size_t i = 0; i < esperado.size(); ++i)
        for (const auto& [coluna, valor] : esperado[i]) EXPECT_EQ(t.Texto(i, coluna), valor) << "linha " << i << " coluna " << coluna;
}

TEST(CliVoipLeitura, RegisteredUsers) {
    struct Caso {
        const char* nome;
        Linhas saida;
        // A column not listed is not checked. To require that a cell stayed empty, the case has to
        // name it with "", as the first one does for "dhcp dhcp_option60".
        std::vector<Campos> esperado;
    };
    const Caso casos[] = {
        {"user line and SIP port line of the same number merge; service COS shares the keyword",
         {"show ngn_settings user", "", "!ngn user config",
          " set new_ngn_uplink_user serv voz vid 100 pots enable sv 200 serv 0 cus 0 ip_m pppoe pppoeu voip1 passw pw1 dom sip.isp pro 5060 user_in 3",
          " set ngn_uplink_user_port phone 3 usern 3 sip_user_n 551130003 sip_user_p segredo user_in 3",
          "!ngn user config end", "", "OLT\\onu\\ngn# "},
         {{{"index", "3"}, {"servicename", "voz"}, {"service_cos", "0"}, {"customer_cos", "0"}, {"vid", "100"},
           {"potsqinqstate", "enable"}, {"svlanid", "200"}, {"ip_mode", "pppoe"}, {"pppoeuser", "voip1"},
           {"pppoepassword", "pw1"}, {"domainname", "sip.isp"}, {"protocol_portno", "5060"}, {"telephoneno", "3"},
           {"the_endpoint_user_name", "3"}, {"the_sip_user_name", "551130003"}, {"the_sip_password", "segredo"},
           {"dhcp dhcp_option60", ""}}}},
        {"static address: version words dropped, prefix turned into a mask; rows ordered by index",
         {"!ngn user config",
          " set new_ngn_uplink_user serv voz vid 10 serv 0 cus 0 ip_m static public_ip ipv4 127.0.0.2/24 public_gate ipv4 127.0.0.1 pro 5060 user_in 2",
          " set new_ngn_uplink_user serv dados vid 20 serv 0 cus 0 ip_m dhcp dhcp_opt enable dhcp_v voip pro 5060 user_in 1",
          "!ngn user config end"},
         {{{"index", "1"}, {"servicename", "dados"}, {"ip_mode", "dhcp"}, {"dhcp_option60", "enable"}, {"dhcp_value", "voip"}},
          {{"index", "2"}, {"publicip", "127.0.0.2"}, {"subnet", "255.255.255.0"}, {"gateway", "127.0.0.1"}, {"telephoneno", ""}}}},
        {"older firmware: one line per user, abbreviated keywords",
         {"!ngn user config",
          "set ngn_uplink_user serv voz ph 11 public_i 127.0.0.5 public_s 255.255.255.0 public_g 127.0.0.1 pro 5060 usern 11 sip_user_n 5511 sip_user_p x user_in 4",
          "set ngn_uplink_user serv voz ph 12 public_i 127.0.0.6 public_s 255.255.255.0 public_g 127.0.0.1 pro 5060 usern 12 sip_user_n 5512 sip_user_p y user_in 5",
          "!ngn user config end"},
         {{{"index", "4"}, {"servicename", "voz"}, {"telephoneno", "11"}, {"publicip", "127.0.0.5"}, {"subnet", "255.255.255.0"},
           {"gateway", "127.0.0.1"}, {"the_sip_user_name", "5511"}, {"service_cos", ""}},
          {{"index", "5"}, {"telephoneno", "12"}, {"the_sip_password", "y"}}}},
        {"a SIP port line of another user starts its own row",
         {"!ngn user config", " set new_ngn_uplink_user serv voz vid 1 serv 0 cus 0 ip_m dhcp pro 5060 user_in 1",
          " set ngn_uplink_user_port phone 9 usern 9 sip_user_n 559 sip_user_p z user_in 2", "!ngn user config end"},
         {{{"index", "1"}, {"telephoneno", ""}}, {{"index", "2"}, {"telephoneno", "9"}, {"servicename", ""}}}},
        {"an OLT with no voice users", {"show ngn_settings user", "!ngn user config", "!ngn user config end", "OLT# "}, {}},
        {"lines outside the section are not read",
         {" set ngn_uplink_user serv fora ph 1 user_in 1", "!ngn user config", "!ngn user config end",
          " set ngn_uplink_user serv fora ph 2 user_in 2"},
         {}},
    };
    for (const Caso& c : casos) {
        // `ConferirLinhas` reports only row and column, so the trace is what tells which case
        // failed.
        SCOPED_TRACE(c.nome);
        // Starts as the opposite of the expected answer, so the check passes only if the reader's
        // result really reached it. The negative checks further down start from true for the same
        // reason.
        bool lido = false;
        Tabela t = Ler(LerUsuariosNGN, kFormaUsuariosNGN, c.saida, &lido);
        EXPECT_TRUE(lido);
        // The column count and the name at position 13 pin the table's layout. That name contains
        // a space and is a different column from dhcp_option60, which the second case fills.
        EXPECT_EQ(t.Colunas().size(), 23u);
        EXPECT_EQ(t.Colunas()[13].nome, "dhcp dhcp_option60");
        ConferirLinhas(t, c.esperado);
    }
    bool lido = true;
    // Zero rows can mean two things, and only the returned flag separates them: a closed but empty
    // section answers true, as in the case of the OLT with no voice users, while this cut-off
    // output answers false.
    EXPECT_EQ(Ler(LerUsuariosNGN, kFormaUsuariosNGN, {"show ngn_settings user", "!ngn user config", "OLT# "}, &lido).Linhas(), 0u);
    EXPECT_FALSE(lido);  // no closing marker: not the listing
}

// A section counts as present only with both its opening and its closing line, and another
// section's pair does not stand in for it.
TEST(CliVoipLeitura, SectionMarkers) {
    EXPECT_TRUE(TemSecao({"!ngn pppoe config", "!ngn pppoe config end"}, kSecaoUplinkPPPoE));
    EXPECT_FALSE(TemSecao({"!ngn pppoe config"}, kSecaoUplinkPPPoE));
    EXPECT_FALSE(TemSecao({"!ngn user config", "!ngn user config end"}, kSecaoUplinkDHCP));
}

TEST(CliVoipLeitura, VoiceUplinks) {
    // The printed order is slot 3 pon 1, then slot 1 pon 2. Expecting slot 1 first shows that slot
    // outranks pon in the sort; ordering by pon first would leave the rows as printed.
    Tabela dhcp = Ler(LerUplinksDHCP, kFormaUplinkDHCP,
                      {"!ngn uplink dhcp config", " set ngn_uplink_dhcp slot 3 pon 1 onu 7 dhcp enable dhcp_option60 disable",
                       " set ngn_uplink_dhcp slot 1 pon 2 onu 4 dhcp disable dhcp_option60 disable", "!ngn uplink dhcp config end"});
    ConferirLinhas(dhcp, {{{"slot", "1"}, {"pon", "2"}, {"onu", "4"}, {"dhcp", "disable"}},
                          {{"slot", "3"}, {"pon", "1"}, {"onu", "7"}, {"dhcp", "enable"}, {"dhcp_option60", "disable"}}});
    Tabela pppoe = Ler(LerUplinksPPPoE, kFormaUplinkPPPoE,
                       {"!ngn pppoe config", " set ngn_uplink_pppoe slot 2 pon 1 onu 1 pppoe enable name voz1 password s1",
                        "!ngn pppoe config end"});
    EXPECT_EQ(pppoe.Colunas().size(), 6u);
    ConferirLinhas(pppoe, {{{"slot", "2"}, {"pppoe", "enable"}, {"name", "voz1"}, {"password", "s1"}}});
    bool lido = true;
    // The output is a complete section, but the DHCP one, so the PPPoE reader must answer false
    // instead of reporting an empty list.
    Ler(LerUplinksPPPoE, kFormaUplinkPPPoE, {"!ngn uplink dhcp config", "!ngn uplink dhcp config end"}, &lido);
    EXPECT_FALSE(lido);
}

TEST(CliVoipLeitura, UplinkInterfaces) {
    const Linhas saida{"show ngn_uplink_interface ",
                       "",
                       "the index of the ngn interface : 2(sip2)",
                       "servicename : reserva",
                       "protocaltype : sip",
                       "ipContent : 9.9.9.9",
                       "the index of the ngn interface : 1(sip1)",
                       "servicename : voz",
                       "protocaltype : sip",
                       "keepalive : enable.",
                       "type : ipv4",
                       "prefix : 24",
                       "ipContent : 8.8.8.8",
                       "ipContent : 8.8.4.4",
                       "ipContent : 1.1.1.1",
                       "sipregaddr : 127.1.1.1",
                       "sipregport : 5060",
                       "sip proxy addr : 127.1.1.2 : 5060",  // two colons: not a key-value line
                       "",
                       "OLT\\onu\\ngn# "};
    Tabela t = Ler(LerInterfacesNGN, kFormaInterfacesNGN, saida);
    EXPECT_EQ(t.Colunas().size(), 18u);
    ConferirLinhas(t, {{{"index", "1"}, {"servicename", "voz"}, {"keepalive", "enable"}, {"masterdns", "8.8.8.8"},
                        {"slavedns", "8.8.4.4"}, {"sipregaddr", "127.1.1.1"}, {"sipregport", "5060"}, {"sipproxyaddr", ""}},
                       {{"index", "2"}, {"servicename", "reserva"}, {"masterdns", "9.9.9.9"}, {"slavedns", ""}}});
    // Inside a block, a key without a column raises an error instead of being skipped, so a new
    // field in the OLT's output is noticed and not silently lost.
    EXPECT_THROW(Ler(LerInterfacesNGN, kFormaInterfacesNGN,
                     {"the index of the ngn interface : 1", "servicename : a", "protocaltype : sip", "codec mode : g711"}),
                 std::out_of_range);
    // The echoed command, an error line and the prompt contain no index line, so no interface was
    // read and the answer is false.
    bool lido = true;
    Ler(LerInterfacesNGN, kFormaInterfacesNGN, {"show ngn_uplink_interface x", "% no such interface", "OLT# "}, &lido);
    EXPECT_FALSE(lido);
}

TEST(CliVoipLeitura, OneUser) {
    // This output has no section markers; the index line alone starts the user's block. Spaces in
    // a key become underscores in the column name, so "the sip user name" lands in
    // the_sip_user_name.
    Tabela t = Ler(LerUsuarioNGN, kFormaUsuarioNGN,
                   {"show ngn_uplink_user phoneno 7", "the index of the ngn user : 4", "servicename : voz", "telephoneno : 7",
                    "the sip user name : 5507", "OLT\\ngn# "});
    EXPECT_EQ(t.Colunas().size(), 11u);
    ConferirLinhas(t, {{{"index", "4"}, {"servicename", "voz"}, {"telephoneno", "7"}, {"the_sip_user_name", "5507"}}});
    // a key the table has no column for, inside a user's block, reaches the caller
    for (const char* outra : {"codec mode : g711", "T : x"})
        EXPECT_THROW(Ler(LerUsuarioNGN, kFormaUsuarioNGN, {"the index of the ngn user : 4", "servicename : voz", "telephoneno : 7", outra}),
                     std::out_of_range)
            << outra;
}

TEST(CliVoipLeitura, VoicePortsSideBySide) {
    // Most lines hold two pairs, and the gap between them is no reliable divider: "echo
    // cancel:enable input gain:0" has a single space there, just as inside the keys. "port:"
    // starts a row, whereas "port activation:" belongs to the row already open. Port 1's block
    // stops early, which leaves its remaining columns empty.
    const Linhas saida{"show ngn_voice_service slot 1 pon 2 onu 3 pots_config",
                       "",
                       "port:2             phonenum:7",
                       "vlan id:100        code mode:g711a",
                       "fax mode:t38       slienceSp:disable",
                       "echo cancel:enable input gain:0",
                       "output gain:-2     dtmf mode:rfc2833",
                       "heartbeat:disable.",
                       "port activation:active",
                       "port:1             phonenum:0",
                       "vlan id:100        code mode:g729",
                       "",
                       "OLT\\ngn# "};
    Tabela t = Ler(LerPortasVoz, kFormaPortasVoz, saida);
    EXPECT_EQ(t.Colunas().size(), 19u);
    ConferirLinhas(t, {{{"port", "1"}, {"phonenum", "0"}, {"code_mode", "g729"}, {"port_activation", ""}},
                       {{"port", "2"}, {"phonenum", "7"}, {"vlan_id", "100"}, {"code_mode", "g711a"}, {"fax_mode", "t38"},
                        {"slienceSp", "disable"}, {"echo_cancel", "enable"}, {"input_gain", "0"}, {"output_gain", "-2"},
                        {"dtmf_mode", "rfc2833"}, {"heartbeat", "disable"}, {"port_activation", "active"}}});
    bool lido = true;
    EXPECT_TRUE(Ler(LerPortasVoz, kFormaPortasVoz, {"show ngn_voice_service slot 1 pon 2 onu 9 pots_config", "OLT# "}, &lido).Vazia());
    EXPECT_FALSE(lido);  // an ONU without POTS ports
    // As with the interfaces, an unknown key within a port's block throws. The "vlan id:1" line
    // before it also has a single pair where the full listing prints two.
    EXPECT_THROW(Ler(LerPortasVoz, kFormaPortasVoz, {"port:1 phonenum:2", "vlan id:1", "ring tone:x"}), std::out_of_range);
}

TEST(CliVoipLeitura, KeyValueLines) {
    // The outer spaces of key and value are trimmed, but the one inside "vlan id" stays. Exactly
    // one colon is required, so text with none, such as a prompt, gives nothing.
    EXPECT_EQ(ChaveValor(" vlan id : 100 "), std::make_pair(std::string("vlan id"), std::string("100")));
    EXPECT_EQ(ChaveValor("a:b:c"), std::nullopt);
    EXPECT_EQ(ChaveValor("OLT# "), std::nullopt);
}

TEST(CliVoipLeitura, UserBoundToAPort) {
    // User 5 has no telephone number, so it can be found only through the fallback to the user
    // number. Number 9 is the reverse: it exists only as a telephone, that of user 7.
    Tabela t = Ler(LerUsuariosNGN, kFormaUsuariosNGN,
                   {"!ngn user config", " set ngn_uplink_user serv voz ph 7 pro 5060 usern 7 user_in 2",
                    " set ngn_uplink_user serv voz ph 9 pro 5060 usern 9 user_in 7", " set new_ngn_uplink_user serv voz vid 1 user_in 5",
                    "!ngn user config end"});
    struct Caso {
        long long telefone;
        std::optional<int> usuario;
    };
    // by telephone number first (7 is user 2, not user 7), then by user number; none for 4
    for (Caso c : {Caso{7, 2}, Caso{9, 7}, Caso{5, 5}, Caso{4, std::nullopt}})
        EXPECT_EQ(UsuarioDoTelefone(t, c.telefone), c.usuario) << c.telefone;
}

TEST(CliVoipLeitura, CallTestReport) {
    // The echoed command and the closing prompt are cut off, and each line between them is
    // followed by a line break. The empty line therefore becomes the leading "\r\n" of the report.
    EXPECT_EQ(RelatorioChamada({"set ngn_callin_sim slot 1 pon 1 onu 1 port 1 timeout 30 start", "", " status:ringing", "OLT\\ngn# "}),
              "\r\n status:ringing\r\n");
    // With no call running there is no report, which the caller sees as `nullopt` and not as an
    // empty text.
    EXPECT_EQ(RelatorioChamada({"set ngn_callin_sim slot 1 pon 1 onu 1 port 1 end", " no call running", "OLT\\ngn# "}), std::nullopt);
}

TEST(CliVoipLeitura, NumberForANewUser) {
    struct Caso {
        std::vector<long long> emUso;
        int esperado;
    };
    // The expected values follow one rule: take the number just below the highest in use if it is
    // free and at least 1, otherwise the one just above the highest. {1, 2, 3, 7} gives 6; {3, 2}
    // gives 4 because 2 is taken, although 1 is free; {1} gives 2 because 0 is not offered. The
    // input may be unsorted and hold duplicates.
    for (const Caso& c : {Caso{{}, 1}, Caso{{1, 2, 3, 7}, 6}, Caso{{3, 2}, 4}, Caso{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 13},
                          Caso{{5}, 4}, Caso{{1}, 2}, Caso{{2, 2, 3}, 4}})
        EXPECT_EQ(ProximoNumeroTelefone(c.emUso), c.esperado) << ::testing::PrintToString(c.emUso);
}

TEST(CliVoipLeitura, NumbersTheOltPrintsOutsideTheRangeAreLeftOut) {
    // numbers an OLT may print ("ph -9223372036854775808", above 2^31): each left out and
    // reported, the answer computed from the others as if they were not there
    struct Caso {
        // Wider than the `int` result, so that a number too large for a telephone arrives whole
        // and can be rejected by its real value.
        std::vector<long long> emUso;
        int esperado;
        std::vector<long long> ignorados;
    };
    // 4294967297 is 2^32 + 1 and would turn into 1 if cut to 32 bits. In the third case only 3
    // remains, and 2 is free below it, so the answer is 2. When every number is left out, the
    // result is 1, as for an empty list. `kMaiorTelefone` itself is still accepted, and the number
    // below it is offered.
    const Caso casos[] = {
        {{LLONG_MIN, 1, 2}, 3, {LLONG_MIN}},
        {{1, 2, 4294967297LL}, 3, {4294967297LL}},
        {{3, 2147483648LL, LLONG_MAX}, 2, {2147483648LL, LLONG_MAX}},
        {{-1, 5}, 4, {-1}},
        {{2147483647LL}, 1, {2147483647LL}},  // one above it is not an int
        {{kMaiorTelefone}, int(kMaiorTelefone - 1), {}},
        {{1, 2, 3}, 4, {}},
    };
    for (const Caso& c : casos) {
        // Declared inside the loop so that each case starts with an empty list and reports only
        // its own numbers.
        std::vector<long long> ignorados;
        EXPECT_EQ(ProximoNumeroTelefone(c.emUso, &ignorados), c.esperado) << ::testing::PrintToString(c.emUso);
        // Checked for the ordinary cases too, where the list must stay empty: a number within the
        // range is never reported as left out.
        EXPECT_EQ(ignorados, c.ignorados) << ::testing::PrintToString(c.emUso);
    }
}

}  // namespace
}  // namespace orvalis

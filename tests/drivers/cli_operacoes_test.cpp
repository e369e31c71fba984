// The OLT command-line read operations over real telnet against the simulated OLT: the exact
// command and directory per firmware family, the values and tables read from what the OLT
// prints, and the answers that matter at the edges.
#include "drivers/cli/cli.hpp"
#include "sim/cli_sim.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace orvalis {
namespace {

using cli::TCLI;
using sim::SimuladorCLI;

// GoogleTest builds a new fixture for each test, so simulator state does not leak between tests.
// Members are destroyed in reverse order: the client goes before the simulator it is connected to.
class CliOperacoes : public ::testing::Test {
protected:
    SimuladorCLI sim;
    TCLI s;
    // Shared by the listings of a test and read by Coluna and Nomes, which therefore describe
    // whichever operation filled it last.
    Tabela t;
    // May be called again within a test to change family on the same simulator and client. It
    // returns void because ASSERT_TRUE needs that; a failed assertion leaves this helper, not the
    // test that called it.
    void Conectar(const char* firmware) {
        // Set before connecting, because the tests ask the client for its firmware family as soon
        // as this helper returns.
        sim.firmware = firmware;
        s.DadosConexao = {"127.0.0.1", sim.Porta(), "admin", "adminpw", "enablepw"};
        std::string erro;
        ASSERT_TRUE(s.TestaConexao(erro)) << erro;
    }
    // The last line the simulator received, or an empty string if there was none, since back() on
    // an empty vector is undefined.
    std::string UltimaLinha() {
        auto l = sim.Linhas();
        return l.empty() ? std::string() : l.back();
    }
    // Compares cells as text, so booleans appear as "True" and "False" and numbers as their
    // digits. Rows keep the table's order, which lets the tests check sorting as well.
    std::vector<std::string> Coluna(const std::string& nome) {
        std::vector<std::string> r;
        for (size_t i = 0; i < t.Linhas(); ++i) r.push_back(t.Texto(i, nome));
        return r;
    }
    // Keeps the column order, so a moved column fails a test just as a renamed one does.
    std::vector<std::string> Nomes() {
        std::vector<std::string> r;
        for (const auto& c : t.Colunas()) r.push_back(c.nome);
        return r;
    }
};

using V = std::vector<std::string>;

// One operation on ONU 1-2-3 (PON 1-2 for the port operations), answering whether it succeeded.
struct Operacao {
    const char* nome;
    // Brings calls with different signatures to one form. Operations that answer through a return
    // value or output arguments leave the table unused.
    std::function<bool(TCLI&, Tabela&)> executar;
    // directory and command expected on the "link" family, on RP0000 and on RP1000
    const char *dirLink, *cmdLink, *dir0000, *cmd0000, *dir1000, *cmd1000;
};

// Three directory and command pairs are written out even where they agree, because the split
// between families differs by operation: ListarPortas says "link" on RP0000 and "pon" on RP1000,
// SinalPortaPon says "link" throughout, and AcessoRemoto.Listar says "pon" even on the link
// family. Distancia counts as successful when it is not 0, the value it returns on failure.
const Operacao kOperacoes[] = {
    {"Distancia", [](TCLI& s, Tabela&) { return s.Onu.Distancia(1, 2, 3) != 0; }, "gpononu", "show rtt_value slot 1 link 2 onu 3",
     "onu", "show rtt_value slot 1 pon 2 onu 3", "onu", "show rtt_value slot 1 pon 2 onu 3"},
    {"LastOnOff",
     [](TCLI& s, Tabela&) {
         // Needed just to make the call here; OnuStatusValues checks the two times.
         DataHora on, off;
         return s.Onu.LastOnOff(1, 2, 3, on, off);
     },
     "gpononu", "show onu_last_on_and_off_time slot 1 link 2 onu 3", "onu", "show onu_last_on_and_off_time slot 1 pon 2 onu 3", "onu",
     "show onu_last_on_and_off_time slot 1 pon 2 onu 3"},
    {"Ligada", [](TCLI& s, Tabela&) { return s.Onu.Ligada(1, 2, 3); }, "gpononu", "show onu_state slot 1 link 2 onulist 3", "onu",
     "show onu_state slot 1 pon 2 onulist 3", "onu", "show onu_state slot 1 pon 2 onulist 3"},
    {"NivelSinal", [](TCLI& s, Tabela& t) { return s.Onu.NivelSinal(1, 2, 3, t); }, "gpononu", "show optic_module slot 1 link 2 onu 3",
     "onu", "show optic_module slot 1 pon 2 onu 3", "onu", "show optic_module slot 1 pon 2 onu 3"},
    {"OnuCadastrada",
     [](TCLI& s, Tabela&) {
         bool cadastrada = false;
         int slot = 0, pon = 0, numero = 0;
         std::string modelo;
         // Both parts are needed: the call also returns true for a serial that is not registered,
         // and then the flag is false.
         return s.Onu.OnuCadastrada("FHTT00000003", cadastrada, slot, pon, numero, modelo) && cadastrada;
     },
     "gponline", "show sn_with_onu sn FHTT00000003", "onu", "show onu-authinfo phy-id FHTT00000003", "onu",
     "show onu-authinfo phy-id FHTT00000003"},
    {"OnusTotal",
     [](TCLI& s, Tabela&) {
         int total = 0, onlines = 0;
         // The simulated OLT starts with three ONUs, so the total proves that the answer was read
         // and not merely received.
         return s.OLT.OnusTotal(total, onlines) && total == 3;
     },
     "gponline", "show system onusum authed_and_online", "onu", "show system onusum authed_and_online", "onu",
     "show system onusum authed_and_online"},
    {"ListarPlacas", [](TCLI& s, Tabela& t) { return s.OLT.ListarPlacas(t); }, "..", "showcard", "..", "showcard", "..", "showcard"},
    {"SinalPortaPon", [](TCLI& s, Tabela& t) { return s.OLT.SinalPortaPon(1, 2, t); }, "gponline", "show optic_module slot 1 link 2",
     "gponline", "show optic_module slot 1 link 2", "gponline", "show optic_module slot 1 link 2"},
    {"ListaVersoesOnu", [](TCLI& s, Tabela& t) { return s.OLT.ListaVersoesOnu(1, 2, t); }, "gpononu", "show onu_ver slot 1 link 2",
     "gpononu", "show onu_ver slot 1 link 2", "gpononu", "show onu_ver slot 1 link 2"},
    {"ListaOnus", [](TCLI& s, Tabela& t) { return s.OLT.ListaOnus(1, 2, t); }, "gpononu", "show authorization slot 1 link 2", "gpononu",
     "show authorization slot 1 link 2", "gpononu", "show authorization slot 1 link 2"},
    {"LocalAndServiceOutter", [](TCLI& s, Tabela& t) { return s.Vlan.LocalAndServiceOutter(t); }, "vlan", "show service vlan", "vlan",
     "show service vlan", "vlan", "show service_vlan all"},
    {"ListarPortas", [](TCLI& s, Tabela& t) { return s.Onu.Lan.ListarPortas(1, 2, 3, t); }, "gpononu",
     "show feport_status slot 1 link 2 onu 3", "gpononu", "show feport_status slot 1 link 2 onu 3", "onu",
     "show feport_status slot 1 pon 2 onu 3"},
    {"ListarIP", [](TCLI& s, Tabela& t) { return s.Onu.Lan.ListarIP(1, 2, 3, t); }, "gpononu",
     "show user_dhcp_serv_para_cfg slot 1 link 2 onu 3", "gpononu", "show user_dhcp_serv_para_cfg slot 1 link 2 onu 3", "onu",
     "show user_dhcp_serv_para_cfg slot 1 pon 2 onu 3"},
    {"WIFI.Listar", [](TCLI& s, Tabela& t) { return s.Onu.WIFI.Listar(1, 2, 3, t); }, "gpononu", "show wifi_serv slot 1 link 2 onu 3",
     "gpononu", "show wifi_serv slot 1 link 2 onu 3", "onu\\lan", "show wifi_serv slot 1 pon 2 onu 3"},
    {"Usuarios.Listar", [](TCLI& s, Tabela& t) { return s.Onu.Usuarios.Listar(1, 2, 3, t); }, "gpononu",
     "show web_cfg_mng slot 1 link 2 onu 3", "onu", "show web_cfg_mng slot 1 link 2 onu 3", "onu", "show web_cfg_mng slot 1 pon 2 onu 3"},
    {"AcessoRemoto.Listar", [](TCLI& s, Tabela& t) { return s.Onu.AcessoRemoto.Listar(1, 2, 3, t); }, "gpononu",
     "show onu_local_manage_config slot 1 pon 2 onu 3", "gpononu", "show onu_local_manage_config slot 1 pon 2 onu 3", "onu",
     "show onu_local_manage_config slot 1 pon 2 onu 3"},
    {"AtivaAcessoRemoto",
     [](TCLI& s, Tabela&) { return s.Onu.AcessoRemoto.AtivaAcessoRemoto(1, 2, 3, false, false, false, false, true, 8080); }, "gpononu",
     "set onu_local_manage_config slot 1 link 2 onu 3 config_enable_switch disable console_switch enable telnet_switch disable "
     "web_switch disable web_port 8080 web_ani_switch enable tel_ani_switch disable",
     "gpononu",
     "set onu_local_manage_config slot 1 link 2 onu 3 config_enable_switch disable console_switch enable telnet_switch disable "
     "web_switch disable web_port 8080 web_ani_switch enable tel_ani_switch disable",
     "onu",
     "set onu_local_manage_config slot 1 pon 2 onu 3 config_enable_switch disable console_switch enable telnet_switch disable "
     "web_switch disable web_port 8080 web_ani_switch enable tel_ani_switch disable"},
};

// Every operation on every family: the command the OLT received, the directory it was typed in,
// and the OLT (which knows each command only in its family's directory and form) answering it.
TEST_F(CliOperacoes, CommandAndDirectoryPerFamily) {
    for (const char* firmware : {"VR3.0", "VR3.2", "", "V104R000"}) {
        Conectar(firmware);
        // The family is asked of the client instead of being assumed from the firmware text, so
        // the expected columns follow what the client detected.
        const std::string familia = s.getVersaoFirmware();
        for (const Operacao& op : kOperacoes) {
            // RP0500 and RP0700 share the "link" columns. Whatever is neither of these nor RP1000
            // falls through to the RP0000 columns below.
            const bool link = familia == "RP0500" || familia == "RP0700", rp1000 = familia == "RP1000";
            const char* dir = link ? op.dirLink : rp1000 ? op.dir1000 : op.dir0000;
            const char* cmd = link ? op.cmdLink : rp1000 ? op.cmd1000 : op.cmd0000;
            // A new table for each operation, so rows left by the previous one cannot hide a
            // reader that added nothing.
            Tabela tabela;
            // EXPECT instead of ASSERT lets the loop carry on, so one run reports each failing
            // pair of operation and family.
            EXPECT_TRUE(op.executar(s, tabela)) << op.nome << " " << familia << ": " << s.LastError;
            // Only the last line is compared, so an operation must send its own command after any
            // change of directory.
            EXPECT_EQ(UltimaLinha(), cmd) << op.nome << " " << familia;
            // This is the client's own record of where it is. Operations run one after another on
            // one connection, so it must stay right from one directory to the next.
            EXPECT_EQ(s.FDiretorioAtual, dir) << op.nome << " " << familia;
        }
    }
}

TEST_F(CliOperacoes, OnuStatusValues) {
    for (const char* firmware : {"VR3.2", "V104R000"}) {
        Conectar(firmware);
        // The distance has no separate success flag: 0 stands for failure, and LastError then
        // gives the reason, as the next two checks show.
        EXPECT_EQ(s.Onu.Distancia(1, 2, 3), 988);
        EXPECT_EQ(s.Onu.Distancia(1, 2, 9), 0);  // no such ONU: the OLT's failure
        // "Comando falhou!" has 15 characters and the carriage return is the 16th, so this
        // compares the fixed start and leaves out whatever follows.
        EXPECT_EQ(s.LastError.substr(0, 16), "Comando falhou!\r");

        DataHora on, off;
        // ASSERT, because the two times are worth comparing only if the call succeeded.
        ASSERT_TRUE(s.Onu.LastOnOff(1, 2, 1, on, off));
        EXPECT_EQ(on, DataHora::De(2026, 12, 10, 8, 15, 30));
        EXPECT_EQ(off, DataHora::De(2026, 12, 9, 23, 59, 1));

        EXPECT_TRUE(s.Onu.Ligada(1, 2, 1));
        // The inactive answer also contains the word "active", so looking for that word alone
        // would report this ONU as on.
        EXPECT_FALSE(s.Onu.Ligada(1, 2, 2));  // "is not active"
    }
}

TEST_F(CliOperacoes, NivelSinalKeepsPowerSignsAndDropsTheTemperatureMinus) {
    // Changed before the reading, because the simulator builds its answer from this record. The
    // text "-3.50" must come back as 3.5, while recv_power keeps its sign at -19.34.
    sim.olt.onus[0].temperatura = "-3.50";  // ONU 1-2-3 out in the cold
    Conectar("VR3.2");
    ASSERT_TRUE(s.Onu.NivelSinal(1, 2, 3, t)) << s.LastError;
    EXPECT_EQ(Nomes(), (V{"type", "temperature", "voltage", "bias_current", "send_power", "recv_power", "olt_recv_power"}));
    ASSERT_EQ(t.Linhas(), 1u);
    // The type cell holds an integer and the others doubles, which is why it is checked outside
    // the loop.
    EXPECT_EQ(t.Inteiro(0, "type"), 20);
    // std::get throws if a cell holds another type, so the loop checks the stored type along with
    // the value.
    for (auto [coluna, valor] : std::vector<std::pair<const char*, double>>{
             {"temperature", 3.5}, {"voltage", 3.28}, {"bias_current", 11.58}, {"send_power", 2.13}, {"recv_power", -19.34}, {"olt_recv_power", -19.04}})
        EXPECT_DOUBLE_EQ(std::get<double>(t.Obter(0, coluna)), valor) << coluna;
    // an offline ONU: the OLT refuses, the table keeps its columns and no row
    EXPECT_FALSE(s.Onu.NivelSinal(1, 2, 2, t));
    // The table still held the row of the successful reading above, so zero rows proves that the
    // refused call emptied it.
    EXPECT_EQ(t.Linhas(), 0u);
    EXPECT_EQ(t.Colunas().size(), 7u);
}

TEST_F(CliOperacoes, OnuCadastradaCases) {
    struct Caso {
        const char* firmware;
        std::string serial;
        // The two flags are independent: resultado says whether the answer was understood,
        // cadastrada whether the serial is registered. An unregistered serial gives true and
        // false.
        bool resultado, cadastrada;
        int slot, pon, numero;
        std::string modelo;
    };
    const Caso casos[] = {
        {"VR3.2", "FHTT00000002", true, true, 1, 2, 2, "AN5506-04-F1"},
        {"V104R000", "FHTT00000001", true, true, 1, 2, 1, "HG6143D"},
        {"VR3.2", "FHTT0000RESV", true, true, -1, -1, -1, ""},  // "the sn is used": no place, no model
        {"", "FHTT0000RESV", true, true, -1, -1, -1, ""},
        {"V104R000", "FHTT99999999", true, false, -1, -1, -1, ""},  // "ONU is not auth"
    };
    for (const Caso& c : casos) {
        Conectar(c.firmware);
        // Starts as the opposite of the expected flag, and modelo starts as "old", so an operation
        // that leaves either one untouched fails.
        bool cadastrada = !c.cadastrada;
        // -1 is outside the places used here, so a row expecting -1 shows that no slot, PON or
        // number was reported.
        int slot = -1, pon = -1, numero = -1;
        std::string modelo = "old";
        EXPECT_EQ(s.Onu.OnuCadastrada(c.serial, cadastrada, slot, pon, numero, modelo), c.resultado) << c.serial;
        EXPECT_EQ(cadastrada, c.cadastrada) << c.serial;
        EXPECT_EQ((std::vector<int>{slot, pon, numero}), (std::vector<int>{c.slot, c.pon, c.numero})) << c.serial;
        EXPECT_EQ(modelo, c.modelo) << c.serial;
    }
    // a serial that would add words or a second command never reaches the OLT
    for (std::string serial : {"FHTT 0001", "FHTT0001\rreboot", ""}) {
        // Taken before the call and compared after it: an equal count proves that nothing was
        // typed on the OLT, not even a change of directory.
        size_t antes = sim.Linhas().size();
        bool cadastrada = true;
        int slot = 0, pon = 0, numero = 0;
        std::string modelo;
        EXPECT_FALSE(s.Onu.OnuCadastrada(serial, cadastrada, slot, pon, numero, modelo));
        // The flag was set to true above, so a refused serial must also clear it and not merely
        // return false.
        EXPECT_FALSE(cadastrada);
        // The message has to name the refused field, which is how a caller can tell this from a
        // failure reported by the OLT.
        EXPECT_NE(s.LastError.find("Serial"), std::string::npos) << s.LastError;
        EXPECT_EQ(sim.Linhas().size(), antes);
    }
}

TEST_F(CliOperacoes, OltTables) {
    Conectar("VR3.2");
    ASSERT_TRUE(s.OLT.ListarPlacas(t));
    EXPECT_EQ(Nomes(), (V{"slot", "exist", "config", "detect", "detail"}));
    // Values are compared as text, but the order is that of the slots: 9 comes last.
    EXPECT_EQ(Coluna("slot"), (V{"1", "2", "9"}));  // "19" has six words, "10" comes after the temperature line
    EXPECT_EQ(Coluna("exist"), (V{"True", "False", "True"}));
    EXPECT_EQ(Coluna("detail"), (V{"MATCH", "---", "MATCH"}));

    // Stays in force for the rest of this test, so the readings below also prove that lines split
    // between segments are joined before being parsed.
    sim.pedacos = 7;  // the answers below come in several TCP segments
    ASSERT_TRUE(s.OLT.SinalPortaPon(1, 2, t));
    EXPECT_EQ(Nomes(), (V{"slot", "pon", "onu", "sinal"}));
    EXPECT_EQ(Coluna("onu"), (V{"1", "3"}));  // sorted; the offline ONU has no reading
    EXPECT_DOUBLE_EQ(std::get<double>(t.Obter(0, "sinal")), -21.35);
    // The slot and PON cells repeat the arguments of the call; the reader is given them and adds
    // them to each row.
    EXPECT_EQ(Coluna("pon"), (V{"2", "2"}));

    ASSERT_TRUE(s.OLT.ListaVersoesOnu(1, 2, t));
    EXPECT_EQ(Coluna("onu"), (V{"1", "2", "3"}));
    EXPECT_EQ(Coluna("hard_ver_full"), (V{"WKE2.134.331R1A", "RP0A10B", "WKE2.134.331R1A"}));
    // The results fit the three characters before the last one: "WKE2.134.331R1A" ends in "1R1A"
    // and gives "1R1", "RP0A10B" ends in "A10B" and gives "A10".
    EXPECT_EQ(Coluna("hard_ver"), (V{"1R1", "A10", "1R1"}));  // seven characters: the 4th to the 6th
    EXPECT_EQ(Coluna("real_type"), (V{"HG6143D", "", "HG6143D"}));

    // Neither -1 is a possible count, so the checks below cannot pass on values that were left
    // untouched.
    int total = -1, onlines = -1;
    ASSERT_TRUE(s.OLT.OnusTotal(total, onlines));
    EXPECT_EQ(total, 3);
    EXPECT_EQ(onlines, 2);

    ASSERT_TRUE(s.OLT.ListaOnus(1, 2, t));
    EXPECT_EQ(Nomes(), (V{"slot", "pon", "onu", "mac", "modelo", "modo", "online"}));
    EXPECT_EQ(Coluna("onu"), (V{"1", "2", "3"}));  // the legend after the summary line is not an ONU
    EXPECT_EQ(Coluna("mac"), (V{"FHTT00000001", "FHTT00000002", "FHTT00000003"}));
    EXPECT_EQ(Coluna("modelo"), (V{"HG6143D", "AN5506-04-F1", "HG6143D"}));
    EXPECT_EQ(Coluna("modo"), (V{"phy_id", "phy_id", "phy_id"}));
    EXPECT_EQ(Coluna("online"), (V{"True", "False", "True"}));
}

TEST_F(CliOperacoes, ServiceVlansInBothForms) {
    Conectar("V104R000");  // fixed columns
    // The columns are the same for both forms of the answer; what changes is which of them the OLT
    // fills, so callers must expect empty cells.
    ASSERT_TRUE(s.Vlan.LocalAndServiceOutter(t)) << s.LastError;
    EXPECT_EQ(Nomes(), (V{"ServiceVlan", "name", "type", "VlanBegin", "VlanEnd", "UplinkPort", "UntagTag"}));
    EXPECT_EQ(Coluna("name"), (V{"internet", "iptv", "voz São José"}));  // a Windows-1252 name, columns counted right
    EXPECT_EQ(Coluna("ServiceVlan"), (V{"100", "200", "300"}));
    EXPECT_EQ(Coluna("type"), (V{"data", "multicast", "voip"}));
    EXPECT_EQ(Coluna("VlanBegin"), (V{"100", "200", "300"}));
    EXPECT_EQ(Coluna("VlanEnd"), (V{"199", "209", "349"}));
    EXPECT_EQ(Coluna("UplinkPort"), (V{"", "", ""}));
    EXPECT_EQ(Coluna("UntagTag"), (V{"", "", ""}));

    Conectar("VR3.0");  // blocks
    ASSERT_TRUE(s.Vlan.LocalAndServiceOutter(t)) << s.LastError;
    EXPECT_EQ(Coluna("name"), (V{"internet", "iptv", "voz São José"}));
    // The block form carries no VLAN number, so the cell is null. Nulo is asked directly because
    // the text of a cell would not show that difference clearly.
    EXPECT_TRUE(t.Nulo(0, "ServiceVlan"));
    EXPECT_EQ(Coluna("VlanEnd"), (V{"199", "209", "349"}));
    // This column and UntagTag come from one line of the block: "19:1(tagged)" is split into the
    // port "19:1" and the word "tagged".
    EXPECT_EQ(Coluna("UplinkPort"), (V{"19:1", "19:2", "19:1"}));
    EXPECT_EQ(Coluna("UntagTag"), (V{"tagged", "tagged", "untagged"}));
    EXPECT_EQ(Coluna("type"), (V{"data", "multicast", "voip"}));

    // a block cut short by the end of the answer: false with the reason, the complete VLANs kept
    sim.respostas["show service vlan"] = "service name   : internet\r\nvlan begin     : 100\r\nvlan end       : 199\r\n"
                                         "uplink port    : 19:1(tagged)\r\nservice type   : data\r\n\r\n"
                                         "service name   : iptv\r\nvlan begin     : 200\r\n";
    // Cleared first, so the message checked below must come from this call and not from an earlier
    // one.
    s.LastError.clear();
    EXPECT_FALSE(s.Vlan.LocalAndServiceOutter(t));
    // rfind with position 0 can match only at the start, so this tests the beginning of the
    // message and allows more text after it.
    EXPECT_EQ(s.LastError.rfind("VLAN de serviço incompleta na resposta da OLT", 0), 0u) << s.LastError;
    // The iptv block stops after its "vlan begin" line, so it adds no row, while internet was
    // complete and stays.
    EXPECT_EQ(Coluna("name"), (V{"internet"}));
}

TEST_F(CliOperacoes, EdgeAnswers) {
    Conectar("VR3.2");
    // The key is the exact command text, so a canned answer applies only when the client sends
    // that very line.
    sim.respostas["show rtt_value slot 1 link 2 onu 3"] = "ONU RTT VALUE = 120\r\nonu rtt value = 135 (m)\r\n";
    EXPECT_EQ(s.Onu.Distancia(1, 2, 3), 135);  // the second line wins
    sim.respostas["show system onusum authed_and_online"] = "\r\nno ONU on this OLT\r\n";
    int total = -1, onlines = -1;
    // An answer without counts is a success with zeros, not a failure. The -1 starting values
    // prove that the operation wrote both.
    EXPECT_TRUE(s.OLT.OnusTotal(total, onlines));
    EXPECT_EQ(total, 0);
    EXPECT_EQ(onlines, 0);
    sim.respostas["show onu_state slot 1 link 2 onulist 3"] = "ONU 1-2-3 IS ACTIVE\r\n";  // compared in lower case
    EXPECT_TRUE(s.Onu.Ligada(1, 2, 3));
}

TEST_F(CliOperacoes, LanOfBothFamilies) {
    for (const char* firmware : {"VR3.2", "V104R000"}) {
        Conectar(firmware);
        ASSERT_TRUE(s.Onu.Lan.ListarPortas(1, 2, 3, t)) << s.LastError;
        // One set of expected values serves both families, although their commands and directories
        // differ: the caller should not notice which firmware answered.
        EXPECT_EQ(Coluna("port"), (V{"1", "2"}));
        EXPECT_EQ(Coluna("port_connect"), (V{"Linked", "Not Linked"}));
        EXPECT_EQ(Coluna("flow_control"), (V{"False", "False"}));
        EXPECT_EQ(Coluna("port_phy_state"), (V{"True", "True"}));
        EXPECT_EQ(Coluna("port_rate"), (V{"1000M", "auto"}));
        EXPECT_EQ(Coluna("loopback_status"), (V{"normal", "normal"}));

        ASSERT_TRUE(s.Onu.Lan.ListarIP(1, 2, 3, t)) << s.LastError;
        EXPECT_EQ(Nomes(), (V{"ativado", "lease", "ip", "gw", "inicial", "final", "tipo", "dns1", "dns2"}));
        ASSERT_EQ(t.Linhas(), 1u) << firmware;
        // Compares cell by cell, type included. The texts are written as std::string so that the
        // expected cells hold strings, as the reader's do.
        EXPECT_EQ(t.Dados()[0], (Tabela::Linha{true, 86400, std::string("127.168.1.1"), std::string("127.168.1.254"),
                                               std::string("127.168.1.100"), std::string("127.168.1.200"), std::string("manual"),
                                               std::string("8.8.8.8"), std::string("1.1.1.1")}))
            << firmware;
    }
    // a listing that fails still hands over its columns
    EXPECT_FALSE(s.Onu.Lan.ListarPortas(1, 2, 9, t));
    // The table last held the nine columns of ListarIP, so finding eight proves that a failed
    // listing still replaces the old columns.
    EXPECT_EQ(t.Colunas().size(), 8u);
}

TEST_F(CliOperacoes, WifiRowsPerSsidWithTheRadioValues) {
    Conectar("V104R000");
    ASSERT_TRUE(s.Onu.WIFI.Listar(1, 2, 3, t)) << s.LastError;
    // One row for each SSID. Channel, power, width and country belong to the radio and are
    // repeated on both rows.
    ASSERT_EQ(t.Linhas(), 2u);
    EXPECT_EQ(Coluna("ssid"), (V{"Café da Maria", "visitas"}));
    EXPECT_EQ(Coluna("canal"), (V{"0", "0"}));
    // The columns ending in 2 hold the readable form of the raw value beside them: channel "0"
    // becomes "Auto".
    EXPECT_EQ(Coluna("canal2"), (V{"Auto", "Auto"}));
    EXPECT_EQ(Coluna("potencia2"), (V{"100%", "100%"}));
    EXPECT_EQ(Coluna("largura2"), (V{"20/40Mhz", "20/40Mhz"}));
    EXPECT_EQ(Coluna("pais"), (V{"BR", "BR"}));
    EXPECT_EQ(Coluna("seguranca2"), (V{"WPA2 PSK", "WPA/WPA2 PSK"}));
    EXPECT_EQ(Coluna("senha"), (V{"chave-da-maria", "chave-visitas"}));
    EXPECT_EQ(Coluna("encrypt"), (V{"AES", "TKIP"}));
    EXPECT_EQ(Coluna("ssid_ativo"), (V{"True", "False"}));
    // An SSID can be visible or hidden independently of its name being listed: a hidden one still
    // has its row.
    EXPECT_EQ(Coluna("ssid_visivel"), (V{"True", "False"}));
}

TEST_F(CliOperacoes, WebUsersInEachFamilysColumns) {
    for (const char* firmware : {"VR3.0", "", "V104R000"}) {
        Conectar(firmware);
        ASSERT_TRUE(s.Onu.Usuarios.Listar(1, 2, 3, t)) << s.LastError;
        // The OLT lays these users out differently by family, yet names, order and values must
        // come out the same for the three firmwares.
        EXPECT_EQ(Nomes(), (V{"item", "login", "senha", "grupo"}));
        EXPECT_EQ(Coluna("item"), (V{"1", "2"})) << firmware;
        EXPECT_EQ(Coluna("login"), (V{"admin", "joão"})) << firmware;
        EXPECT_EQ(Coluna("senha"), (V{"s3nh4Forte", "outra"})) << firmware;
        EXPECT_EQ(Coluna("grupo"), (V{"admin", "user"})) << firmware;
    }
}

TEST_F(CliOperacoes, ManagementAccessListedSwitchedAndListedAgain) {
    for (const char* firmware : {"VR3.2", "V104R000"}) {
        // The simulator keeps its settings between the two passes, so they are put back here;
        // otherwise the second family would start from port 8080 and the switches left by the
        // first. The reference matters, because a copy would leave the simulator unchanged.
        auto& o = sim.olt.onus[0];  // ONU 1-2-3 as it left the factory
        o.config = o.web = true;
        o.telnet = o.webRemoto = o.telnetRemoto = false;
        o.portaWeb = 80;
        Conectar(firmware);
        ASSERT_TRUE(s.Onu.AcessoRemoto.Listar(1, 2, 3, t)) << s.LastError;
        // The cells are config, console, telnet, web, web port, then web and telnet access from
        // outside. The factory state gives true, true, false, true, 80, false, false.
        EXPECT_EQ(t.Dados()[0], (Tabela::Linha{true, true, false, true, 80, false, false}));
        // FRetorno holds the lines of the last answer, here in the rewritten form that the reader
        // of this table works on, with underscores in place of the colon and blanks.
        EXPECT_NE(std::find(s.FRetorno.begin(), s.FRetorno.end(), "web_service_port_80"), s.FRetorno.end());  // kept rewritten
        // The first argument is the config switch, the second telnet and the fifth remote web
        // access. The console has no argument: the command enables it, so its cell stays true in
        // the next listing.
        ASSERT_TRUE(s.Onu.AcessoRemoto.AtivaAcessoRemoto(1, 2, 3, false, true, false, false, true, 8080)) << s.LastError;
        ASSERT_TRUE(s.Onu.AcessoRemoto.Listar(1, 2, 3, t));
        // Listing again proves that the OLT took the settings, which the true result of the change
        // alone would not show.
        EXPECT_EQ(t.Dados()[0], (Tabela::Linha{false, true, true, false, 8080, true, false})) << firmware;
        // a port the ONU refuses: the OLT's failure
        EXPECT_FALSE(s.Onu.AcessoRemoto.AtivaAcessoRemoto(1, 2, 3, true, true, true, true, true, 70000));
        // 70000 is beyond the largest TCP port, 65535. The refusal arrives as an OLT failure, with
        // the same fixed start as other refused commands.
        EXPECT_EQ(s.LastError.substr(0, 16), "Comando falhou!\r");
    }
}

}  // namespace
}  // namespace orvalis

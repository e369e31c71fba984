/*
 * Turns a typed command into the text an OLT of the chosen firmware family would print. Responder
 * builds a table of directory, word pattern and reply function for that family, Casar compares the
 * typed words with a pattern and collects its numbers and names, and the reply function puts the
 * answer together, mostly with F. The constructor fills the ONUs, VLANs and web users the replies
 * read. One set command in the table changes an ONU, so later show commands print the new values.
 * Nothing here locks, so calls on one object must not overlap.
 */
#include "sim/cli_sim_olt.hpp"

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <sstream>

namespace orvalis::sim {

namespace {

// The attribute makes the compiler check the arguments against the format as it does for printf,
// so a std::string has to be passed through c_str().
std::string F(const char* formato, ...) __attribute__((format(printf, 1, 2)));
std::string F(const char* formato, ...) {
    // vsnprintf cuts the result at 511 characters without a sign, so one call should print a row
    // or a small block; longer replies join several calls or plain strings.
    char buf[512];
    va_list a;
    va_start(a, formato);
    std::vsnprintf(buf, sizeof buf, formato, a);
    va_end(a);
    return buf;
}

// Splits on white space: repeated blanks count as one, and an empty line gives no words.
std::vector<std::string> Palavras(const std::string& texto) {
    std::istringstream in(texto);
    std::vector<std::string> r;
    for (std::string p; in >> p;) r.push_back(p);
    return r;
}

// What the placeholders of a pattern matched, numbers and words apart, each in typing order. "slot
// %d link %d onu %d" against "slot 1 link 2 onu 3" gives n = {1, 2, 3}. The reply functions index
// by position, so a changed pattern needs its indexes changed too.
struct Argumentos {
    std::vector<int> n;
    std::vector<std::string> s;
};

// "%d" takes a number, "%s" a word, anything else must be typed as it is
bool Casar(const std::string& padrao, const std::string& comando, Argumentos& a) {
    // Both sides are split the same way, so a placeholder must be a whole word of the pattern, and
    // the word counts must agree before the loop indexes both lists.
    auto p = Palavras(padrao), c = Palavras(comando);
    if (p.size() != c.size()) return false;
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] == "%d") {
            // Digits alone count as a number: "-1" or "2a" is a mismatch and never reaches
            // std::stoi. What was collected before a mismatch stays in a, so each attempt needs an
            // empty Argumentos.
            if (c[i].find_first_not_of("0123456789") != std::string::npos) return false;
            a.n.push_back(std::stoi(c[i]));
        } else if (p[i] == "%s") {
            a.s.push_back(c[i]);
        } else if (p[i] != c[i]) {
            return false;
        }
    }
    return true;
}

const char* Chave(bool ligado) { return ligado ? "enable" : "disable"; }

constexpr const char* kFalhou = "Command executes failed.\r\n";

}  // namespace

// All three ONUs sit on slot 1, PON 2. ONU 2 is offline and has a negative temperature, 1 and 3
// are online; fields not set here keep the defaults of the struct.
OLTSimulada::OLTSimulada() {
    OnuSimulada a, b, c;
    a.slot = b.slot = c.slot = 1;
    a.pon = b.pon = c.pon = 2;
    a.onu = 1, a.serial = "FHTT00000001";
    b.onu = 2, b.serial = "FHTT00000002", b.modelo = "AN5506-04-F1", b.versaoHw = "RP0A10B", b.online = false, b.sinal = "-27.80";
    b.temperatura = "-3.50", b.rtt = 2210;
    c.onu = 3, c.serial = "FHTT00000003", c.sinal = "-19.04", c.rtt = 988;
    onus = {c, a, b};  // the OLT keeps its own order
    // The VLANs are out of numeric order as well; 300 has the accented bytes and the untagged
    // uplink.
    vlans = {{300, "voz S\xE3o Jos\xE9", "voip", 300, 349, "19:1", false}, {100, "internet", "data", 100, 199, "19:1", true},
             {200, "iptv", "multicast", 200, 209, "19:2", true}};
    // None of the ONUs above has this serial, so a search for it gets the reply that gives no
    // position.
    seriaisEmUso = {"FHTT0000RESV"};
    usuariosWeb = {{"1", "admin", "s3nh4Forte", "admin"}, {"2", "jo\xE3o", "outra", "user"}};
}

// The pointer goes into onus and is good until that vector changes; an address with no ONU gives
// nullptr.
OnuSimulada* OLTSimulada::Onu(int slot, int pon, int onu) {
    for (auto& o : onus)
        if (o.slot == slot && o.pon == pon && o.onu == onu) return &o;
    return nullptr;
}

std::optional<std::string> OLTSimulada::Responder(const std::string& firmware, const std::string& diretorio, const std::string& comando) {
    // Directory and keyword are chosen twice. "VR3.2" has "gpononu" with "link" both times and
    // "V104R000" has "onu" with "pon", but "" mixes them: ONU state and optics in "onu" with
    // "pon", LAN commands in "gpononu" with "link".
    const bool link = firmware == "VR3.0" || firmware == "VR3.2", rp1000 = firmware == "V104R000";
    // The blanks inside these keywords keep them separate words once they are joined into a
    // pattern.
    const std::string onuDir = link ? "gpononu" : "onu", w = link ? " link " : " pon ";
    // the customer-side commands: RP1000 in "onu" with "pon", the others in "gpononu" with "link"
    const std::string ladoDir = rp1000 ? "onu" : "gpononu", lw = rp1000 ? " pon " : " link ";
    using Saida = std::function<std::string(const Argumentos&)>;
    // Wraps a reply about one ONU: the first three numbers of the command are taken as slot, PON
    // and ONU, so the pattern must hold at least three, and an unknown address gets a failure
    // text. The returned function keeps its own copy of f, whose parameter is gone by the time the
    // reply runs.
    auto porOnu = [this](std::function<std::string(OnuSimulada&)> f) {
        return [this, f](const Argumentos& a) -> std::string {
            OnuSimulada* o = Onu(a.n[0], a.n[1], a.n[2]);
            return o ? f(*o) : std::string("ONU is not exist!\r\n") + kFalhou;
        };
    };
    struct Entrada {
        std::string diretorio, padrao;
        Saida saida;
    };
    // Built anew on each call, since directories and patterns depend on the firmware. On "VR3.2"
    // the first pattern becomes "show rtt_value slot %d link %d onu %d".
    const std::vector<Entrada> arvore = {
        {onuDir, "show rtt_value slot %d" + w + "%d onu %d",
         porOnu([w](OnuSimulada& o) { return F("\r\n  slot %d%s%d onu %d : ONU RTT VALUE = %d (m)\r\n", o.slot, w.c_str(), o.pon, o.onu, o.rtt); })},
        {onuDir, "show onu_last_on_and_off_time slot %d" + w + "%d onu %d", porOnu([](OnuSimulada& o) {
             // Both times are fixed, whether the ONU is online or not.
             return F("\r\nLAST_ON_TIME and LAST_OFF_TIME of ONU %d-%d-%d\r\nLast On Time = 2026-12-10 08:15:30\r\n"
                      "Last Off Time = 2026-12-09 23:59:01\r\n\r\n",
                      o.slot, o.pon, o.onu);
         })},
        {onuDir, "show onu_state slot %d" + w + "%d onulist %d",
         porOnu([](OnuSimulada& o) { return F("\r\nONU %d-%d-%d is %sactive.\r\n", o.slot, o.pon, o.onu, o.online ? "" : "not "); })},
        {onuDir, "show optic_module slot %d" + w + "%d onu %d", porOnu([](OnuSimulada& o) {
             // An offline ONU gets an error although it exists; ONU 2 of the starting data takes
             // this path.
             if (!o.online) return std::string("ONU is offline!\r\n") + kFalhou;
             // Only the temperature and the OLT receive power come from the ONU. The latter is the
             // same field the PON list prints, so both commands agree.
             return "\r\n-----ONU OPTIC MODULE PARAMETER-----\r\nNAME            VALUE      UNIT\r\n"
                    "---------------------------------\r\nTYPE          : 20         (KM)\r\n"
                    "TEMPERATURE   : " + o.temperatura + "      ('C)\r\nVOLTAGE       : 3.28       (V)\r\n"
                    "BIAS CURRENT  : 11.58      (mA)\r\nSEND POWER    : 2.13       (Dbm)\r\n"
                    "RECV POWER    : -19.34     (Dbm)\r\nOLT RECV POWER: " + o.sinal + "     (Dbm)\r\n\r\n";
         })},
        {link ? "gponline" : "onu", link ? "show sn_with_onu sn %s" : "show onu-authinfo phy-id %s",
         [this](const Argumentos& a) -> std::string {
             // Reserved serials are tested first, so a serial held in both places gets this short
             // answer. The comparison is exact, letter case included.
             if (seriaisEmUso.count(a.s[0])) return "\r\nThe sn is used.\r\n";
             for (auto& o : onus)
                 if (o.serial == a.s[0]) return F("\r\n ONU: %d-%d-%d\r\n  AuthType : phy-id\r\n  OnuType  : %s\r\n\r\n", o.slot, o.pon, o.onu, o.modelo.c_str());
             return "\r\nONU is not auth!\r\n";
         }},
        {link ? "gponline" : "onu", "show system onusum authed_and_online",
         [this](const Argumentos&) {
             int online = 0;
             // Adding a bool adds 0 or 1; the starting data gives a sum of 3 with 2 online.
             for (auto& o : onus) online += o.online;
             return F("\r\nONU authed sum %zu, online sum %d.\r\n", onus.size(), online);
         }},
        {"", "showcard",
         [](const Argumentos&) {
             // Fixed text. A temperature line stands between the rows and card 10 comes after 19,
             // so whoever parses it meets a line that is no card and numbers out of order.
             return std::string("\r\n--------------- CARD INFO ---------------\r\n"
                                "CARD   EXIST   CONFIG   DETECT   DETAIL\r\n"
                                "1      YES     GC8B     GC8B     MATCH\r\n"
                                "2      NO      NONE     NONE     ---\r\n"
                                "9      YES     HSWA     HSWA     MATCH\r\n"
                                "19     YES     GU6F     GU6F     MATCH    (uplink)\r\n"
                                "\r\n  Board temperature check: 42 C\r\n"
                                "10     YES     PWR      PWR      MATCH\r\n");
         }},
        {"gponline", "show optic_module slot %d link %d",
         [this](const Argumentos& a) {
             std::string r = "\r\n-----PON OPTIC MODULE RECEIVE POWER-----\r\n";
             int n = 0;
             // The count is printed ahead of the rows, so the ONUs are walked twice and both
             // conditions must stay the same. Slot 1, PON 2 starts with ITEM=2 and the rows of
             // ONUs 3 and 1, as ONU 2 is offline.
             for (auto& o : onus) n += o.slot == a.n[0] && o.pon == a.n[1] && o.online;
             r += F("ONU_NO\tRECV_POWER\tUNIT\tITEM=%d\r\n", n);
             for (auto& o : onus)
                 if (o.slot == a.n[0] && o.pon == a.n[1] && o.online) r += F("%d\t%s\t(dBm)\r\n", o.onu, o.sinal.c_str());
             return r + "\r\n";
         }},
        {"gpononu", "show onu_ver slot %d link %d",
         [this](const Argumentos& a) {
             std::string r = "\r\n-----ONU VERSION INFO-----\r\nONU_ID\tCONFIG_TYPE\tREAL_TYPE\tSOFT_VER\tHARD_VER\tCFG_VER\r\n"
                             "------------------------------------------------------------\r\n";
             // Offline ONUs are listed too, with an empty REAL_TYPE: the row of ONU 2 has two tabs
             // together after its model, and its columns keep their places only if it is split at
             // each tab.
             for (auto& o : onus)
                 if (o.slot == a.n[0] && o.pon == a.n[1])
                     r += F("%3d\t%s\t%s\tRP2613\t%s\tV1.0\r\n", o.onu, o.modelo.c_str(), o.online ? o.modelo.c_str() : "", o.versaoHw.c_str());
             return r + "\r\n";
         }},
        {"gpononu", "show authorization slot %d link %d",
         [this](const Argumentos& a) {
             std::string r = F("\r\n-----ONU AUTH LIST, SLOT=%d, LINK=%d-----\r\n", a.n[0], a.n[1]);
             r += "SLOT PON ONU TYPE          AUTH    ST  PHY_ID        PWD\r\n"
                  "------------------------------------------------------------\r\n";
             int n = 0;
             for (auto& o : onus)
                 if (o.slot == a.n[0] && o.pon == a.n[1]) {
                     r += F("  %-4d %-3d %-3d %-13s phy_id  %-3s %-13s\r\n", o.slot, o.pon, o.onu, o.modelo.c_str(), o.online ? "up" : "dn",
                            o.serial.c_str());
                     ++n;
                 }
             // ITEM and Authorized are the same count: 3 for slot 1, PON 2 at the start, 0 for a
             // PON without ONUs, which still gets the heading.
             return r + F("\r\nITEM=%d  Authorized=%d  Preauthorized=0  Reserved=0\r\n  (ST up means the ONU answers now, dn that it does not)\r\n", n, n);
         }},
        {"vlan", rp1000 ? "show service_vlan all" : "show service vlan",
         [this, rp1000](const Argumentos&) {
             std::string r;
             if (rp1000) {
                 r = "ServiceVlan     Name                        Type       Begin        End\r\n"
                     "--------------------------------------------------------------------------\r\n";
                 // The number in 4 columns plus 12 blanks fills the 16 columns of the first
                 // heading.
                 for (auto& v : vlans)
                     r += F("%-4d%12s%-27s %-10s %5d%8s%6d\r\n", v.numero, "", v.nome.c_str(), v.tipo.c_str(), v.inicio, "", v.fim);
                 return r + "\r\n";
             }
             // One block per VLAN instead of a row, and without v.numero: here a service is known
             // by its name and its range.
             for (auto& v : vlans)
                 r += F("\r\n%-15s: %s\r\n%-15s: %d\r\n%-15s: %d\r\n%-15s: %s(%s)\r\n%-15s: %s\r\n", "service name", v.nome.c_str(), "vlan begin",
                        v.inicio, "vlan end", v.fim, "uplink port", v.uplink.c_str(), v.tagged ? "tagged" : "untagged", "service type",
                        v.tipo.c_str());
             return r + "\r\n";
         }},
        {ladoDir, "show feport_status slot %d" + lw + "%d onu %d", porOnu([](OnuSimulada&) {
             std::string r = "\r\n-----ONU FE PORT STATUS, ITEM=2-----\r\n";
             // ITEM=2 in the heading is plain text and has to agree with the number of turns of
             // this loop.
             for (int p = 1; p <= 2; ++p)
                 r += F("PORT ID = %d\r\nPORT CONNECT      : %s\r\nFLOW CONTROL      : disable\r\nPORT PHY STATE    : enable\r\n"
                        "AUTO NEGOTIATE    : enable\r\nPORT RATE         : %s\r\nPORT MODE         : full\r\nLOOPBACK STATUS   : normal\r\n\r\n",
                        p, p == 1 ? "Linked" : "Not Linked", p == 1 ? "1000M" : "auto");
             return r;
         })},
        {ladoDir, "show user_dhcp_serv_para_cfg slot %d" + lw + "%d onu %d", porOnu([rp1000](OnuSimulada&) {
             std::string r = "\r\nLAN IP            : 127.168.1.1\r\nLEASE TIME        : 86400\r\nDHCP SERVER       : enable\r\n"
                             "START IP          : 127.168.1.100\r\nEND IP            : 127.168.1.200\r\n";
             // RP1000 prints the first DNS server before the DNS type
             r += rp1000 ? "PRIMARY DNS       : 8.8.8.8\r\nDNS TYPE          : manual\r\n"
                         : "DNS TYPE          : manual\r\nPRIMARY DNS       : 8.8.8.8\r\n";
             return r + "SECONDARY DNS     : 1.1.1.1\r\nGATEWAY           : 127.168.1.254\r\n\r\n";
         })},
        {rp1000 ? "onu\\lan" : "gpononu", "show wifi_serv slot %d" + lw + "%d onu %d", porOnu([](OnuSimulada&) {
             // The two networks are worded differently: "WPA2PSK" against "wpa_psk/wpa2psk", and
             // the second has no update time line.
             return std::string("\r\n-----WIFI SERVICE CONFIG INFO-----\r\nWIFI STATE      : enable\r\nCOUNTRY         : br\r\n"
                                "CHANNEL         : 0\r\nSTANDARD        : 802.11b/g/n\r\nTX POWER        : 20\r\n"
                                "FREQUENCY       : 2.4G\r\nBANDWIDTH       : 20MHz/40MHz\r\n\r\n"
                                "SSID Index: 1\r\nSSID Name       : Caf\xE9 da Maria\r\nSSID State      : enable\r\n"
                                "SSID Hide       : disable\r\nAuth Mode       : WPA2PSK\r\nEncrypt Type    : aes\r\n"
                                "WPA Share Key   : chave-da-maria\r\nWPA Update Time : 86400\r\n\r\n"
                                "SSID Index: 2\r\nSSID Name       : visitas\r\nSSID State      : disable\r\n"
                                "SSID Hide       : enable\r\nAuth Mode       : wpa_psk/wpa2psk\r\nEncrypt Type    : tkip\r\n"
                                "WPA Share Key   : chave-visitas\r\n\r\n");
         })},
        {rp1000 ? "onu" : (link ? "gpononu" : "onu"), "show web_cfg_mng slot %d" + lw + "%d onu %d", porOnu([this, rp1000](OnuSimulada&) {
             std::string r = "\r\nITEM  NAME                PASSWORD                          GROUP\r\n"
                             "-------------------------------------------------------------------\r\n";
             // The users belong to the OLT object, so each ONU shows the same list. u[0] goes
             // through std::stoi and must start with a number.
             for (auto& u : usuariosWeb)
                 r += rp1000 ? F("%3d   %-32s %-32s %-10s\r\n", std::stoi(u[0]), u[1].c_str(), u[2].c_str(), u[3].c_str())
                             : F("%3d  %-16s %-32s %-10s\r\n", std::stoi(u[0]), u[1].c_str(), u[2].c_str(), u[3].c_str());
             return r + "\r\n";
         })},
        {ladoDir, "show onu_local_manage_config slot %d pon %d onu %d", porOnu([](OnuSimulada& o) {
             // This command is typed with "pon" in all families, while the set command below
             // follows lw. console_switch prints as enable whatever was set, since its value is
             // not kept.
             return F("\r\nonu_local_manage_config of ONU %d-%d-%d\r\nconfig_enable_switch: %s\r\nconsole_switch: enable\r\n"
                      "telnet_switch: %s\r\nweb_switch: %s\r\nweb_service_port: %d\r\nweb_ani_switch: %s\r\ntelnet_ani_switch: %s\r\n\r\n",
                      o.slot, o.pon, o.onu, Chave(o.config), Chave(o.telnet), Chave(o.web), o.portaWeb, Chave(o.webRemoto),
                      Chave(o.telnetRemoto));
         })},
        {ladoDir,
         "set onu_local_manage_config slot %d" + lw + "%d onu %d config_enable_switch %s console_switch %s telnet_switch %s web_switch %s "
         "web_port %d web_ani_switch %s tel_ani_switch %s",
         [this](const Argumentos& a) -> std::string {
             // porOnu would pass on the ONU but not the typed switches, so the lookup is done
             // here. All checks come before the first write, and a refused command leaves the ONU
             // as it was.
             OnuSimulada* o = Onu(a.n[0], a.n[1], a.n[2]);
             for (const auto& s : a.s)
                 if (s != "enable" && s != "disable") return std::string("Invalid switch value!\r\n") + kFalhou;
             if (!o || a.n[3] < 1 || a.n[3] > 65535) return kFalhou;
             auto ligado = [&](size_t i) { return a.s[i] == "enable"; };
             // Switches count in typing order: 0 config, 1 console, 2 telnet, 3 web, 4 web_ani, 5
             // tel_ani. Number 1 is checked above but has no field to go to. The port is n[3],
             // after slot, PON and ONU.
             o->config = ligado(0), o->telnet = ligado(2), o->web = ligado(3), o->webRemoto = ligado(4), o->telnetRemoto = ligado(5);
             o->portaWeb = a.n[3];
             return "\r\nset onu local manage config ok!\r\n";
         }},
    };
    // The first entry that fits answers, and each one starts with empty arguments so that a half
    // match leaves nothing behind.
    for (const auto& e : arvore) {
        Argumentos a;
        if (e.diretorio == diretorio && Casar(e.padrao, comando, a)) return e.saida(a);
    }
    return std::nullopt;
}

}  // namespace orvalis::sim

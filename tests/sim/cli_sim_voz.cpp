/*
 * Answers voice commands typed at the simulated OLT and keeps the configuration those commands
 * build. Responder splits a line into words, takes the first two as the command, and tries one
 * branch after another, matching on directory, firmware and command. Most branches read the
 * remaining words through LerArgumentos against a small grammar and check presence and numbers
 * before changing state. The state is four maps (users, POTS ports, DHCP and PPPoE uplinks) that
 * test fixtures also fill and read, all under one mutex. What one command stores is what later
 * "show" commands print and what call tests depend on.
 */
#include "sim/cli_sim_voz.hpp"

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>

namespace orvalis::sim {

namespace {

// Splits on any run of whitespace, so repeated blanks collapse and an empty line gives no words.
// There is no quoting: a value containing a space becomes two words.
std::vector<std::string> Palavras(const std::string& linha) {
    std::istringstream in(linha);
    std::vector<std::string> w;
    for (std::string p; in >> p;) w.push_back(p);
    return w;
}

std::string Baixo(std::string s) {
    // The cast matters because tolower is undefined for a negative char, which is what a byte
    // above 127 becomes where char is signed.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Accepts an optional minus sign followed by digits, up to nine characters in all, so stoi can
// never overflow an int. "-5" and "007" pass; "+5", "12a" and a ten-digit number give nothing.
std::optional<int> Numero(const std::string& s) {
    if (s.empty() || s.size() > 9) return std::nullopt;
    size_t i = s[0] == '-' ? 1 : 0;
    // The first test catches a lone "-", for which all_of would run over an empty range and answer
    // true.
    if (i == s.size() || !std::all_of(s.begin() + long(i), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    return std::stoi(s);
}

std::string Mascara(int prefixo) {
    // Prefix 0 is handled apart because shifting a 32-bit value by 32 is undefined.
    unsigned m = prefixo == 0 ? 0 : 0xFFFFFFFFu << (32 - prefixo);
    char b[32];
    std::snprintf(b, sizeof b, "%u.%u.%u.%u", m >> 24, (m >> 16) & 255, (m >> 8) & 255, m & 255);
    return b;
}

int Prefixo(const std::string& mascara) {
    for (int n = 0; n <= 32; ++n)
        if (Mascara(n) == mascara) return n;
    return -1;
}

// The arguments of a command: each keyword of the grammar followed by its number of words. An
// unknown keyword or a missing word is a syntax error, as the OLT's parser answers it.
using Argumentos = std::map<std::string, std::vector<std::string>>;
// Keywords match in any case and are stored under the grammar's spelling, while values keep the
// case they were typed in. Nothing is checked here about which keywords are required; callers do
// that with Tem or numeros.
std::optional<Argumentos> LerArgumentos(const std::vector<std::string>& w, size_t de, const std::map<std::string, int>& gramatica) {
    Argumentos a;
    for (size_t i = de; i < w.size();) {
        auto g = gramatica.find(Baixo(w[i]));
        // The last word a keyword needs sits at i plus its count, which may not pass the last
        // index. With four words and a keyword at index 2, one value fits (3), but two do not (4).
        if (g == gramatica.end() || i + size_t(g->second) > w.size() - 1) return std::nullopt;
        // A keyword given twice keeps its last values, since the second assignment replaces the
        // first.
        a[g->first] = std::vector<std::string>(w.begin() + long(i) + 1, w.begin() + long(i) + 1 + g->second);
        i += 1 + size_t(g->second);
    }
    return a;
}

// Gives each keyword exactly one value. Callers then change single entries to 0 for bare flags or
// 2 for a pair of words.
std::map<std::string, int> Gramatica(std::initializer_list<const char*> palavras) {
    std::map<std::string, int> g;
    for (const char* p : palavras) g[p] = 1;
    return g;
}

// Checks presence only. Callers rely on it before using at(), which would throw for an absent
// keyword.
bool Tem(const Argumentos& a, std::initializer_list<const char*> obrigatorias) {
    return std::all_of(obrigatorias.begin(), obrigatorias.end(), [&](const char* p) { return a.count(p) > 0; });
}

// Two kinds of refusal: this one mainly for a line that does not parse, kFalhou for a command that
// parsed but has missing, invalid or conflicting values.
const std::string kDesconhecido = "% Unknown command.\r\n";
const std::string kFalhou = "\r\nCommand executes failed.\r\n\r\n";
// With an empty text it yields two line breaks, the answer of a "set" command that succeeds and
// has nothing to say.
std::string Bloco(const std::string& texto) { return "\r\n" + texto + "\r\n"; }

// A fixed uplink interface that no command changes. An empty dns2 means a single address is
// printed, and registro serves as both registrar and proxy address.
struct Interface {
    int indice;
    const char* nome;
    const char* dns1;
    const char* dns2;
    const char* registro;
};
const Interface kInterfaces[] = {{1, "voz", "8.8.8.8", "8.8.4.4", "127.1.1.1"}, {2, "reserva", "9.9.9.9", "", "127.1.1.9"}};

}  // namespace

// Clears the four maps under one lock, so a command running in another thread sees either the old
// configuration or none of it.
void VozOLT::Esvaziar() {
    std::lock_guard t(mutex_);
    usuarios_.clear();
    portas_.clear();
    dhcp_.clear();
    pppoe_.clear();
}

// Stores the user under its own index without validation, replacing any user already there,
// whereas the typed command refuses a taken index.
void VozOLT::Cadastrar(Usuario u) {
    std::lock_guard t(mutex_);
    // Reading u.indice beside std::move(u) is fine: the move is only a cast, and the contents are
    // transferred once the assignment runs.
    usuarios_[u.indice] = std::move(u);
}

// Returns copies in ascending index order, so the caller can inspect them after the lock is
// released.
std::vector<VozOLT::Usuario> VozOLT::Usuarios() {
    std::lock_guard t(mutex_);
    std::vector<Usuario> r;
    for (const auto& [i, u] : usuarios_) r.push_back(u);
    return r;
}

// Replaces the whole port, including its activation and any running call test.
void VozOLT::ConfigurarPorta(Pots p, Porta porta) {
    std::lock_guard t(mutex_);
    portas_[p] = std::move(porta);
}

std::optional<VozOLT::Porta> VozOLT::PortaDe(Pots p) {
    std::lock_guard t(mutex_);
    // Looks up with find because operator[] would create the port, and a mere inspection would
    // then show up in later listings.
    auto i = portas_.find(p);
    if (i == portas_.end()) return std::nullopt;
    return i->second;
}

void VozOLT::DefinirDHCP(Onu o, bool ativo) {
    std::lock_guard t(mutex_);
    dhcp_[o] = ativo;
}

// Replaces the whole uplink. The state text is stored as given and is what the "show" commands
// print.
void VozOLT::DefinirPPPoE(Onu o, UplinkPPPoE u) {
    std::lock_guard t(mutex_);
    pppoe_[o] = std::move(u);
}

// Takes no lock itself: Responder calls it with mutex_ already held, and locking a std::mutex
// twice in one thread is undefined. Users come out in index order, in the layout of the given
// firmware family.
std::string VozOLT::Configuracao(bool rp1000) {
    std::string s = "\r\n!ngn user config\r\n";
    for (const auto& [i, u] : usuarios_) {
        if (rp1000) {
            s += " set new_ngn_uplink_user serv " + u.servico + " vid " + std::to_string(u.vid);
            if (u.svlan) s += " pots enable sv " + std::to_string(*u.svlan);
            s += " serv 0 cus 0 ip_m " + u.modo;
            if (!u.pppoeUsuario.empty()) s += " pppoeu " + u.pppoeUsuario + " passw " + u.pppoeSenha;
            if (!u.dhcpValor.empty()) s += " dhcp_opt enable dhcp_v " + u.dhcpValor;
            if (u.modo == "static")
                s += " public_ip ipv4 " + u.ip + "/" + std::to_string(Prefixo(u.mascara)) + " public_gate ipv4 " + u.gateway;
            if (!u.dominio.empty()) s += " dom " + u.dominio;
            s += " pro " + std::to_string(u.portaProtocolo) + " user_in " + std::to_string(i) + "\r\n";
            // In this family the SIP data has its own command, so the second line appears only
            // once a phone number has been set.
            if (!u.telefone.empty())
                s += " set ngn_uplink_user_port phone " + u.telefone + " usern " + u.sipNome + " sip_user_n " + u.sipLogin +
                     " sip_user_p " + u.sipSenha + " user_in " + std::to_string(i) + "\r\n";
        } else {
            s += " set ngn_uplink_user serv " + u.servico + " ph " + u.telefone + " public_i " + u.ip + " public_s " + u.mascara +
                 " public_g " + u.gateway + " pro " + std::to_string(u.portaProtocolo) + " usern " + u.sipNome + " sip_user_n " +
                 u.sipLogin + " sip_user_p " + u.sipSenha + " user_in " + std::to_string(i) + "\r\n";
        }
    }
    return s + "!ngn user config end\r\n\r\n";
}

// The lock is held from the parse of the command to its answer, making each command atomic. Code
// in here must therefore use the maps directly and not the public methods, which lock the same
// mutex. Nothing is returned for a line shorter than two words or one that no branch claims.
std::optional<std::string> VozOLT::Responder(const std::string& linha, const std::string& dir, const std::string& firmware) {
    auto w = Palavras(linha);
    if (w.size() < 2) return std::nullopt;
    const bool rp1000 = firmware == "V104R000";
    const bool vr3 = firmware == "VR3.0" || firmware == "VR3.2";
    // Which directory holds a command depends on the firmware. VR3.0 uses "ngn" for both
    // variables, V104R000 uses "onu\ngn" for both, and an unknown firmware has users in "onu\ngn"
    // but call tests in "ngn".
    const std::string dirVoz = vr3 ? "ngn" : "onu\\ngn";     // users and port services
    const std::string dirChamada = rp1000 ? "onu\\ngn" : "ngn";  // call tests
    // Only these two words are lowered here. LerArgumentos lowers keywords on its own, but
    // branches that compare w[2] directly, such as the one for "user", are case-sensitive.
    const std::string comando = Baixo(w[0]) + " " + Baixo(w[1]);
    std::lock_guard t(mutex_);

    // slot/pon/onu[/port-word] addressing shared by the per-ONU commands
    auto onuDe = [](const Argumentos& a) {
        // Dereferences without checking, so callers must first have numeros confirm slot, pon and
        // onu.
        return Onu{*Numero(a.at("slot")[0]), *Numero(a.at("pon")[0]), *Numero(a.at("onu")[0])};
    };
    // True when each key is present and its first word is a number; it covers both the at() and
    // the Numero dereference that follow.
    auto numeros = [](const Argumentos& a, std::initializer_list<const char*> chaves) {
        return std::all_of(chaves.begin(), chaves.end(), [&](const char* c) { return a.count(c) && Numero(a.at(c)[0]); });
    };

    // Creates a user under the index the command names. The record is built in a local and stored
    // last, so a refused command leaves the map untouched.
    if (dir == dirVoz && rp1000 && comando == "set new_ngn_uplink_user") {
        auto g = Gramatica({"servicename", "vid", "potsqinqstate", "svlanid", "service_cos", "customer_cos", "ip_mode", "pppoeuser",
                            "password", "dhcp_option60", "dhcp_value", "domainname", "protocol_port", "user_index"});
        g["public_ip"] = g["public_gate"] = 2;
        auto a = LerArgumentos(w, 2, g);
        if (!a) return kDesconhecido;
        if (!Tem(*a, {"servicename", "vid", "service_cos", "customer_cos", "ip_mode", "protocol_port", "user_index"}) ||
            !numeros(*a, {"vid", "service_cos", "customer_cos", "protocol_port", "user_index"}))
            return kFalhou;
        Usuario u;
        u.indice = *Numero(a->at("user_index")[0]);
        u.servico = a->at("servicename")[0];
        u.vid = *Numero(a->at("vid")[0]);
        u.modo = Baixo(a->at("ip_mode")[0]);
        u.portaProtocolo = *Numero(a->at("protocol_port")[0]);
        // Without this keyword svlan stays unset and Configuracao leaves the QinQ part out. With
        // it, both "enable" and a numeric svlanid are required.
        if (a->count("potsqinqstate")) {
            if (a->at("potsqinqstate")[0] != "enable" || !numeros(*a, {"svlanid"})) return kFalhou;
            u.svlan = *Numero(a->at("svlanid")[0]);
        }
        if (a->count("domainname")) u.dominio = a->at("domainname")[0];
        // The address mode decides which optional keywords become mandatory: credentials for
        // PPPoE, a value when option 60 is on for DHCP, address and gateway for static. Other
        // modes fail.
        if (u.modo == "pppoe" || u.modo == "pppoev6") {
            if (!Tem(*a, {"pppoeuser", "password"})) return kFalhou;
            u.pppoeUsuario = a->at("pppoeuser")[0];
            u.pppoeSenha = a->at("password")[0];
        } else if (u.modo == "dhcp" || u.modo == "dhcpv6") {
            if (a->count("dhcp_option60")) {
                if (a->at("dhcp_option60")[0] != "enable" || !a->count("dhcp_value")) return kFalhou;
                u.dhcpValor = a->at("dhcp_value")[0];
            }
        } else if (u.modo == "static") {
            if (!Tem(*a, {"public_ip", "public_gate"})) return kFalhou;
            const auto& ip = a->at("public_ip");
            auto barra = ip[1].find('/');
            int prefixo = -1;
            if (barra != std::string::npos) prefixo = Numero(ip[1].substr(barra + 1)).value_or(-1);
            if ((ip[0] != "ipv4" && ip[0] != "ipv6") || prefixo < 0 || prefixo > 32) return kFalhou;
            u.ip = ip[1].substr(0, barra);
            u.mascara = Mascara(prefixo);
            u.gateway = a->at("public_gate")[1];
        } else {
            return kFalhou;
        }
        // Checked only after the arguments are valid, so a malformed command is answered for its
        // form even when the index is taken.
        if (usuarios_.count(u.indice)) return Bloco("The user index " + std::to_string(u.indice) + " already exists.") + kFalhou;
        usuarios_[u.indice] = u;
        return Bloco("");
    }
    // Second step for this family: it adds phone and SIP account to a user that "set
    // new_ngn_uplink_user" has already created, and fails when that index does not exist.
    // Repeating it overwrites the four fields.
    if (dir == dirVoz && rp1000 && comando == "set ngn_uplink_user_port") {
        auto a = LerArgumentos(w, 2, Gramatica({"phone", "usern", "sip_user_n", "sip_user_p", "user_in"}));
        if (!a) return kDesconhecido;
        if (!Tem(*a, {"phone", "usern", "sip_user_n", "sip_user_p", "user_in"}) || !numeros(*a, {"user_in"})) return kFalhou;
        auto u = usuarios_.find(*Numero(a->at("user_in")[0]));
        if (u == usuarios_.end()) return kFalhou;
        u->second.telefone = a->at("phone")[0];
        u->second.sipNome = a->at("usern")[0];
        u->second.sipLogin = a->at("sip_user_n")[0];
        u->second.sipSenha = a->at("sip_user_p")[0];
        return Bloco("");
    }
    // The other families create a user in one command with every field mandatory, identified by
    // phone number instead of a typed index.
    if (dir == dirVoz && !rp1000 && comando == "set ngn_uplink_user") {
        auto a = LerArgumentos(w, 2, Gramatica({"servicename", "phone", "public_ip", "public_subnet", "public_gate", "protocol_port",
                                                "username", "sip_user_name", "sip_user_password"}));
        if (!a) return kDesconhecido;
        // The phone must be numeric, which through Numero also limits it to nine characters, yet
        // it is stored as text so leading zeros survive. The subnet must be a mask that Prefixo
        // recognises.
        if (!Tem(*a, {"servicename", "phone", "public_ip", "public_subnet", "public_gate", "protocol_port", "username",
                      "sip_user_name", "sip_user_password"}) ||
            !numeros(*a, {"phone", "protocol_port"}) || Prefixo(a->at("public_subnet")[0]) < 0)
            return kFalhou;
        // Numbers are compared as text, so "0100" and "100" count as different phones.
        for (const auto& [i, u] : usuarios_)
            if (u.telefone == a->at("phone")[0]) return Bloco("The phone number is already used.") + kFalhou;
        Usuario u;
        // With 1 and 3 taken the search stops at 2, so the index of a deleted user is given out
        // again.
        u.indice = 1;  // the OLT takes the lowest free index
        while (usuarios_.count(u.indice)) ++u.indice;
        u.servico = a->at("servicename")[0];
        u.telefone = a->at("phone")[0];
        u.ip = a->at("public_ip")[0];
        u.mascara = a->at("public_subnet")[0];
        u.gateway = a->at("public_gate")[0];
        u.portaProtocolo = *Numero(a->at("protocol_port")[0]);
        u.sipNome = a->at("username")[0];
        u.sipLogin = a->at("sip_user_name")[0];
        u.sipSenha = a->at("sip_user_password")[0];
        usuarios_[u.indice] = u;
        return Bloco("");
    }
    // The verb differs by family: "no" for V104R000 and for an unknown firmware, "del" for the
    // others.
    if (dir == dirVoz && comando == ((rp1000 || firmware.empty()) ? "no ngn_uplink_user" : "del ngn_uplink_user")) {
        if (w.size() != 4 || Baixo(w[2]) != "index" || !Numero(w[3])) return kDesconhecido;
        int i = *Numero(w[3]);
        // erase returns how many entries it removed, so 0 means there was no such user. This case
        // has its own message and not the general failure text.
        if (!usuarios_.erase(i)) return Bloco("The ngn uplink user " + w[3] + " does not exist.") + "\r\n";
        return Bloco("The ngn uplink user " + w[3] + " can del, delete it ok.") + "\r\n";
    }
    if (dir == dirVoz && comando == "show ngn_settings" && w.size() == 3 && w[2] == "user") return Configuracao(rp1000);
    if (dir == "ngn" && !rp1000 && comando == "show ngn_settings" && w.size() == 3 && (w[2] == "dhcp" || w[2] == "pppoe")) {
        std::string s;
        if (w[2] == "dhcp") {
            s = "\r\n!ngn uplink dhcp config\r\n";
            // An ONU is listed once its DHCP state has been set, even when that state is off; one
            // never touched does not appear.
            for (const auto& [o, ativo] : dhcp_)
                s += " set ngn_uplink_dhcp slot " + std::to_string(std::get<0>(o)) + " pon " + std::to_string(std::get<1>(o)) +
                     " onu " + std::to_string(std::get<2>(o)) + " dhcp " + (ativo ? "enable" : "disable") +
                     " dhcp_option60 disable\r\n";
            return s + "!ngn uplink dhcp config end\r\n\r\n";
        }
        s = "\r\n!ngn pppoe config\r\n";
        for (const auto& [o, p] : pppoe_) {
            // An uplink still in the default state has no configuration to save, so it gets no
            // line.
            if (p.estado == "no set") continue;
            s += " set ngn_uplink_pppoe slot " + std::to_string(std::get<0>(o)) + " pon " + std::to_string(std::get<1>(o)) + " onu " +
                 std::to_string(std::get<2>(o)) + " pppoe " + p.estado;
            if (!p.nome.empty()) s += " name " + p.nome + " password " + p.senha;
            s += "\r\n";
        }
        return s + "!ngn pppoe config end\r\n\r\n";
    }
    if (dir == dirVoz && comando == "set ngn_port_activation") {
        auto g = Gramatica({"slot", "pon", "onu", "port"});
        g["active"] = g["inactive"] = 0;
        auto a = LerArgumentos(w, 2, g);
        // "active" and "inactive" are bare flags and exactly one must be given. Equal counts mean
        // neither or both, and both cases are syntax errors.
        if (!a || !numeros(*a, {"slot", "pon", "onu", "port"}) || a->count("active") == a->count("inactive")) return kDesconhecido;
        auto [s, p, o] = onuDe(*a);
        // operator[] creates the port when needed, so activation may come before the voice service
        // is configured.
        portas_[{s, p, o, *Numero(a->at("port")[0])}].ativa = a->count("active") > 0;
        return Bloco("");
    }
    if (dir == dirVoz && comando == "set ngn_voice_service") {
        const std::initializer_list<const char*> chaves = {"slot",     "pon",      "onu",     "pots",        "phonenum",
                                                           "vid",      "code_mode", "fax_mode", "slience",    "echo_cancel",
                                                           "input_gain", "voice_value", "dtmf", "fax_control"};
        auto a = LerArgumentos(w, 2, Gramatica(chaves));
        if (!a) return kDesconhecido;
        // The same list serves as grammar and as the set of required keywords, so adding a key
        // there also makes it mandatory.
        if (!Tem(*a, chaves) || !numeros(*a, {"slot", "pon", "onu", "pots", "phonenum", "vid", "input_gain", "voice_value"}))
            return kFalhou;
        auto [s, p, o] = onuDe(*a);
        // Works on the stored port in place, so its activation and any running call test survive a
        // change of service.
        Porta& porta = portas_[{s, p, o, *Numero(a->at("pots")[0])}];
        porta.telefone = *Numero(a->at("phonenum")[0]);
        porta.vid = *Numero(a->at("vid")[0]);
        porta.codec = a->at("code_mode")[0];
        porta.fax = a->at("fax_mode")[0];
        porta.silencio = a->at("slience")[0];
        porta.eco = a->at("echo_cancel")[0];
        porta.ganhoEntrada = *Numero(a->at("input_gain")[0]);
        porta.ganhoSaida = *Numero(a->at("voice_value")[0]);
        porta.dtmf = a->at("dtmf")[0];
        porta.controleFax = a->at("fax_control")[0];
        return Bloco("");
    }
    if (dir == dirVoz && comando == "show ngn_voice_service") {
        auto g = Gramatica({"slot", "pon", "onu"});
        g["pots_config"] = 0;
        auto a = LerArgumentos(w, 2, g);
        if (!a || !numeros(*a, {"slot", "pon", "onu"}) || !a->count("pots_config")) return kDesconhecido;
        auto alvo = onuDe(*a);
        std::string s = "\r\n";
        char b[512];
        // The map is ordered by slot, PON, ONU and port, so the ports of the chosen ONU come out
        // in ascending order. An ONU without ports yields just a line break.
        for (const auto& [pots, porta] : portas_) {
            auto [ps, pp, po, pn] = pots;
            if (Onu{ps, pp, po} != alvo) continue;
            // The padding puts the second label of a row at column 20: "port:" is 5 characters
            // plus 15, "vlan id:" 8 plus 12, "echo cancel:" 12 plus 8. Changing a label means
            // changing its width too.
            std::snprintf(b, sizeof b,
                          "port:%-15dphonenum:%d\r\nvlan id:%-12dcode mode:%s\r\nfax mode:%-11sslienceSp:%s\r\n"
                          "echo cancel:%-8sinput gain:%d\r\noutput gain:%-8ddtmf mode:%s\r\nheartbeat:disable\r\n"
                          "potsqinqstate:disable\r\nservice cos:0\r\ncustomer cos:0\r\nbind type:default\r\n"
                          "bind adv profile id:0\r\nfax control mode:%s\r\nport activation:%s\r\nrms state:normal.\r\n\r\n",
                          pn, porta.telefone, porta.vid, porta.codec.c_str(), porta.fax.c_str(), porta.silencio.c_str(),
                          porta.eco.c_str(), porta.ganhoEntrada, porta.ganhoSaida, porta.dtmf.c_str(), porta.controleFax.c_str(),
                          porta.ativa ? "active" : "inactive");
            s += b;
        }
        return s;
    }
    if (dir == dirVoz && comando == (rp1000 ? "no ngn_voice_service" : "delete ngn_voice_service")) {
        auto a = LerArgumentos(w, 2, Gramatica({"slot", "pon", "onu", "pots"}));
        if (!a || !numeros(*a, {"slot", "pon", "onu", "pots"})) return kDesconhecido;
        auto [s, p, o] = onuDe(*a);
        auto porta = portas_.find({s, p, o, *Numero(a->at("pots")[0])});
        if (porta == portas_.end()) return kFalhou;
        // The reset also clears activation and call test, and a phone of 0 makes later call
        // simulations fail on this port.
        porta->second = Porta{};  // the POTS port stays, without a voice service
        return Bloco("");
    }
    if (dir == "ngn" && (comando == "show ngn_uplink_dhcp" || comando == "show ngn_uplink_pppoe")) {
        auto g = Gramatica({"slot", "pon", "onu"});
        g["uplink_dhcp"] = g["pppoe_information"] = 0;
        auto a = LerArgumentos(w, 2, g);
        if (!a || !numeros(*a, {"slot", "pon", "onu"})) return kDesconhecido;
        auto o = onuDe(*a);
        // count comes before operator[] so that asking about an unknown ONU does not insert an
        // entry, which the DHCP configuration listing would then print.
        if (comando == "show ngn_uplink_dhcp")
            return Bloco(std::string(" the ngn uplink dhcp is ") + (dhcp_.count(o) && dhcp_[o] ? "enable" : "disable"));
        // An ONU without an entry is shown with the default state and an empty name, again without
        // creating one.
        auto p = pppoe_.count(o) ? pppoe_[o] : UplinkPPPoE{};
        return Bloco(" pppoe:" + p.estado + "\r\n name:" + p.nome);
    }
    if (dir == "ngn" && comando == "set ngn_uplink_pppoe") {
        auto a = LerArgumentos(w, 2, Gramatica({"slot", "pon", "onu", "pppoe", "name", "password"}));
        if (!a || !numeros(*a, {"slot", "pon", "onu"}) || !a->count("pppoe")) return kDesconhecido;
        UplinkPPPoE& p = pppoe_[onuDe(*a)];
        p.estado = a->at("pppoe")[0];
        // Name and password are optional, and leaving them out keeps the earlier values, so the
        // state can be switched without retyping the credentials.
        if (a->count("name")) p.nome = a->at("name")[0];
        if (a->count("password")) p.senha = a->at("password")[0];
        return Bloco("");
    }
    if (dir == "ngn" && comando == "set ngn_uplink_dhcp") {
        auto a = LerArgumentos(w, 2, Gramatica({"slot", "pon", "onu", "dhcp", "dhcp_option60"}));
        if (!a || !numeros(*a, {"slot", "pon", "onu"}) || !a->count("dhcp")) return kDesconhecido;
        // Only the exact word "enable" turns it on; any other value is taken as off.
        dhcp_[onuDe(*a)] = a->at("dhcp")[0] == "enable";
        return Bloco("");
    }
    if (dir == "ngn" && comando == "set ngn_user_reg") {
        if (w.size() != 5 || w[2] != "phoneno" || (w[4] != "register" && w[4] != "unregister")) return kDesconhecido;
        // The phone must belong to a known user, but the answer is all there is: no registration
        // state is stored.
        for (const auto& [i, u] : usuarios_)
            if (u.telefone == w[3]) return Bloco(" " + w[4] + " phoneno " + w[3] + " ok.");
        return kFalhou;
    }
    if (dir == dirVoz && comando == "show ngn_uplink_interface") {
        std::string s = "\r\n";
        for (const auto& i : kInterfaces) {
            // A third word narrows the listing to the interface of that name. An unknown name is
            // no error and leaves just the opening line break.
            if (w.size() > 2 && w[2] != i.nome) continue;
            s += "the index of the ngn interface : " + std::to_string(i.indice) + "(" + i.nome + ")\r\n";
            s += "servicename : " + std::string(i.nome) + "\r\nprotocaltype : sip\r\nkeepalive : enable.\r\ndhcp : disable\r\n";
            s += "type : ipv4\r\nipContent : " + std::string(i.dns1) + "\r\n";
            // Tests the first character, so an empty second address prints no line.
            if (*i.dns2) s += "ipContent : " + std::string(i.dns2) + "\r\n";
            s += "sipregaddr : " + std::string(i.registro) + "\r\nsipregport : 5060\r\nsipproxyaddr : " + i.registro +
                 "\r\nsipproxyport : 5060\r\nsipexpires : 3600\r\n\r\n";
        }
        return s;
    }
    if (dir == "ngn" && comando == "show ngn_uplink_user") {
        if (w.size() != 4 || w[2] != "phoneno") return kDesconhecido;
        for (const auto& [i, u] : usuarios_)
            if (u.telefone == w[3])
                return Bloco("the index of the ngn user : " + std::to_string(i) + "\r\nservicename : " + u.servico +
                             "\r\ntelephoneno : " + u.telefone + "\r\npublicip : " + u.ip + "\r\nsubnet : " + u.mascara +
                             "\r\ngateway : " + u.gateway + "\r\nprotocol portno : " + std::to_string(u.portaProtocolo) +
                             "\r\nthe endpoint user name : " + u.sipNome + "\r\nthe sip user name : " + u.sipLogin +
                             "\r\nthe sip password : " + u.sipSenha);
        return kFalhou;
    }
    // Both directions share this branch; the port's chamada field records which one is running, so
    // a port has at most one test at a time.
    if (dir == dirChamada && (comando == "set ngn_callin_sim" || comando == "set ngn_callout_sim")) {
        const bool saida = comando == "set ngn_callout_sim";
        auto g = Gramatica({"slot", "pon", "onu", "port", "tel", "timeout"});
        g["start"] = g["end"] = 0;
        auto a = LerArgumentos(w, 2, g);
        if (!a || !numeros(*a, {"slot", "pon", "onu", "port"}) || a->count("start") == a->count("end")) return kDesconhecido;
        auto [s, p, o] = onuDe(*a);
        auto porta = portas_.find({s, p, o, *Numero(a->at("port")[0])});
        // The port must exist and have a phone number. Whether it is activated plays no part.
        if (porta == portas_.end() || porta->second.telefone <= 0) return kFalhou;
        const std::string tipo = saida ? "out" : "in";
        // Handled before the timeout check, so stopping needs no timeout. A test is stopped only
        // by its own direction: ending "in" while "out" runs reports no call and leaves it
        // running.
        if (a->count("end")) {
            if (porta->second.chamada != tipo) return Bloco(" No call" + tipo + " simulation is running on this port.");
            porta->second.chamada.clear();
            return Bloco(" Call" + tipo + " simulation stopped.\r\n status:idle");
        }
        // A call out needs "tel" and a call in must not have it. The timeout must be a number but
        // is only echoed in the answer; no timer ends the test.
        if (!numeros(*a, {"timeout"}) || saida != (a->count("tel") > 0)) return kFalhou;
        porta->second.chamada = tipo;
        return Bloco(" Call" + tipo + " simulation started, timeout " + a->at("timeout")[0] + "s.\r\n status:" +
                     (saida ? "dialing " + a->at("tel")[0] : std::string("ringing")));
    }
    return std::nullopt;
}

}  // namespace orvalis::sim

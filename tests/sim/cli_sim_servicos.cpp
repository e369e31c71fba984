/*
 * Answers the commands that list, create, bind and remove the WAN connections and port VLAN
 * services of an ONU. Responder checks the directory, takes the lock and offers the words to Wan
 * and then to Vlan, which read them through Leitor. Most changes go to a pending copy that show
 * commands do not see until the matching apply (or "clear" for RP1000 binds) makes it current.
 * WANs should be applied before their binds, because applying binds drops those whose WAN is not
 * current. DefinirWans, Wans and Vlans let a test set or read the current state directly.
 */
#include "sim/cli_sim_servicos.hpp"

#include <cstdio>
#include <sstream>

namespace orvalis::sim {

namespace {

// The two refusals differ: this one is for a command that was understood but asks for something
// invalid, the next for words that do not fit the syntax.
const std::string kFalhou = "Command executes failed.\r\n";
const std::string kDesconhecido = "% Unknown command.\r\n";

std::vector<std::string> Palavras(const std::string& linha) {
    std::istringstream in(linha);
    std::vector<std::string> r;
    for (std::string p; in >> p;) r.push_back(p);
    return r;
}

// True only when the whole text is a number: "12a" stops after 2 of 3 characters and is refused. A
// minus sign is accepted, and a number too large for int is caught as an exception. v may have
// changed even when the result is false.
bool LerInt(const std::string& s, int& v) {
    if (s.empty()) return false;
    size_t usados = 0;
    try {
        v = std::stoi(s, &usados);
    } catch (...) {
        return false;
    }
    return usados == s.size();
}

// Reads a command word by word; any mismatch leaves it failed.
class Leitor {
public:
    // Keeps a reference to the words, so the vector must outlive the reader; i is the first word
    // to read, past those the caller has already compared.
    Leitor(const std::vector<std::string>& t, size_t i) : t_(t), i_(i) {}
    bool ok() const { return ok_; }
    // Also demands that no word is left over, which is how trailing text gets a command refused.
    bool Fim() const { return ok_ && i_ == t_.size(); }
    // Looks at the next word without taking it, for parts of a command that may be absent.
    bool Eh(const std::string& palavra) const { return ok_ && i_ < t_.size() && t_[i_] == palavra; }
    Leitor& Palavra(std::initializer_list<const char*> aceitas) {
        std::string p = Proxima();
        bool achou = false;
        // After a failure p is empty and matches none of the words, and ok_ never returns to true.
        // Callers can thus read a whole command and test once at the end.
        for (const char* a : aceitas) achou = achou || p == a;
        ok_ = ok_ && achou;
        return *this;
    }
    std::string Proxima() {
        if (!ok_ || i_ >= t_.size()) {
            ok_ = false;
            return {};
        }
        return t_[i_++];
    }
    // The value means nothing unless ok() holds afterwards; a missing word gives 0.
    int Inteiro() {
        int v = 0;
        if (!LerInt(Proxima(), v)) ok_ = false;
        return v;
    }
    std::vector<std::string> Resto() {
        // The start is held within the list, so with nothing left the result is empty. It does not
        // look at ok_, which the caller has to test.
        std::vector<std::string> r(t_.begin() + long(std::min(i_, t_.size())), t_.end());
        i_ = t_.size();
        return r;
    }

private:
    const std::vector<std::string>& t_;
    size_t i_;
    bool ok_ = true;
};

// 802.1Q reserves the identifiers 0 and 4095.
bool VlanValida(int v) { return v >= 1 && v <= 4094; }
bool OnuValida(int onu) { return onu >= 1 && onu <= 128; }

// A negative value stands for "not set" and prints as dashes, while 0 is a real value and prints
// as "0".
std::string Traco(int v) { return v < 0 ? "---" : std::to_string(v); }
std::string EnDis(bool b) { return b ? "en" : "dis"; }

bool PortaValida(const std::string& p) {
    int n = 0;
    // rfind with position 0 tests for a prefix. "fe4" and "ssid8" pass, "fe5" is out of range, and
    // a bare "fe" fails because LerInt refuses an empty text.
    if (p.rfind("fe", 0) == 0) return LerInt(p.substr(2), n) && n >= 1 && n <= 4;
    if (p.rfind("ssid", 0) == 0) return LerInt(p.substr(4), n) && n >= 1 && n <= 8;
    return false;
}

}  // namespace

void ServicosOnuSim::DefinirWans(Onu onu, std::vector<WanSim> wans) {
    std::lock_guard t(mutex_);
    auto& e = Estado(onu);
    e.wans.clear();
    e.binds.clear();
    for (auto& w : wans) {
        // The ports are copied before the move on the next line empties w. A WAN without ports
        // gets no bind entry.
        if (!w.portas.empty()) e.binds[w.id] = w.portas;
        e.wans[w.id] = std::move(w);
    }
}

std::vector<WanSim> ServicosOnuSim::Wans(Onu onu) {
    std::lock_guard t(mutex_);
    auto& e = Estado(onu);
    std::vector<WanSim> r;
    // The loop takes copies because it overwrites portas: the bind commands change binds and not
    // the WAN, so binds is the one place with the current ports.
    for (auto [id, w] : e.wans) {
        auto b = e.binds.find(id);
        w.portas = b == e.binds.end() ? std::string() : b->second;
        r.push_back(w);
    }
    return r;
}

std::vector<VlanPortaSim> ServicosOnuSim::Vlans(Onu onu) {
    std::lock_guard t(mutex_);
    std::vector<VlanPortaSim> r;
    for (const auto& [porta, v] : Estado(onu).vlans) r.push_back(v);
    return r;
}

std::optional<std::string> ServicosOnuSim::Responder(const std::string& diretorio, const std::string& comando, bool rp1000) {
    if (diretorio != (rp1000 ? "onu\\lan" : "epononu\\qinq")) return std::nullopt;
    auto t = Palavras(comando);
    if (t.empty()) return std::nullopt;
    // Held for the whole command. Wan, Vlan and the two list methods do not lock, so they have to
    // be called from here.
    std::lock_guard trava(mutex_);
    // An empty text is still an answer, a command that succeeds silently; only an optional without
    // value passes the words on to Vlan.
    if (auto r = Wan(t, rp1000)) return r;
    return Vlan(t, rp1000);
}

std::optional<std::string> ServicosOnuSim::Wan(const std::vector<std::string>& t, bool rp1000) {
    const std::string palavraPon = rp1000 ? "pon" : "link";
    auto onuDe = [](Leitor& l) {
        // Separate declarators run in order, which keeps the words read as slot, PON and ONU.
        int s = l.Inteiro(), p = l.Inteiro(), o = l.Inteiro();
        return Onu{s, p, o};
    };
    // The first change after an apply copies the current WANs and later ones add to that copy, so
    // several set and delete commands take effect together. The reference is for writing; calling
    // this marks the ONU as changed.
    auto pendentesWan = [](EstadoOnu& e) -> std::map<int, WanSim>& {
        if (!e.wanSujo) e.wansPendentes = e.wans;
        e.wanSujo = true;
        return e.wansPendentes;
    };
    auto pendentesBind = [](EstadoOnu& e) -> std::map<int, std::string>& {
        if (!e.bindSujo) e.bindsPendentes = e.binds;
        e.bindSujo = true;
        return e.bindsPendentes;
    };
    auto aplicarBinds = [](EstadoOnu& e) {
        if (e.bindSujo) e.binds = e.bindsPendentes;
        e.bindSujo = false;
        // Runs after the copy, so a bind staged for a WAN that is not current yet is lost here.
        // With WAN 1 still pending, "apply wanbind" drops its ports; after "apply wancfg" it keeps
        // them.
        std::erase_if(e.binds, [&](const auto& b) { return !e.wans.contains(b.first); });
    };

    if (t[0] == "show" && t.size() > 1 && t[1] == "onu_service") {
        Leitor l(t, 2);
        l.Palavra({"slot"});
        int s = l.Inteiro();
        l.Palavra({palavraPon.c_str()});
        int p = l.Inteiro();
        l.Palavra({"onu"});
        int o = l.Inteiro();
        if (!l.Fim()) return kDesconhecido;
        if (!OnuValida(o)) return kFalhou;
        return ListarWan({s, p, o}, palavraPon);
    }
    if (rp1000 && t.size() == 1 && t[0] == "clear") {
        // RP1000 has no "apply wanbind": "clear" takes its place and covers all known ONUs at
        // once.
        for (auto& [onu, e] : onus_) aplicarBinds(e);
        return "";
    }
    if (t[0] == "apply" && t.size() > 1 && (t[1] == "wancfg" || (!rp1000 && t[1] == "wanbind"))) {
        Leitor l(t, 2);
        l.Palavra({"slot"});
        Onu onu = onuDe(l);
        if (!l.Fim()) return kDesconhecido;
        auto& e = Estado(onu);
        if (t[1] == "wancfg") {
            if (e.wanSujo) e.wans = e.wansPendentes;
            e.wanSujo = false;
            // Removing a WAN takes its current bind with it, otherwise a later WAN with the same
            // index would inherit the ports.
            std::erase_if(e.binds, [&](const auto& b) { return !e.wans.contains(b.first); });
        } else {
            aplicarBinds(e);
        }
        return "";
    }
    // delete wanbind|wancfg (other families), no wancfg (RP1000)
    if (((!rp1000 && t[0] == "delete") || (rp1000 && t[0] == "no")) && t.size() > 1 &&
        (t[1] == "wancfg" || (!rp1000 && t[1] == "wanbind"))) {
        Leitor l(t, 2);
        l.Palavra({"slot"});
        Onu onu = onuDe(l);
        l.Palavra({"index"});
        int id = l.Inteiro();
        if (!l.Fim()) return kDesconhecido;
        auto& e = Estado(onu);
        // erase returns how many entries went, so deleting an index that does not exist fails.
        // Deleting a missing bind, below, succeeds.
        if (t[1] == "wancfg") return pendentesWan(e).erase(id) ? "" : kFalhou;
        pendentesBind(e).erase(id);
        return "";
    }
    if (t[0] == "set" && t.size() > 1 && t[1] == "wanbind") {
        Leitor l(t, 2);
        l.Palavra({"slot"});
        Onu onu = onuDe(l);
        l.Palavra({"index"});
        int id = l.Inteiro();
        l.Palavra({"entries"});
        int n = l.Inteiro();
        auto portas = l.Resto();
        if (!l.ok()) return kDesconhecido;
        auto& e = Estado(onu);
        // Checked against the pending WANs when there are any, so a WAN can be created and bound
        // before either is applied.
        const auto& wans = e.wanSujo ? e.wansPendentes : e.wans;
        // The announced count must equal the ports typed: "entries 2 fe1 ssid1" is stored as "fe1
        // ssid1", "entries 3 fe1 ssid1" fails.
        if (!wans.contains(id) || n != int(portas.size())) return kFalhou;
        if (n == 0) {
            if (!rp1000) return kFalhou;  // the other families unbind with "delete wanbind"
            pendentesBind(e).erase(id);
            return "";
        }
        std::string lista;
        for (const auto& p : portas) {
            // All ports are checked before the pending copy is touched, so one bad name leaves the
            // earlier bind in place.
            if (!PortaValida(p)) return kFalhou;
            lista += (lista.empty() ? "" : " ") + p;
        }
        pendentesBind(e)[id] = lista;
        return "";
    }
    if (t[0] == "set" && t.size() > 1 && t[1] == "wancfg") {
        Leitor l(t, 2);
        WanSim w;
        // The short forms "sl" and "ind" are accepted in this command alone.
        l.Palavra({"slot", "sl"});
        Onu onu = onuDe(l);
        l.Palavra({"index", "ind"});
        w.id = l.Inteiro();
        l.Palavra({"mode"}).Palavra({"internet"}).Palavra({"type"});
        // Any word is taken for now and judged after "dsp", where anything but bridge or route is
        // refused. "type route 100 0 nat enable" gives VLAN 100, cos 0 and NAT on.
        w.tipo = l.Proxima();
        w.vlan = l.Inteiro();
        w.cos = l.Inteiro();
        l.Palavra({"nat"});
        // Any word other than "enable" counts as off.
        w.nat = l.Proxima() == "enable";
        l.Palavra({"qos"});
        w.qos = l.Proxima() == "enable";
        // An optional block; without it the next word must be "dsp".
        if (l.Eh("qinq")) {
            l.Proxima();
            l.Palavra({"enable"});
            w.qinq = true;
            w.tpid = l.Inteiro();
            w.svlan = l.Inteiro();
            l.Palavra({"null"});
        }
        l.Palavra({"dsp"});
        if (w.tipo == "bridge") {
            l.Palavra({"null"});
        } else if (w.tipo == "route") {
            // A route takes its address by pppoe, static or dhcp, and dhcp has no further words.
            // Bridge leaves endereco as it was created.
            w.endereco = l.Proxima();
            if (w.endereco == "pppoe") {
                l.Palavra({"proxy"});
                w.proxy = l.Proxima() == "enable";
                w.usuario = l.Proxima();
                w.senha = l.Proxima();
                l.Palavra({"null"});
                w.discagem = l.Proxima();
            } else if (w.endereco == "static") {
                l.Palavra({"ip"});
                w.ip = l.Proxima();
                l.Palavra({"mask"});
                w.mascara = l.Proxima();
                l.Palavra({"gate"});
                w.gateway = l.Proxima();
                l.Palavra({"master"});
                w.dns1 = l.Proxima();
                l.Palavra({"slave"});
                w.dns2 = l.Proxima();
            } else if (w.endereco != "dhcp") {
                return kDesconhecido;
            }
        } else {
            return kDesconhecido;
        }
        if (!l.Fim()) return kDesconhecido;
        // Values are judged after the syntax, so leftover words give the unknown command text even
        // if the index is bad too. The outer VLAN is checked only with QinQ on.
        if (w.id < 1 || w.id > 8 || !VlanValida(w.vlan) || (w.qinq && !VlanValida(w.svlan))) return kFalhou;
        // Replaces the whole entry: what an earlier set gave to this index is not merged in.
        pendentesWan(Estado(onu))[w.id] = w;
        return "";
    }
    return std::nullopt;
}

std::string ServicosOnuSim::ListarWan(Onu onu, const std::string& palavraPon) {
    // Only the current state is printed, so a WAN that was set but not applied is absent from the
    // list and from WAN NUM.
    auto& e = Estado(onu);
    auto [s, p, o] = onu;
    char buf[512];
    std::snprintf(buf, sizeof buf, "ONU WAN CONFIG INFO (slot %d %s %d onu %d):\r\nWAN NUM:%zu\r\n", s, palavraPon.c_str(), p, o,
                  e.wans.size());
    std::string r = buf;
    for (const auto& [id, w] : e.wans) {
        auto b = e.binds.find(id);
        const std::string portas = b == e.binds.end() ? "" : b->second;
        r += "\r\n";
        // The name is made from index, type and VLAN: a route with index 1 on VLAN 100 prints as
        // 1_INTERNET_R_VID_100.
        std::snprintf(buf, sizeof buf, "ID:%d NAME:%d_INTERNET_%s_VID_%d MODE:%s TYPE:%s NAT:%s QOS:%s\r\n", id, id,
                      w.tipo == "bridge" ? "B" : "R", w.vlan, w.modo.c_str(), w.tipo.c_str(), EnDis(w.nat).c_str(), EnDis(w.qos).c_str());
        r += buf;
        std::snprintf(buf, sizeof buf, "VLAN_M:%s VLAN:%d COS:%s TRANS:%s T_VLAN:%s T_COS:%s QINQ:%s TPID:%d S_VLAN:%s S_COS:%s\r\n",
                      w.vlanModo.c_str(), w.vlan, Traco(w.cos).c_str(), EnDis(w.traducao).c_str(), Traco(w.traducaoVlan).c_str(),
                      Traco(w.traducaoCos).c_str(), EnDis(w.qinq).c_str(), w.tpid, Traco(w.svlan).c_str(), Traco(w.qinqCos).c_str());
        r += buf;
        if (w.endereco == "pppoe") {
            // User names, passwords and addresses are joined as strings, so the size of buf does
            // not cut them.
            r += "ADDR_M:pppoe PROXY:" + EnDis(w.proxy) + " DIAL:" + w.discagem + "\r\n";
            r += "USER:" + w.usuario + " PASSWD:" + w.senha + " SERVICE:" + w.servico + "\r\n";
        } else if (w.endereco == "static") {
            r += "ADDR_M:static IP_V:v4 IP:" + w.ip + " MASK:" + w.mascara + "\r\n";
            r += "GATEWAY:" + w.gateway + " DNS1:" + w.dns1 + " DNS2:" + w.dns2 + "\r\n";
        } else if (w.endereco == "dhcp") {
            r += "ADDR_M:dhcp OPT60:dis\r\n";
        } else {
            r += "ADDR_M:null\r\n";
        }
        r += "WAN_BAND_PORT:" + portas + "\r\n";
    }
    return r;
}

std::optional<std::string> ServicosOnuSim::Vlan(const std::vector<std::string>& t, bool rp1000) {
    if (t[0] == "show" && t.size() > 1 && t[1] == "onufe_service") {
        Leitor l(t, 2);
        l.Palavra({"slot"});
        int s = l.Inteiro();
        l.Palavra({rp1000 ? "pon" : "link"});
        int p = l.Inteiro();
        l.Palavra({"onu"});
        int o = l.Inteiro();
        if (!l.Fim()) return kDesconhecido;
        if (!OnuValida(o)) return kFalhou;
        return ListarVlan({s, p, o});
    }
    if (t[0] == "apply" && t.size() == 6 && t[1] == "onu" && t[5] == "vlan") {
        Leitor l(t, 2);
        // Braces evaluate from left to right, so the three reads fill slot, PON and ONU in that
        // order. The last word was compared above, so ok() is enough here.
        Onu onu{l.Inteiro(), l.Inteiro(), l.Inteiro()};
        if (!l.ok()) return kDesconhecido;
        auto& e = Estado(onu);
        if (e.vlanSujo) e.vlans = e.vlansPendentes;
        e.vlanSujo = false;
        return "";
    }
    // Anything else is left without an answer, for the caller to treat as unknown.
    if (t[0] != "set" || t.size() < 2 || t[1] != "epon") return std::nullopt;
    Leitor l(t, 2);
    l.Palavra({"slot"});
    int s = l.Inteiro();
    l.Palavra({"pon"});
    int p = l.Inteiro();
    l.Palavra({"onu"});
    int o = l.Inteiro();
    l.Palavra({"port"});
    int porta = l.Inteiro();
    l.Palavra({"service"});
    if (!l.ok()) return kDesconhecido;
    auto& e = Estado({s, p, o});
    // Same scheme as for the WANs: the first change copies the current services, and "apply onu
    // ... vlan" makes the copy current.
    auto pendentes = [&]() -> std::map<int, VlanPortaSim>& {
        if (!e.vlanSujo) e.vlansPendentes = e.vlans;
        e.vlanSujo = true;
        return e.vlansPendentes;
    };
    if (porta < 1 || porta > 4) return kFalhou;
    if (l.Eh("number")) {
        l.Proxima();
        std::string n = l.Proxima();
        if (!l.Fim()) return kDesconhecido;
        // "number 1" starts a fresh service on the port, replacing a pending one. It must come
        // before vlan_mode and qinq, which fail on a port without a service.
        if (n == "1") {
            VlanPortaSim v;
            v.porta = porta;
            pendentes()[porta] = v;
            return "";
        }
        if (n == "down" && rp1000) {
            // Removal skips the pending step: the service leaves both maps and is gone without an
            // apply. The other families do the same with "serv_flag disable".
            e.vlans.erase(porta);
            e.vlansPendentes.erase(porta);
            return "";
        }
        return kDesconhecido;
    }
    l.Palavra({"1"});
    std::string acao = l.Proxima();
    if (acao == "serv_flag" && !rp1000) {
        l.Palavra({"disable"});
        if (!l.Fim()) return kDesconhecido;
        e.vlans.erase(porta);
        e.vlansPendentes.erase(porta);
        return "";
    }
    auto& pend = pendentes();
    auto it = pend.find(porta);
    if (acao == "vlan_mode") {
        std::string modo = l.Proxima(), cos = l.Proxima();
        l.Palavra({"33024"});
        int vlan = l.Inteiro();
        if (!l.Fim()) return kDesconhecido;
        int c = 0;
        // cos is either the word NULL or 0 to 7. "vlan_mode tag NULL 33024 100" stores tag, NULL
        // and VLAN 100; nothing is stored unless all values pass.
        if (it == pend.end() || (modo != "tag" && modo != "untag" && modo != "transparent") ||
            (cos != "NULL" && !(LerInt(cos, c) && c >= 0 && c <= 7)) || !VlanValida(vlan))
            return kFalhou;
        it->second.modo = modo;
        it->second.cos = cos;
        it->second.vlan = vlan;
        return "";
    }
    if (acao == "qinq") {
        l.Palavra({"en"});
        int cos = l.Inteiro();
        l.Palavra({"33024"}).Palavra({"null"});
        std::string perfil = l.Proxima();
        int svlan = l.Inteiro();
        if (!l.Fim()) return kDesconhecido;
        // cos may be -1 here, which the list prints as "-". The profile must already be in
        // perfisQinQ.
        if (it == pend.end() || cos < -1 || cos > 7 || !perfisQinQ.contains(perfil) || !VlanValida(svlan)) return kFalhou;
        it->second.qinq = true;
        it->second.qinqCos = cos;
        it->second.perfil = perfil;
        it->second.svlan = svlan;
        return "";
    }
    return kDesconhecido;
}

std::string ServicosOnuSim::ListarVlan(Onu onu) {
    auto [s, p, o] = onu;
    std::string r = "  NO SL/LI/ONU PORT ID TYPE  MOD VID  COS  TPID  TVID TCOS TTPID SVID SCOS STPID\r\n";
    int no = 0;
    char buf[256];
    for (const auto& [porta, v] : Estado(onu).vlans) {
        const std::string cos = v.cos == "NULL" ? "-" : v.cos;
        // The mode is cut to three letters, so untag prints as "unt" and transparent as "tra".
        // Texts made inside the call live until snprintf returns, which keeps their c_str() valid.
        std::snprintf(buf, sizeof buf, "%4d %2d %2d %3d %4d %2d %-5s %-3s  %4d %4s %5s %5s%5s%5s %5s%5s%5s\r\n", ++no, s, p, o, porta, 1,
                      "unica", v.modo.substr(0, 3).c_str(), v.vlan, cos.c_str(), "33024", "-", "-", "-",
                      v.qinq ? std::to_string(v.svlan).c_str() : "-", v.qinq && v.qinqCos >= 0 ? std::to_string(v.qinqCos).c_str() : "-",
                      v.qinq ? "33024" : "-");
        r += buf;
    }
    return r;
}

}  // namespace orvalis::sim

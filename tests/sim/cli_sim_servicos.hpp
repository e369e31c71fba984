#pragma once
// The OLT simulator's ONU service configuration: the WAN connections and the LAN-port VLAN
// services of every ONU, changed by the "set"/"delete"/"no" commands, taken in by the "apply"
// steps, and shown by "show onu_service" and "show onufe_service" in the OLT's own layout.
// Written apart from the driver: it reads the commands with its own tokenizer.
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace orvalis::sim {

// A WAN connection as the OLT keeps it; -1 is a value the OLT shows as "---".
struct WanSim {
    int id = 1;
    std::string modo = "inter";  // "inter" (internet) or "other"
    std::string tipo = "route";  // "route" or "bridge"
    bool nat = false, qos = false;
    std::string vlanModo = "tag";
    int vlan = 0, cos = 0;
    bool traducao = false;
    int traducaoVlan = -1, traducaoCos = -1;
    bool qinq = false;
    int tpid = 33024, svlan = -1, qinqCos = -1;
    std::string endereco;  // "dhcp", "pppoe", "static"; empty for a bridge
    bool proxy = false;
    std::string discagem = "auto", usuario, senha, servico;
    std::string ip, mascara, gateway, dns1, dns2;
    std::string portas;  // "fe1 fe2 ssid1", as bound
};

// The VLAN service of one LAN port.
struct VlanPortaSim {
    int porta = 1;
    std::string modo = "tag";  // "tag", "untag" or "transparent"
    std::string cos = "NULL";
    int vlan = 0;
    bool qinq = false;
    int qinqCos = -1;
    std::string perfil;
    int svlan = -1;
};

class ServicosOnuSim {
public:
    // The answer to `comando` typed in `diretorio` (its elements joined by "\"), or nothing when
    // the command is none of these. `rp1000`: the OLT runs the V104R000 firmware.
    std::optional<std::string> Responder(const std::string& diretorio, const std::string& comando, bool rp1000);

    using Onu = std::tuple<int, int, int>;  // slot, PON, ONU
    // What the ONU has taken in (after the apply steps).
    void DefinirWans(Onu onu, std::vector<WanSim> wans);
    std::vector<WanSim> Wans(Onu onu);
    std::vector<VlanPortaSim> Vlans(Onu onu);
    // QinQ profiles the OLT knows; another name fails.
    std::set<std::string> perfisQinQ{"qinq_ftth"};

private:
    struct EstadoOnu {
        std::map<int, WanSim> wans, wansPendentes;          // by index
        std::map<int, std::string> binds, bindsPendentes;  // index -> ports
        bool wanSujo = false, bindSujo = false;
        std::map<int, VlanPortaSim> vlans, vlansPendentes;  // by port
        bool vlanSujo = false;
    };
    std::optional<std::string> Wan(const std::vector<std::string>& t, bool rp1000);
    std::optional<std::string> Vlan(const std::vector<std::string>& t, bool rp1000);
    std::string ListarWan(Onu onu, const std::string& palavraPon);
    std::string ListarVlan(Onu onu);
    EstadoOnu& Estado(Onu onu) { return onus_[onu]; }

    std::mutex mutex_;
    std::map<Onu, EstadoOnu> onus_;
};

}  // namespace orvalis::sim

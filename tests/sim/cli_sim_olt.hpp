#pragma once
// What the simulated OLT holds and how it prints it: its cards, the ONUs of its PON ports with
// their optics, versions, LAN, Wi-Fi, web users and management switches, its service VLANs, and
// the command tree of each firmware family (which directory knows which command, with "link" or
// "pon" addressing). Texts are the OLT's own, in Windows-1252, with CR LF and blank lines.
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvalis::sim {

struct OnuSimulada {
    int slot = 1, pon = 1, onu = 1;
    std::string modelo = "HG6143D", serial, versaoHw = "WKE2.134.331R1A";
    bool online = true;
    int rtt = 1432;
    std::string sinal = "-21.35";  // receive power at the OLT, dBm
    std::string temperatura = "41.20";
    // management switches and web port, as "set onu_local_manage_config" leaves them
    bool config = true, telnet = false, web = true, webRemoto = false, telnetRemoto = false;
    int portaWeb = 80;
};

struct VlanSimulada {
    int numero;
    std::string nome, tipo;  // nome in Windows-1252
    int inicio, fim;
    std::string uplink;
    bool tagged;
};

struct OLTSimulada {
    std::vector<OnuSimulada> onus;
    std::vector<VlanSimulada> vlans;
    std::set<std::string> seriaisEmUso;  // answered "the sn is used" without details
    // the ONU web users: login (Windows-1252), password, group
    std::vector<std::vector<std::string>> usuariosWeb;

    OLTSimulada();
    // The answer to `comando` typed in `diretorio` ("gpononu", "onu\lan", "" at the top level),
    // without the echo and the prompt; nothing when the firmware has no such command there.
    // `firmware`: "VR3.0", "VR3.2" (the "link" family), "V104R000" (RP1000) or "" (RP0000).
    std::optional<std::string> Responder(const std::string& firmware, const std::string& diretorio, const std::string& comando);

private:
    OnuSimulada* Onu(int slot, int pon, int onu);
};

}  // namespace orvalis::sim

#pragma once
// A FiberHome OLT as seen by SNMP: the ONU table columns (serial, online state, software and
// hardware version, received optical level) served by net-snmp's agent.
#include "support/agente_snmp.hpp"

#include <string>
#include <vector>

namespace orvalis::teste {

// Each field is an snmpd value "TYPE VALUE" (octet_str "X", integer 1, octet_str 0x4100…);
// an empty field leaves the variable out.
struct OnuSnmp {
    std::string indice, serial, online, sv, hv, sinal;
};

// `vizinhas` adds variables of the neighbouring columns, which a walk of one column must not take.
inline std::string VariaveisOlt(const std::vector<OnuSnmp>& onus, bool vizinhas = true) {
    const std::string x = std::string(".") + AgenteSnmp::kTabela;
    std::string v;
    auto linha = [&](const std::string& coluna, const std::string& indice, const std::string& valor) {
        if (!valor.empty()) v += x + coluna + "." + indice + " " + valor + "\n";
    };
    for (const OnuSnmp& o : onus) {
        if (vizinhas) linha(".10.1.1.9", o.indice, "integer 7");
        linha(".10.1.1.10", o.indice, o.serial);
        linha(".10.1.1.11", o.indice, o.online);
        linha(".10.1.1.12", o.indice, o.sv);
        linha(".10.1.1.13", o.indice, o.hv);
        if (vizinhas) linha(".10.1.1.14", o.indice, "integer 9");
        linha(".9.3.3.1.6", o.indice, o.sinal);
    }
    return v;
}

// ONU k of a regular OLT: a FiberHome-like index, serial, state, versions and level.
inline OnuSnmp OnuRegular(int k) {
    const std::string n = std::to_string(k);
    return {std::to_string(16777216 + 256 * k), "octet_str \"FHTT" + std::string(8 - std::min<size_t>(8, n.size()), '0') + n + "\"",
            "integer " + std::to_string(k % 3 == 0 ? 2 : 1), "octet_str \"RP25" + n + "\"",
            "octet_str \"WKE2.134.3" + n + "\"", "integer " + std::to_string(-1500 - k)};
}

inline std::vector<OnuSnmp> OnusRegulares(int quantas, int primeira = 1) {
    std::vector<OnuSnmp> v;
    for (int k = primeira; k < primeira + quantas; ++k) v.push_back(OnuRegular(k));
    return v;
}

}  // namespace orvalis::teste

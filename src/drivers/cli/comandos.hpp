#pragma once
// The commands of the status and customer-side operations in one place: for each operation, the
// directory and the command template of each firmware family, and how long the answer may take.
// The "link" family (RP0500, RP0700) addresses a PON port by slot and link and keeps ONU
// commands in "gpononu"; the "pon" family (RP0000, RP1000) by slot and PON, in "onu". Some
// operations depart from that grouping, and their rows say so.
#include <string_view>

namespace orvalis::cli {

enum class TVersao;

struct ComandoOLT {
    std::string_view diretorio, modelo;
};

struct OperacaoOLT {
    ComandoOLT rp0000, rp0500, rp0700, rp1000;
    int timeout;  // milliseconds
    const ComandoOLT& Para(TVersao versao) const;
};

constexpr OperacaoOLT PorGrupo(ComandoOLT link, ComandoOLT pon, int timeout) { return {pon, link, link, pon, timeout}; }
constexpr OperacaoOLT RP1000AParte(ComandoOLT outras, ComandoOLT rp1000, int timeout) {
    return {outras, outras, outras, rp1000, timeout};
}
constexpr OperacaoOLT Todas(ComandoOLT c, int timeout) { return {c, c, c, c, timeout}; }

namespace comandos {

// one ONU
inline constexpr auto Distancia = PorGrupo({"gpononu", "show rtt_value slot %d link %d onu %d"},
                                           {"onu", "show rtt_value slot %d pon %d onu %d"}, 3000);
inline constexpr auto LastOnOff = PorGrupo({"gpononu", "show onu_last_on_and_off_time slot %d link %d onu %d"},
                                           {"onu", "show onu_last_on_and_off_time slot %d pon %d onu %d"}, 3000);
inline constexpr auto Ligada = PorGrupo({"gpononu", "show onu_state slot %d link %d onulist %d"},
                                        {"onu", "show onu_state slot %d pon %d onulist %d"}, 3000);
inline constexpr auto NivelSinal = PorGrupo({"gpononu", "show optic_module slot %d link %d onu %d"},
                                            {"onu", "show optic_module slot %d pon %d onu %d"}, 3000);
inline constexpr auto OnuCadastrada = PorGrupo({"gponline", "show sn_with_onu sn %s"}, {"onu", "show onu-authinfo phy-id %s"}, 3000);

// the whole OLT; the port operations use the "link" form on every family
inline constexpr auto OnusTotal = PorGrupo({"gponline", "show system onusum authed_and_online"},
                                           {"onu", "show system onusum authed_and_online"}, 10000);
inline constexpr auto ListarPlacas = Todas({"..", "showcard"}, 3000);
inline constexpr auto SinalPortaPon = Todas({"gponline", "show optic_module slot %d link %d"}, 5000);
inline constexpr auto ListaVersoesOnu = Todas({"gpononu", "show onu_ver slot %d link %d"}, 5000);
inline constexpr auto ListaOnus = Todas({"gpononu", "show authorization slot %d link %d"}, 5000);
// RP1000 alone has its own wording
inline constexpr OperacaoOLT LocalAndServiceOutter{{"vlan", "show service vlan"},
                                                   {"vlan", "show service vlan"},
                                                   {"vlan", "show service vlan"},
                                                   {"vlan", "show service_vlan all"},
                                                   3000};

// an ONU's customer side: RP1000 on its own, the other three families alike, except where a row
// says otherwise
inline constexpr auto PortasLan = RP1000AParte({"gpononu", "show feport_status slot %d link %d onu %d"},
                                               {"onu", "show feport_status slot %d pon %d onu %d"}, 3000);
inline constexpr auto IPLan = RP1000AParte({"gpononu", "show user_dhcp_serv_para_cfg slot %d link %d onu %d"},
                                           {"onu", "show user_dhcp_serv_para_cfg slot %d pon %d onu %d"}, 3000);
inline constexpr auto Wifi = RP1000AParte({"gpononu", "show wifi_serv slot %d link %d onu %d"},
                                          {"onu\\lan", "show wifi_serv slot %d pon %d onu %d"}, 4000);
// RP0000 keeps the web users in "onu", with the "link" form
inline constexpr OperacaoOLT UsuariosWeb{{"onu", "show web_cfg_mng slot %d link %d onu %d"},
                                         {"gpononu", "show web_cfg_mng slot %d link %d onu %d"},
                                         {"gpononu", "show web_cfg_mng slot %d link %d onu %d"},
                                         {"onu", "show web_cfg_mng slot %d pon %d onu %d"},
                                         3000};
// the listing keeps the "pon" form in "gpononu" too
inline constexpr auto AcessoRemoto = RP1000AParte({"gpononu", "show onu_local_manage_config slot %d pon %d onu %d"},
                                                  {"onu", "show onu_local_manage_config slot %d pon %d onu %d"}, 5000);
inline constexpr auto AtivaAcessoRemoto = RP1000AParte(
    {"gpononu", "set onu_local_manage_config slot %d link %d onu %d config_enable_switch %s console_switch enable telnet_switch %s "
                "web_switch %s web_port %d web_ani_switch %s tel_ani_switch %s"},
    {"onu", "set onu_local_manage_config slot %d pon %d onu %d config_enable_switch %s console_switch enable telnet_switch %s "
            "web_switch %s web_port %d web_ani_switch %s tel_ani_switch %s"},
    3000);

}  // namespace comandos
}  // namespace orvalis::cli

#pragma once
// Every voice (NGN) command of the OLT command line in one place: for each operation, the
// directory and command template of each firmware family and how long the answer may take.
// NGN users, port services and listings live in "onu\ngn" on the "pon" family (RP0000, RP1000)
// and in "ngn" on the "link" family (RP0500, RP0700); the per-ONU voice uplinks, SIP
// registration and one user's report in "ngn" on every family; the call tests in "onu\ngn" on
// RP1000 alone.
#include "drivers/cli/comandos.hpp"

namespace orvalis::cli::comandos {

// NGN users
inline constexpr auto AdicionaUsuarioNGN = PorGrupo(
    {"ngn", "set ngn_uplink_user servicename %s phone %d public_ip %s public_subnet %s public_gate %s protocol_port %d "
            "username %s sip_user_name %s sip_user_password %s"},
    {"onu\\ngn", "set ngn_uplink_user servicename %s phone %d public_ip %s public_subnet %s public_gate %s protocol_port %d "
                 "username %s sip_user_name %s sip_user_password %s"},
    3000);
// RP1000 builds its user command from the authentication type (TVoip::AdicionaUsuario), then
// binds the SIP port
inline constexpr auto PortaSipNGN = Todas(
    {"onu\\ngn", "set ngn_uplink_user_port phone %s usern %s sip_user_n %s sip_user_p %s user_in %d"}, 3000);
inline constexpr auto DeletaUsuarioNGN = PorGrupo({"ngn", "del ngn_uplink_user index %d"},
                                                  {"onu\\ngn", "no ngn_uplink_user index %d"}, 3000);
inline constexpr auto UsuariosNGN = PorGrupo({"ngn", "show ngn_settings user"}, {"onu\\ngn", "show ngn_settings user"}, 10000);
inline constexpr auto UsuarioNGN = Todas({"ngn", "show ngn_uplink_user phoneno %d"}, 5000);
inline constexpr auto RegistraSIP = Todas({"ngn", "set ngn_user_reg phoneno %d %s"}, 3000);
inline constexpr auto InterfacesNGN = PorGrupo({"ngn", "show ngn_uplink_interface %s"},
                                               {"onu\\ngn", "show ngn_uplink_interface %s"}, 5000);
// every interface: the OLT reads the command with nothing after its last blank
inline constexpr auto TodasInterfacesNGN = PorGrupo({"ngn", "show ngn_uplink_interface "},
                                                    {"onu\\ngn", "show ngn_uplink_interface "}, 5000);

// POTS port services
inline constexpr auto AtivaPortaVoip = PorGrupo({"ngn", "set ngn_port_activation slot %d pon %d onu %d port %d %s"},
                                                {"onu\\ngn", "set ngn_port_activation slot %d pon %d onu %d port %d %s"}, 3000);
inline constexpr auto ConfiguraLinha = PorGrupo(
    {"ngn", "set ngn_voice_service slot %d pon %d onu %d pots %d phonenum %d vid %d code_mode %s fax_mode %s slience %s "
            "echo_cancel %s input_gain %d voice_value %d dtmf %s fax_control %s"},
    {"onu\\ngn", "set ngn_voice_service slot %d pon %d onu %d pots %d phonenum %d vid %d code_mode %s fax_mode %s slience %s "
                 "echo_cancel %s input_gain %d voice_value %d dtmf %s fax_control %s"},
    3000);
inline constexpr OperacaoOLT DeletaPortaVoz{{"onu\\ngn", "delete ngn_voice_service slot %d pon %d onu %d pots %d"},
                                            {"ngn", "delete ngn_voice_service slot %d pon %d onu %d pots %d"},
                                            {"ngn", "delete ngn_voice_service slot %d pon %d onu %d pots %d"},
                                            {"onu\\ngn", "no ngn_voice_service slot %d pon %d onu %d pots %d"},
                                            3000};
inline constexpr auto PortasVoz = PorGrupo({"ngn", "show ngn_voice_service slot %d pon %d onu %d pots_config"},
                                           {"onu\\ngn", "show ngn_voice_service slot %d pon %d onu %d pots_config"}, 5000);

// per-ONU voice uplinks (RP1000 keeps none)
inline constexpr auto UplinksDHCP = Todas({"ngn", "show ngn_settings dhcp"}, 10000);
inline constexpr auto UplinksPPPoE = Todas({"ngn", "show ngn_settings pppoe"}, 10000);
inline constexpr auto EstadoDHCP = Todas({"ngn", "show ngn_uplink_dhcp slot %d pon %d onu %d uplink_dhcp"}, 3000);
inline constexpr auto EstadoPPPoE = Todas({"ngn", "show ngn_uplink_pppoe slot %d pon %d onu %d pppoe_information"}, 3000);
inline constexpr auto HabilitaDHCP = Todas({"ngn", "set ngn_uplink_dhcp slot %d pon %d onu %d dhcp %s dhcp_option60 disable"}, 3000);
inline constexpr auto HabilitaPPPoE = Todas({"ngn", "set ngn_uplink_pppoe slot %d pon %d onu %d pppoe %s"}, 3000);
inline constexpr auto HabilitaPPPoEComConta = Todas(
    {"ngn", "set ngn_uplink_pppoe slot %d pon %d onu %d pppoe %s name %s password %s"}, 3000);

// call tests of a port
inline constexpr auto ChamadaEntradaInicio = RP1000AParte(
    {"ngn", "set ngn_callin_sim slot %d pon %d onu %d port %d timeout %d start"},
    {"onu\\ngn", "set ngn_callin_sim slot %d pon %d onu %d port %d timeout %d start"}, 15000);
inline constexpr auto ChamadaEntradaFim = RP1000AParte({"ngn", "set ngn_callin_sim slot %d pon %d onu %d port %d end"},
                                                       {"onu\\ngn", "set ngn_callin_sim slot %d pon %d onu %d port %d end"}, 15000);
inline constexpr auto ChamadaSaidaInicio = RP1000AParte(
    {"ngn", "set ngn_callout_sim slot %d pon %d onu %d port %d tel %s timeout %d start"},
    {"onu\\ngn", "set ngn_callout_sim slot %d pon %d onu %d port %d tel %s timeout %d start"}, 15000);
inline constexpr auto ChamadaSaidaFim = RP1000AParte({"ngn", "set ngn_callout_sim slot %d pon %d onu %d port %d end"},
                                                     {"onu\\ngn", "set ngn_callout_sim slot %d pon %d onu %d port %d end"}, 15000);

}  // namespace orvalis::cli::comandos

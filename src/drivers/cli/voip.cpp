#include "drivers/cli/voip.hpp"

#include "common/texto.hpp"
#include "drivers/cli/cli.hpp"
#include "drivers/cli/funcoes.hpp"
#include "drivers/cli/voip_parsers.hpp"

namespace orvalis::cli {

namespace {

constexpr int kTempo = 3000;
// the fields whose values are passwords: masked in the transcript and in LastError
const std::vector<std::string> kSigilosos{"SipSenha", "pppoeSenha", "Senha"};

bool SerieVR3(TVersao v) { return v == TVersao::RP0500 || v == TVersao::RP0700; }
const char* Ativo(bool b) { return b ? "enable" : "disable"; }

}  // namespace

std::string TVoip::dir() const { return SerieVR3(FCLI.VersaoFirmware) ? "ngn" : "onu\\ngn"; }

bool TVoip::AdicionaUsuario(const TDadosUsuarioNGN& u) {
    if (FCLI.VersaoFirmware != TVersao::RP1000)
        return FCLI.ExecutaComandoSigiloso(
            dir(),
            "set ngn_uplink_user servicename %s phone %d public_ip %s public_subnet %s public_gate %s protocol_port %d "
            "username %s sip_user_name %s sip_user_password %s",
            {Palavra("NomeServico", u.NomeServico), Numero("Numero", u.Numero), Palavra("IP", u.IP), Palavra("MASK", u.MASK),
             Palavra("GW", u.GW), Numero("ProtocoloPorta", u.ProtocoloPorta), Palavra("SipNome", u.SipNome),
             Palavra("SipLogin", u.SipLogin), Palavra("SipSenha", u.SipSenha)},
            kSigilosos, kTempo);

    // RP1000: the authentication type picks the user command; optional parts are left out whole
    const std::string tipo = Minusculas(u.TipoAuth);
    const bool pppoe = tipo == "pppoe" || tipo == "pppoev6", dhcp = tipo == "dhcp" || tipo == "dhcpv6", estatico = tipo == "static";
    if (!pppoe && !dhcp && !estatico) {
        // an empty command line would reach the OLT otherwise
        FCLI.LastError = "Tipo de autenticação desconhecido: use pppoe, pppoev6, dhcp, dhcpv6 ou static";
        return false;
    }
    std::string modelo = "set new_ngn_uplink_user servicename %s vid %d";
    std::vector<Valor> valores{Palavra("NomeServico", u.NomeServico), Numero("Vlan", u.Vlan)};
    if (u.QinQ) {
        modelo += " potsqinqstate enable svlanid %d";
        valores.push_back(Numero("SuperVlanID", u.SuperVlanID));
    }
    modelo += " service_cos %d customer_cos %d ip_mode %s";
    valores.insert(valores.end(), {Numero("COS1", u.COS1), Numero("COS2", u.COS2), Palavra("TipoAuth", u.TipoAuth)});
    if (pppoe) {
        modelo += " pppoeuser %s password %s";
        valores.insert(valores.end(), {Palavra("pppoeUser", u.pppoeUser), Palavra("pppoeSenha", u.pppoeSenha)});
    } else if (dhcp && u.dhcpOption60) {
        modelo += " dhcp_option60 enable dhcp_value %s";
        valores.push_back(Palavra("dhcpValor", u.dhcpValor));
    } else if (estatico) {
        const std::string versao = Contem(u.IP, ":") ? "ipv6" : "ipv4";
        modelo += " public_ip %s %s/%s public_gate %s %s";
        valores.insert(valores.end(), {Palavra("versao", versao), Palavra("IP", u.IP), Palavra("MASK", ConverterMascara(u.MASK)),
                                       Palavra("versao", versao), Palavra("GW", u.GW)});
    }
    if (!u.domainname.empty()) {
        modelo += " domainname %s";
        valores.push_back(Palavra("domainname", u.domainname));
    }
    modelo += estatico ? "  protocol_port %d user_index %d" : " protocol_port %d user_index %d";
    valores.insert(valores.end(), {Numero("ProtocoloPorta", u.ProtocoloPorta), Numero("Numero", u.Numero)});

    const char* modeloPorta = "set ngn_uplink_user_port phone %s usern %s sip_user_n %s sip_user_p %s user_in %d";
    const std::vector<Valor> valoresPorta{Palavra("Telefone", u.Telefone), Palavra("SipNome", u.SipNome),
                                          Palavra("SipLogin", u.SipLogin), Palavra("SipSenha", u.SipSenha),
                                          Numero("Numero", u.Numero)};
    // both commands are checked before the first is sent: no user is left without its SIP port
    // because of a value the second would refuse
    try {
        MontarComando(modeloPorta, valoresPorta);
    } catch (const ErroValor& e) {
        FCLI.LastError = e.what();
        return false;
    }
    return FCLI.ExecutaComandoSigiloso(dir(), modelo, valores, kSigilosos, kTempo) &&
           FCLI.ExecutaComandoSigiloso(dir(), modeloPorta, valoresPorta, kSigilosos, kTempo);
}

bool TVoip::DeletaUsuario(int index) {
    const char* modelo = SerieVR3(FCLI.VersaoFirmware) ? "del ngn_uplink_user index %d" : "no ngn_uplink_user index %d";
    if (!FCLI.ExecutaComando(dir(), modelo, {Numero("index", index)}, kTempo)) return false;
    const std::string saida = TextoDasLinhas(FCLI.FRetorno);
    if (Contem(saida, "can del")) return true;
    // a refusal the OLT words in its own text: callers report LastError, so it must say this
    FCLI.LastError = "Exclusão do usuário NGN não confirmada!\r" + saida;
    return false;
}

int TVoip::getUltimoPhoneNumber(const Tabela& tblUsers) const {
    std::vector<long long> emUso;
    for (size_t i = 0; i < tblUsers.Linhas(); ++i) {
        long long n;
        if (ParaInteiro(tblUsers.Texto(i, "telephoneno"), n)) emUso.push_back(n);
    }
    return ProximoNumeroTelefone(std::move(emUso));
}

bool TVoip::AtivaPortaVoip(int Slot, int Pon, int Numero, int Porta, bool Ativa) {
    return FCLI.ExecutaComando(dir(), "set ngn_port_activation slot %d pon %d onu %d port %d %s",
                               {cli::Numero("Slot", Slot), cli::Numero("Pon", Pon), cli::Numero("Numero", Numero),
                                cli::Numero("Porta", Porta), Palavra("Ativa", Ativa ? "active" : "inactive")},
                               kTempo);
}

bool TVoip::ConfiguraLinha(int Slot, int Pon, int Numero, int Porta, int TelefoneID, int Vlan, int GanhoIn, int GanhoOut,
                           const std::string& Codec, const std::string& FaxMode, const std::string& DTMF,
                           const std::string& FaxControl, bool slience, bool ecoCancel) {
    return FCLI.ExecutaComando(
        dir(),
        "set ngn_voice_service slot %d pon %d onu %d pots %d phonenum %d vid %d "
        "code_mode %s fax_mode %s slience %s echo_cancel %s input_gain %d voice_value %d "
        "dtmf %s fax_control %s",
        {cli::Numero("Slot", Slot), cli::Numero("Pon", Pon), cli::Numero("Numero", Numero), cli::Numero("Porta", Porta),
         cli::Numero("TelefoneID", TelefoneID), cli::Numero("Vlan", Vlan), Palavra("Codec", Codec), Palavra("FaxMode", FaxMode),
         Palavra("slience", Ativo(slience)), Palavra("ecoCancel", Ativo(ecoCancel)), cli::Numero("GanhoIn", GanhoIn),
         cli::Numero("GanhoOut", GanhoOut), Palavra("DTMF", DTMF), Palavra("FaxControl", FaxControl)},
        kTempo);
}

bool TVoip::DeletaPorta(int Slot, int Pon, int Numero, int Porta) {
    return FCLI.ExecutaComando(dir(),
                               FCLI.VersaoFirmware == TVersao::RP1000 ? "no ngn_voice_service slot %d pon %d onu %d pots %d"
                                                                      : "delete ngn_voice_service slot %d pon %d onu %d pots %d",
                               {cli::Numero("Slot", Slot), cli::Numero("Pon", Pon), cli::Numero("Numero", Numero),
                                cli::Numero("Porta", Porta)},
                               kTempo);
}

bool TVoip::RegistraSIP(int phoneno, bool Registrar) {
    return FCLI.ExecutaComando("ngn", "set ngn_user_reg phoneno %d %s",
                               {Numero("phoneno", phoneno), Palavra("Registrar", Registrar ? "register" : "unregister")}, kTempo);
}

TConexaoStatus TVoip::CheckPPPoeStatus(int Slot, int Pon, int Numero) {
    if (!FCLI.ExecutaComando("ngn", "show ngn_uplink_pppoe slot %d pon %d onu %d pppoe_information",
                             {cli::Numero("Slot", Slot), cli::Numero("Pon", Pon), cli::Numero("Numero", Numero)}, kTempo))
        return TConexaoStatus::csDesconhecido;
    const std::string saida = TextoDasLinhas(FCLI.FRetorno);
    if (Contem(saida, "pppoe:enable")) return TConexaoStatus::csAtivado;
    if (Contem(saida, "pppoe:disable")) return TConexaoStatus::csDesativo;
    if (Contem(saida, "pppoe:no set")) return TConexaoStatus::csNaoConfigurado;
    return TConexaoStatus::csDesconhecido;
}

TConexaoStatus TVoip::CheckDHCPStatus(int Slot, int Pon, int Numero) {
    if (!FCLI.ExecutaComando("ngn", "show ngn_uplink_dhcp slot %d pon %d onu %d uplink_dhcp",
                             {cli::Numero("Slot", Slot), cli::Numero("Pon", Pon), cli::Numero("Numero", Numero)}, kTempo))
        return TConexaoStatus::csDesconhecido;
    const std::string saida = TextoDasLinhas(FCLI.FRetorno);
    if (Contem(saida, "is enable")) return TConexaoStatus::csAtivado;
    if (Contem(saida, "is disable")) return TConexaoStatus::csDesativo;
    return TConexaoStatus::csDesconhecido;
}

bool TVoip::HabilitaPPPoE(int Slot, int Pon, int Numero, bool Status, const std::string& Login, const std::string& Senha) {
    std::vector<Valor> valores{cli::Numero("Slot", Slot), cli::Numero("Pon", Pon), cli::Numero("Numero", Numero),
                               Palavra("Status", Ativo(Status))};
    if (Login.empty()) return FCLI.ExecutaComandoSigiloso("ngn", "set ngn_uplink_pppoe slot %d pon %d onu %d pppoe %s", valores, {}, kTempo);
    valores.insert(valores.end(), {Palavra("Login", Login), Palavra("Senha", Senha)});
    return FCLI.ExecutaComandoSigiloso("ngn", "set ngn_uplink_pppoe slot %d pon %d onu %d pppoe %s name %s password %s", valores,
                                       kSigilosos, kTempo);
}

bool TVoip::HabilitaDHCP(int Slot, int Pon, int Numero, bool Status) {
    return FCLI.ExecutaComando("ngn", "set ngn_uplink_dhcp slot %d pon %d onu %d dhcp %s dhcp_option60 disable",
                               {cli::Numero("Slot", Slot), cli::Numero("Pon", Pon), cli::Numero("Numero", Numero),
                                Palavra("Status", Ativo(Status))},
                               kTempo);
}

bool TVoip::ListarUsuariosCadastrados(Tabela& tabela, int) {
    if (!FCLI.ExecutaComando(dir(), "show ngn_settings user", {}, 10000) || !TemSecao(FCLI.FRetorno, kSecaoUsuariosNGN)) return false;
    LerUsuariosNGN(FCLI.FRetorno, tabela);
    return true;
}

bool TVoip::ListarUplinks(Tabela& tabela, const char* comando, bool dhcp) {
    if (FCLI.VersaoFirmware == TVersao::RP1000) {
        // RP1000 keeps no per-ONU voice uplinks: an empty answer of one column
        tabela = Tabela(tabela.Nome());
        tabela.AdicionarColuna("null", TipoCampo::Booleano);
        return true;
    }
    const SecaoNGN& secao = dhcp ? kSecaoUplinkDHCP : kSecaoUplinkPPPoE;
    if (!FCLI.ExecutaComando("ngn", comando, {}, 10000) || !TemSecao(FCLI.FRetorno, secao)) return false;
    LerUplinksNGN(FCLI.FRetorno, secao, tabela);
    return true;
}

bool TVoip::UsuariosDHCP(Tabela& tabela, int) { return ListarUplinks(tabela, "show ngn_settings dhcp", true); }
bool TVoip::UsuariosPPPoE(Tabela& tabela, int) { return ListarUplinks(tabela, "show ngn_settings pppoe", false); }

bool TVoip::ListarServidores(Tabela& tabela, const std::string& Nome) {
    bool ok = Nome.empty() ? FCLI.ExecutaComando(dir(), "show ngn_uplink_interface ", {}, 5000)
                           : FCLI.ExecutaComando(dir(), "show ngn_uplink_interface %s", {Palavra("Nome", Nome)}, 5000);
    const std::string saida = TextoDasLinhas(FCLI.FRetorno);
    if (!ok || !Contem(saida, "servicename") || !Contem(saida, "protocaltype")) return false;
    LerInterfacesNGN(FCLI.FRetorno, tabela);
    return true;
}

bool TVoip::PegaDadosUsuario(Tabela& tabela, int phoneno) {
    bool ok = FCLI.ExecutaComando("ngn", "show ngn_uplink_user phoneno %d", {Numero("phoneno", phoneno)}, 5000);
    const std::string saida = TextoDasLinhas(FCLI.FRetorno);
    if (!ok || !Contem(saida, "servicename") || !Contem(saida, "telephoneno")) return false;
    LerUsuarioNGN(FCLI.FRetorno, tabela);
    return true;
}

}  // namespace orvalis::cli

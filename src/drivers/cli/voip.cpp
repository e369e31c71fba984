/*
 * Turns voice requests into commands for the OLT and reads the answers back as success flags,
 * states or table rows. Each command comes from the `comandos` tables, except the RP1000 user
 * command, whose text is put together here from the parts that apply. Commands carrying a password
 * go through the masking path, the others through Executar or Listar. Listings pair a column form
 * with a parser from voip_parsers. Everything shares the one session, whose firmware version picks
 * the command variants and whose FRetorno and LastError carry the last answer and the last
 * failure.
 */
#include "drivers/cli/voip.hpp"

#include "common/texto.hpp"
#include "drivers/cli/cli.hpp"
#include "drivers/cli/comandos_voz.hpp"
#include "drivers/cli/funcoes.hpp"
#include "drivers/cli/operacao.hpp"
#include "drivers/cli/voip_parsers.hpp"

namespace orvalis::cli {

namespace {

// the fields whose values are passwords: masked in the transcript and in LastError
const std::vector<std::string> kSigilosos{"SipSenha", "pppoeSenha", "Senha"};

// The on/off words shared by the line switches, PPPoE and DHCP commands; port activation and SIP
// registration use words of their own.
const char* Ativo(bool b) { return b ? "enable" : "disable"; }

// A command that carries a password, for the session's family.
bool ExecutarSigiloso(TCLI& cli, const OperacaoOLT& op, const std::vector<Valor>& valores) {
    // Masking goes by the name given to each value, so a password must be passed under one of the
    // names in kSigilosos; under another name it would be treated as ordinary text.
    const ComandoOLT& c = op.Para(cli.VersaoFirmware);
    return cli.ExecutaComandoSigiloso(std::string(c.diretorio), c.modelo, valores, kSigilosos, op.timeout);
}

// The RP1000 user command: the authentication type picks its middle part, and the optional
// parts (QinQ, DHCP option 60, domain) are left out whole when unset. Nothing when the type is
// not one the OLT knows.
std::optional<std::pair<std::string, std::vector<Valor>>> ComandoUsuarioRP1000(const TDadosUsuarioNGN& u) {
    // The lower-case copy only chooses the branch; ip_mode below is sent as the caller wrote it.
    const std::string tipo = Minusculas(u.TipoAuth);
    const bool pppoe = tipo == "pppoe" || tipo == "pppoev6", dhcp = tipo == "dhcp" || tipo == "dhcpv6", estatico = tipo == "static";
    if (!pppoe && !dhcp && !estatico) return std::nullopt;
    // The template and its values grow together: each piece added to `modelo` brings its values in
    // placeholder order. With Vlan 100, QinQ set and SuperVlanID 200 the command runs "vid 100
    // potsqinqstate enable svlanid 200". A piece added without its value would shift all the
    // values after it.
    std::string modelo = "set new_ngn_uplink_user servicename %s vid %d";
    std::vector<Valor> valores{Palavra("NomeServico", u.NomeServico), Numero("Vlan", u.Vlan)};
    if (u.QinQ) {
        modelo += " potsqinqstate enable svlanid %d";
        valores.push_back(Numero("SuperVlanID", u.SuperVlanID));
    }
    // These fields belong to every authentication type; the branches that follow add only what the
    // chosen type needs, and plain dhcp without option 60 adds nothing.
    modelo += " service_cos %d customer_cos %d ip_mode %s";
    valores.insert(valores.end(), {Numero("COS1", u.COS1), Numero("COS2", u.COS2), Palavra("TipoAuth", u.TipoAuth)});
    if (pppoe) {
        modelo += " pppoeuser %s password %s";
        valores.insert(valores.end(), {Palavra("pppoeUser", u.pppoeUser), Palavra("pppoeSenha", u.pppoeSenha)});
    } else if (dhcp && u.dhcpOption60) {
        modelo += " dhcp_option60 enable dhcp_value %s";
        valores.push_back(Palavra("dhcpValor", u.dhcpValor));
    } else if (estatico) {
        // the address with its prefix (a dotted mask given) or its dotted mask (a prefix given)
        const std::string versao = Contem(u.IP, ":") ? "ipv6" : "ipv4";
        modelo += " public_ip %s %s/%s public_gate %s %s";
        valores.insert(valores.end(), {Palavra("versao", versao), Palavra("IP", u.IP), Palavra("MASK", ConverterMascara(u.MASK)),
                                       Palavra("versao", versao), Palavra("GW", u.GW)});
    }
    if (!u.domainname.empty()) {
        modelo += " domainname %s";
        valores.push_back(Palavra("domainname", u.domainname));
    }
    // the static form keeps two blanks before protocol_port
    modelo += estatico ? "  protocol_port %d user_index %d" : " protocol_port %d user_index %d";
    // Added last because both placeholders stand at the end of the template whichever optional
    // parts were included.
    valores.insert(valores.end(), {Numero("ProtocoloPorta", u.ProtocoloPorta), Numero("Numero", u.Numero)});
    return std::make_pair(modelo, valores);
}

}  // namespace

// Taken from the user listing's entry for this firmware; AdicionaUsuario runs the RP1000 user
// command in the same directory.
std::string TVoip::dir() const { return std::string(comandos::UsuariosNGN.Para(FCLI.VersaoFirmware).diretorio); }

// Other families take the user and its SIP account in one command. RP1000 needs two, first the
// user and then its SIP port, and nothing is rolled back: when the second fails on the OLT, the
// result is false although the user already exists there.
bool TVoip::AdicionaUsuario(const TDadosUsuarioNGN& u) {
    if (FCLI.VersaoFirmware != TVersao::RP1000)
        return ExecutarSigiloso(FCLI, comandos::AdicionaUsuarioNGN,
                                {Palavra("NomeServico", u.NomeServico), Numero("Numero", u.Numero), Palavra("IP", u.IP),
                                 Palavra("MASK", u.MASK), Palavra("GW", u.GW), Numero("ProtocoloPorta", u.ProtocoloPorta),
                                 Palavra("SipNome", u.SipNome), Palavra("SipLogin", u.SipLogin), Palavra("SipSenha", u.SipSenha)});

    auto usuario = ComandoUsuarioRP1000(u);
    if (!usuario) {
        // without a known type there is no command: an empty line would reach the OLT otherwise
        FCLI.LastError = "Tipo de autenticação desconhecido: use pppoe, pppoev6, dhcp, dhcpv6 ou static";
        return false;
    }
    // Built ahead of its use so that the check and the later sending work on the same values.
    const std::vector<Valor> porta{Palavra("Telefone", u.Telefone), Palavra("SipNome", u.SipNome), Palavra("SipLogin", u.SipLogin),
                                   Palavra("SipSenha", u.SipSenha), Numero("Numero", u.Numero)};
    // both commands are checked before the first is sent: no user is left without its SIP port
    // because of a value the second would refuse
    try {
        // The assembled text is thrown away; the call is made only for the ErroValor it raises on
        // a value it refuses. It is given the session's code page because the values are judged
        // against it as well.
        MontarComando(comandos::PortaSipNGN.rp1000.modelo, porta, FCLI.PaginaCodigo());
    } catch (const ErroValor& e) {
        FCLI.LastError = e.what();
        return false;
    }
    // The && keeps the order: the SIP port command is not sent unless the user command succeeded.
    // The timeout is borrowed from the table's add-user entry, since the text built here carries
    // none.
    return FCLI.ExecutaComandoSigiloso(dir(), usuario->first, usuario->second, kSigilosos, comandos::AdicionaUsuarioNGN.timeout) &&
           ExecutarSigiloso(FCLI, comandos::PortaSipNGN, porta);
}

// A successful Executar is not enough here: the OLT may take the command and still refuse the
// deletion, so the answer text decides.
bool TVoip::DeletaUsuario(int index) {
    if (!Executar(FCLI, comandos::DeletaUsuarioNGN, {Numero("index", index)})) return false;
    const std::string saida = TextoSaida(FCLI.FRetorno);
    if (Contem(saida, "can del")) return true;
    // the OLT words its refusal in its own text; callers report LastError, so it must say this
    FCLI.LastError = "Exclusão do usuário NGN não confirmada!\r" + saida;
    return false;
}

// Collects the numbers in the telephoneno column and lets ProximoNumeroTelefone choose. Cells that
// are not integers are passed over silently, while integers outside the accepted range are also
// left out but logged. With 1, 2 and 5 in use the answer is 4; with an empty table it is 1.
int TVoip::getUltimoPhoneNumber(const Tabela& tblUsers) const {
    std::vector<long long> emUso;
    for (size_t i = 0; i < tblUsers.Linhas(); ++i) {
        long long n;
        if (ParaInteiro(tblUsers.Texto(i, "telephoneno"), n)) emUso.push_back(n);
    }
    std::vector<long long> ignorados;
    int proximo = ProximoNumeroTelefone(std::move(emUso), &ignorados);
    for (long long n : ignorados) FCLI.AdicionarLog("Número de telefone fora do intervalo ignorado: " + std::to_string(n));
    return proximo;
}

// `cli::Numero` is written in full here and in the methods below because the int parameter
// `Numero` hides the function of that name; unqualified, the call would not compile.
bool TVoip::AtivaPortaVoip(int Slot, int Pon, int Numero, int Porta, bool Ativa) {
    return Executar(FCLI, comandos::AtivaPortaVoip,
                    {cli::Numero("Slot", Slot), cli::Numero("Pon", Pon), cli::Numero("Numero", Numero), cli::Numero("Porta", Porta),
                     Palavra("Ativa", Ativa ? "active" : "inactive")});
}

// The values are listed in the command's order, not the parameters': the codec and fax mode come
// before the two switches, and the gains after them. Keep that order when adding a parameter.
bool TVoip::ConfiguraLinha(int Slot, int Pon, int Numero, int Porta, int TelefoneID, int Vlan, int GanhoIn, int GanhoOut,
                           const std::string& Codec, const std::string& FaxMode, const std::string& DTMF,
                           const std::string& FaxControl, bool slience, bool ecoCancel) {
    return Executar(FCLI, comandos::ConfiguraLinha,
                    {cli::Numero("Slot", Slot), cli::Numero("Pon", Pon), cli::Numero("Numero", Numero), cli::Numero("Porta", Porta),
                     cli::Numero("TelefoneID", TelefoneID), cli::Numero("Vlan", Vlan), Palavra("Codec", Codec),
                     Palavra("FaxMode", FaxMode), Palavra("slience", Ativo(slience)), Palavra("ecoCancel", Ativo(ecoCancel)),
                     cli::Numero("GanhoIn", GanhoIn), cli::Numero("GanhoOut", GanhoOut), Palavra("DTMF", DTMF),
                     Palavra("FaxControl", FaxControl)});
}

bool TVoip::DeletaPorta(int Slot, int Pon, int Numero, int Porta) {
    return Executar(FCLI, comandos::DeletaPortaVoz,
                    {cli::Numero("Slot", Slot), cli::Numero("Pon", Pon), cli::Numero("Numero", Numero), cli::Numero("Porta", Porta)});
}

bool TVoip::RegistraSIP(int phoneno, bool Registrar) {
    return Executar(FCLI, comandos::RegistraSIP,
                    {Numero("phoneno", phoneno), Palavra("Registrar", Registrar ? "register" : "unregister")});
}

// The state is read from the wording of the answer. A failed command and an answer with none of
// the three phrases both give csDesconhecido, so that value does not mean the uplink is off.
TConexaoStatus TVoip::CheckPPPoeStatus(int Slot, int Pon, int Numero) {
    if (!Executar(FCLI, comandos::EstadoPPPoE, {cli::Numero("Slot", Slot), cli::Numero("Pon", Pon), cli::Numero("Numero", Numero)}))
        return TConexaoStatus::csDesconhecido;
    const std::string saida = TextoSaida(FCLI.FRetorno);
    if (Contem(saida, "pppoe:enable")) return TConexaoStatus::csAtivado;
    if (Contem(saida, "pppoe:disable")) return TConexaoStatus::csDesativo;
    if (Contem(saida, "pppoe:no set")) return TConexaoStatus::csNaoConfigurado;
    return TConexaoStatus::csDesconhecido;
}

// Looks for part of a phrase, so "is enabled" matches too. Unlike the PPPoE query, it has no
// result for an uplink that was never configured.
TConexaoStatus TVoip::CheckDHCPStatus(int Slot, int Pon, int Numero) {
    if (!Executar(FCLI, comandos::EstadoDHCP, {cli::Numero("Slot", Slot), cli::Numero("Pon", Pon), cli::Numero("Numero", Numero)}))
        return TConexaoStatus::csDesconhecido;
    const std::string saida = TextoSaida(FCLI.FRetorno);
    if (Contem(saida, "is enable")) return TConexaoStatus::csAtivado;
    if (Contem(saida, "is disable")) return TConexaoStatus::csDesativo;
    return TConexaoStatus::csDesconhecido;
}

// An empty Login selects the command without an account, and Senha is then ignored. With a Login
// the command carries the password and so takes the masked path.
bool TVoip::HabilitaPPPoE(int Slot, int Pon, int Numero, bool Status, const std::string& Login, const std::string& Senha) {
    if (Login.empty())
        return Executar(FCLI, comandos::HabilitaPPPoE,
                        {cli::Numero("Slot", Slot), cli::Numero("Pon", Pon), cli::Numero("Numero", Numero), Palavra("Status", Ativo(Status))});
    return ExecutarSigiloso(FCLI, comandos::HabilitaPPPoEComConta,
                            {cli::Numero("Slot", Slot), cli::Numero("Pon", Pon), cli::Numero("Numero", Numero),
                             Palavra("Status", Ativo(Status)), Palavra("Login", Login), Palavra("Senha", Senha)});
}

bool TVoip::HabilitaDHCP(int Slot, int Pon, int Numero, bool Status) {
    return Executar(FCLI, comandos::HabilitaDHCP,
                    {cli::Numero("Slot", Slot), cli::Numero("Pon", Pon), cli::Numero("Numero", Numero), Palavra("Status", Ativo(Status))});
}

// The answer is the saved configuration section, where one user can span several lines;
// LerUsuariosNGN joins them into one row.
bool TVoip::ListarUsuariosCadastrados(Tabela& tabela, int) {
    return Listar(FCLI, comandos::UsuariosNGN, {}, kFormaUsuariosNGN, tabela, LerUsuariosNGN);
}

// On RP1000 nothing is sent and the result is true, so a caller must not count on the slot, pon
// and onu columns being there after a success.
bool TVoip::ListarUplinks(Tabela& tabela, bool dhcp) {
    if (FCLI.VersaoFirmware == TVersao::RP1000) {
        // RP1000 keeps no per-ONU voice uplinks: an answer of one column and no rows
        Preparar(tabela, {{{"null", TipoCampo::Booleano, 0}}, ""});
        return true;
    }
    // Form and parser must be switched together, because the parser writes to columns by name.
    return dhcp ? Listar(FCLI, comandos::UplinksDHCP, {}, kFormaUplinkDHCP, tabela, LerUplinksDHCP)
                : Listar(FCLI, comandos::UplinksPPPoE, {}, kFormaUplinkPPPoE, tabela, LerUplinksPPPoE);
}

bool TVoip::UsuariosDHCP(Tabela& tabela, int) { return ListarUplinks(tabela, true); }
bool TVoip::UsuariosPPPoE(Tabela& tabela, int) { return ListarUplinks(tabela, false); }

// An empty Nome asks for all interfaces. Both commands print the same kind of blocks, hence the
// same form and parser.
bool TVoip::ListarServidores(Tabela& tabela, const std::string& Nome) {
    if (Nome.empty()) return Listar(FCLI, comandos::TodasInterfacesNGN, {}, kFormaInterfacesNGN, tabela, LerInterfacesNGN);
    return Listar(FCLI, comandos::InterfacesNGN, {Palavra("Nome", Nome)}, kFormaInterfacesNGN, tabela, LerInterfacesNGN);
}

// This command answers in "key: value" lines rather than in the saved configuration form, so it
// has its own parser and a shorter set of columns.
bool TVoip::PegaDadosUsuario(Tabela& tabela, int phoneno) {
    return Listar(FCLI, comandos::UsuarioNGN, {Numero("phoneno", phoneno)}, kFormaUsuarioNGN, tabela, LerUsuarioNGN);
}

}  // namespace orvalis::cli

#pragma once
// TVoip: the OLT's NGN voice configuration through the command line: NGN users (one per
// telephone line, with its service, VLAN, addressing and SIP credentials), the uplink interfaces
// (SIP servers), per-ONU voice uplinks (DHCP, PPPoE) and the voice services of POTS ports.
// Owned by the session (TCLI::VoIP); holds the session without owning it.
#include "common/tabela.hpp"

#include <string>

namespace orvalis::cli {

class TCLI;

// The state of an ONU's voice uplink; csDesconhecido also when the command failed.
enum class TConexaoStatus { csDesconhecido, csAtivado, csDesativo, csNaoConfigurado };

// The values of a new NGN user. `TipoAuth` ("pppoe", "pppoev6", "dhcp", "dhcpv6" or "static",
// any case) picks the command on RP1000; `Numero` is the user number, `Telefone` the telephone
// number of its SIP port.
struct TDadosUsuarioNGN {
    int Numero = 0;
    int ProtocoloPorta = 5060;
    std::string NomeServico, IP, MASK, GW, SipNome, SipLogin, SipSenha, Telefone;
    bool QinQ = false;
    int Vlan = 0, SuperVlanID = 0, COS1 = 0, COS2 = 0;
    std::string TipoAuth;
    bool dhcpOption60 = false;
    std::string dhcpValor, pppoeUser, pppoeSenha, domainname;
};

class TVoip {
public:
    explicit TVoip(TCLI& cli) : FCLI(cli) {}
    TVoip(const TVoip&) = delete;
    TVoip& operator=(const TVoip&) = delete;

    // The NGN command directory of the session's firmware family.
    std::string dir() const;

    // Adds an NGN user (and on RP1000 its SIP port). A `TipoAuth` that names no command, or a
    // value the command line would misread, is refused with the reason in LastError and nothing
    // is sent. Passwords never reach the transcript or LastError.
    bool AdicionaUsuario(const TDadosUsuarioNGN& u);
    // True only when the OLT confirms the deletion ("can del").
    bool DeletaUsuario(int index);
    // The number a new user takes, from a table filled by ListarUsuariosCadastrados.
    int getUltimoPhoneNumber(const Tabela& tblUsers) const;
    bool AtivaPortaVoip(int Slot, int Pon, int Numero, int Porta, bool Ativa);
    bool ConfiguraLinha(int Slot, int Pon, int Numero, int Porta, int TelefoneID, int Vlan, int GanhoIn, int GanhoOut,
                        const std::string& Codec, const std::string& FaxMode, const std::string& DTMF,
                        const std::string& FaxControl, bool slience, bool ecoCancel);
    bool DeletaPorta(int Slot, int Pon, int Numero, int Porta);
    bool RegistraSIP(int phoneno, bool Registrar);
    TConexaoStatus CheckPPPoeStatus(int Slot, int Pon, int Numero);
    TConexaoStatus CheckDHCPStatus(int Slot, int Pon, int Numero);
    bool HabilitaPPPoE(int Slot, int Pon, int Numero, bool Status, const std::string& Login, const std::string& Senha);
    bool HabilitaDHCP(int Slot, int Pon, int Numero, bool Status);

    // Listings: the table is given its columns here (see voip_parsers.hpp), also when the
    // command fails. `index` is unused.
    bool ListarUsuariosCadastrados(Tabela& Tabela, int index = -1);
    bool UsuariosDHCP(Tabela& Tabela, int index = -1);
    bool UsuariosPPPoE(Tabela& Tabela, int index = -1);
    bool ListarServidores(Tabela& Tabela, const std::string& Nome);
    bool PegaDadosUsuario(Tabela& Tabela, int phoneno);

private:
    bool ListarUplinks(Tabela& tabela, bool dhcp);
    TCLI& FCLI;
};

}  // namespace orvalis::cli

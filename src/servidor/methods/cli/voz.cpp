// Voice line provisioning on an OLT: replaces an earlier registration of the same SIP user under
// the same service by a new NGN user on the next free phone number, and binds it to an ONU port.
#include "servidor/methods/cli/cli_metodos.hpp"
#include "servidor/methods/cli/sessao_cli.hpp"

#include <vector>

namespace orvalis {

namespace {

using cli::TCLI;

// Indexes of the users registered under `servico` with SIP user `sipLogin`, in table order.
// Compared in memory: the caller's values never become filter or command text.
std::vector<int> RegistrosAnteriores(const Tabela& usuarios, const std::string& servico, const std::string& sipLogin) {
    std::vector<int> indices;
    for (size_t i = 0; i < usuarios.Linhas(); ++i)
        if (usuarios.Texto(i, "servicename") == servico && usuarios.Texto(i, "the_sip_user_name") == sipLogin)
            indices.push_back(int(usuarios.Inteiro(i, "index")));
    return indices;
}

bool CliOnuVoipConfigurar(TMetodosFH& c, const std::string&, int uoID, int Slot, int Pon, int Numero, int Porta, int Vlan, int ProtocoloPorta,
                          int GanhoIn, int GanhoOut, const std::string& NomeServico, const std::string& IP, const std::string& MASK,
                          const std::string& GW, const std::string& SipNome, const std::string& SipLogin, const std::string& SipSenha,
                          const std::string& Codec, const std::string& FaxMode, const std::string& DTMF, const std::string& FaxControl,
                          bool slience, bool ecoCancel, bool QinQ, int Svlan, const std::string& TipoAuth, bool dhcp60,
                          const std::string& dhcpValor, const std::string& pppoeUser, const std::string& pppoeSenha,
                          const std::string& pppoeDomain, std::string& Erro) {
    LimitarTextos({NomeServico, IP, MASK, GW, SipNome, SipLogin, SipSenha, Codec, FaxMode, DTMF, FaxControl, TipoAuth, dhcpValor,
                   pppoeUser, pppoeSenha, pppoeDomain});
    Erro.clear();
    TCLI sessao;
    bool removeuAnterior = false, adicionou = false;
    // A step that fails after the OLT was changed leaves those changes in place: say so in the log,
    // so the operator knows the SIP user may now have no line at all.
    auto falhou = [&](const std::string& mensagem) {
        Erro = mensagem;
        if (removeuAnterior || adicionou)
            SalvarLog("Erro [CliOnuVoipConfigurar]: " + mensagem + (adicionou ? " (o novo usuário SIP " : " (o registro anterior do usuário SIP ") +
                      SipLogin + (adicionou ? " ficou cadastrado na OLT sem porta configurada)" : " foi removido da OLT e nenhum novo foi cadastrado)"));
        return false;
    };
    try {
        if (!AbreCLI(c, uoID, sessao, Erro)) return false;
        Tabela usuarios;
        if (!sessao.VoIP.ListarUsuariosCadastrados(usuarios, -1))
            return falhou("Erro ao listar usuários VoIP atuais: " + sessao.LastError);
        for (int indice : RegistrosAnteriores(usuarios, NomeServico, SipLogin)) {
            if (!sessao.VoIP.DeletaUsuario(indice)) return falhou("Sip Login já está em uso por outra ONU:\r" + sessao.LastError);
            removeuAnterior = true;
        }
        // rows just deleted still count: their numbers are not handed out again in this call
        const int TelefoneID = sessao.VoIP.getUltimoPhoneNumber(usuarios);
        cli::TDadosUsuarioNGN u;
        u.Numero = TelefoneID;
        u.ProtocoloPorta = ProtocoloPorta;
        u.NomeServico = NomeServico, u.IP = IP, u.MASK = MASK, u.GW = GW;
        u.SipNome = SipNome, u.SipLogin = SipLogin, u.SipSenha = SipSenha;
        u.Telefone = std::to_string(TelefoneID);
        u.QinQ = QinQ, u.Vlan = Vlan, u.SuperVlanID = Svlan, u.COS1 = 0, u.COS2 = 0;
        u.TipoAuth = TipoAuth, u.dhcpOption60 = dhcp60, u.dhcpValor = dhcpValor;
        u.pppoeUser = pppoeUser, u.pppoeSenha = pppoeSenha, u.domainname = pppoeDomain;
        if (!sessao.VoIP.AdicionaUsuario(u)) return falhou("Ocorreu um erro ao adicionar usuário!\r" + sessao.LastError);
        adicionou = true;
        if (!sessao.VoIP.AtivaPortaVoip(Slot, Pon, Numero, Porta, true))
            return falhou("Falha ao ativar a porta de voz " + std::to_string(Porta) + "\r\r" + sessao.LastError);
        if (!sessao.VoIP.ConfiguraLinha(Slot, Pon, Numero, Porta, TelefoneID, Vlan, GanhoIn, GanhoOut, Codec, FaxMode, DTMF, FaxControl,
                                        slience, ecoCancel))
            return falhou("Falha ao configurar porta: " + std::to_string(Porta) + "\r" + sessao.LastError);
        return true;
    } catch (...) {
        return falhou(sessao.LastError);
    }
}

}  // namespace

void PublicarMetodosCLIVoz(Registro& r) {
    r.AdicionarDispositivo(Publicar("CliOnuVoipConfigurar", CliOnuVoipConfigurar,
                         {"Key",       "uoID",     "Slot",     "Pon",       "Numero",     "Porta",      "Vlan",     "ProtocoloPorta",
                          "GanhoIn",   "GanhoOut", "NomeServico", "IP",     "MASK",       "GW",         "SipNome",  "SipLogin",
                          "SipSenha",  "Codec",    "FaxMode",  "DTMF",      "FaxControl", "slience",    "ecoCancel", "QinQ",
                          "Svlan",     "TipoAuth", "dhcp60",   "dhcpValor", "pppoeUser",  "pppoeSenha", "pppoeDomain", "Erro"},
                         Acesso::DonoDaConcessao("uoID")));
}

}  // namespace orvalis

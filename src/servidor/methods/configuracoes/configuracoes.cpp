// Configuration lookups: the per-OLT defaults, per-model settings and VLAN plan of a grant's
// OLT, as the plain values clients work with.
#include "common/texto.hpp"
#include "servidor/methods/contexto.hpp"
#include "servidor/methods/acesso/acesso.hpp"
#include "servidor/methods/grupos.hpp"
#include "sql/sistema.hpp"

namespace orvalis {

namespace {

namespace {
// Stored words to numbers, exact case; -1 for anything else.
int Numero(const std::string& texto, std::initializer_list<const char*> palavras) {
    // The position in the list is the number clients receive, so the order of the words is part of
    // the contract: a word inserted in front would renumber all those behind it.
    int i = 0;
    for (const char* p : palavras) {
        if (texto == p) return i;
        ++i;
    }
    return -1;
}
// "Router" gives 0, "Bridge" 1 and "Somente Bridge" 2; "bridge" in lower case gives -1.
int Modo(const Tabela& t) { return Numero(t.Texto(0, "MODO_OPERACAO"), {"Router", "Bridge", "Somente Bridge"}); }
// The comparison is byte by byte, so the accented word matches only if the stored text arrives in
// the same encoding as this literal.
int Tipo(const Tabela& t) { return Numero(t.Texto(0, "TIPO_CONEXAO"), {"PPPoE", "DHCP", "IP Estático"}); }
// Only a stored 1 counts as set; another number, such as 2 or -1, reads as false.
bool Flag(const Tabela& t, const char* coluna) { return t.Inteiro(0, coluna) == 1; }
}  // namespace

// Runs a settings query for one OLT and hands the result to `ler`, which the callers use to copy
// row 0 into their outputs. False means that no row was found or that the query failed.
bool LerConfiguracao(TMetodosFH& c, const char* metodo, const std::string& sql, int idOLT, const ParametrosSql& extra,
                                 const std::function<void(const Tabela&)>& ler) {
    // Resolved outside Protegido, so an exception thrown here is not handled by the guard below.
    int olt = getIdOltByID(c, idOLT);
    // These methods have no Erro output, hence the null pointer: the boolean is all the caller
    // learns.
    return Protegido(metodo, nullptr, "", false, [&] {
        // The OLT id comes first and `extra` follows, which must match the parameter order of the
        // SQL: for a model query the list is {olt, Modelo}.
        ParametrosSql p{olt};
        p.insert(p.end(), extra.begin(), extra.end());
        auto s = c.Banco().Obter();
        Tabela t = Consultar(*s, sql, p);
        // `ler` reads row 0 without checking, so an empty result has to stop here.
        if (t.Vazia()) return false;
        ler(t);
        return true;
    });
}

bool PegaConfigsEspecificasOLT(TMetodosFH& c, const std::string&, int idOLT, int& Modo_, int& Tipo_, std::string& WebLogin,
                                           std::string& WebSenha, bool& Reboot, bool& DHCP) {
    // Outputs are reset first, so no row leaves them at zero. As 0 is also the number of "Router"
    // and "PPPoE", the return value must be checked before they are used.
    Modo_ = Tipo_ = 0, WebLogin.clear(), WebSenha.clear(), Reboot = DHCP = false;
    return LerConfiguracao(c, "PegaConfigsEspecificasOLT", sql::sistema::configuracoes::configuracao_olt, idOLT, {}, [&](const Tabela& t) {
        Modo_ = Modo(t), Tipo_ = Tipo(t);
        WebLogin = t.Texto(0, "WEB_USUARIO"), WebSenha = t.Texto(0, "WEB_SENHA");
        Reboot = Flag(t, "CONFIG_REBOOT"), DHCP = Flag(t, "CONFIG_DHCP");
    });
}

bool PegaConfigsEspecificasONU(TMetodosFH& c, const std::string&, int idOLT, const std::string& Modelo, int& Modo_, int& Tipo_, bool& L1,
                                           bool& L2, bool& L3, bool& L4, bool& W1, bool& W2, bool& W3, bool& W4) {
    Modo_ = Tipo_ = 0, L1 = L2 = L3 = L4 = W1 = W2 = W3 = W4 = false;
    return LerConfiguracao(c, "PegaConfigsEspecificasONU", sql::sistema::configuracoes::configuracao_modelo,
                           idOLT, {Modelo}, [&](const Tabela& t) {
                               Modo_ = Modo(t), Tipo_ = Tipo(t);
                               L1 = Flag(t, "LAN1"), L2 = Flag(t, "LAN2"), L3 = Flag(t, "LAN3"), L4 = Flag(t, "LAN4");
                               W1 = Flag(t, "WIFI1"), W2 = Flag(t, "WIFI2"), W3 = Flag(t, "WIFI3"), W4 = Flag(t, "WIFI4");
                           });
}

// Reads the same configuration query as PegaConfigsEspecificasOLT but takes its DHCP columns, so a
// change to that SQL affects both methods.
bool PegaConfigsEspecificasDhcpOLT(TMetodosFH& c, const std::string&, int idOLT, std::string& IP, std::string& Mask, std::string& Dns1,
                                               std::string& Dns2, std::string& IpInicial, std::string& IpFinal) {
    IP.clear(), Mask.clear(), Dns1.clear(), Dns2.clear(), IpInicial.clear(), IpFinal.clear();
    return LerConfiguracao(c, "PegaConfigsEspecificasDhcpOLT", sql::sistema::configuracoes::configuracao_olt, idOLT, {},
                           [&](const Tabela& t) {
                               IP = t.Texto(0, "DHCP_IP"), Mask = t.Texto(0, "DHCP_MASK");
                               Dns1 = t.Texto(0, "DHCP_DNS1"), Dns2 = t.Texto(0, "DHCP_DNS2");
                               IpInicial = t.Texto(0, "DHCP_INICIAL"), IpFinal = t.Texto(0, "DHCP_FINAL");
                           });
}

int PegaVlanPadrao(TMetodosFH& c, const std::string&, int idOLT, int Slot, int Porta) {
    int olt = getIdOltByID(c, idOLT);
    auto s = c.Banco().Obter();  // errors reach the caller through the dispatcher
    Tabela plano = Consultar(*s, sql::sistema::configuracoes::vlan_da_porta,
                             {olt, Slot, Porta});
    Tabela padrao = Consultar(*s, sql::sistema::configuracoes::vlan_padrao, {olt});
    // The port's own row wins over the OLT's default. The reference binds to one of the two tables
    // without copying, so both must outlive it.
    const Tabela& fonte = plano.Vazia() ? padrao : plano;
    long long vlan = 0;
    // The choice is made by row, not by value: a port row whose VLAN_ID is not a number answers 0
    // and does not fall back to the default. Zero also stands for no row in either table.
    if (fonte.Vazia() || !ParaInteiro(Aparar(fonte.Texto(0, "VLAN_ID")), vlan)) return 0;
    return int(vlan);
}

}  // namespace

void PublicarMetodosConfiguracoes(Registro& r) {
    // The rule names the parameter that carries the OLT, so each method published with it must
    // keep "idOLT" in its name list.
    const Acesso dono = Acesso::DonoDaConcessao("idOLT");
    r.Adicionar(Publicar("PegaConfigsEspecificasOLT", PegaConfigsEspecificasOLT,
                         {"Key", "idOLT", "Modo", "Tipo", "WebLogin", "WebSenha", "Reboot", "DHCP"}, dono));
    r.Adicionar(Publicar("PegaConfigsEspecificasONU", PegaConfigsEspecificasONU,
                         {"Key", "idOLT", "Modelo", "Modo", "Tipo", "L1", "L2", "L3", "L4", "W1", "W2", "W3", "W4"}, dono));
    r.Adicionar(Publicar("PegaConfigsEspecificasDhcpOLT", PegaConfigsEspecificasDhcpOLT,
                         {"Key", "idOLT", "IP", "Mask", "Dns1", "Dns2", "IpInicial", "IpFinal"}, dono));
    r.Adicionar(Publicar("PegaVlanPadrao", PegaVlanPadrao, {"Key", "idOLT", "Slot", "Porta"}, dono));
}

}  // namespace orvalis

// TL1-backed methods: ONU operations through the management server's TL1 interface.
#include "common/cifra.hpp"
#include "drivers/tl1/onu_tl1.hpp"
#include "drivers/tl1/tl1.hpp"
#include "dominio/conexoes.hpp"
#include "servidor/methods/contexto.hpp"
#include "servidor/methods/grupos.hpp"
#include "sql/sistema.hpp"

namespace orvalis {

namespace {

using tl1::TTL1;

// Adds the database and the configured code page to the function of the same name in orvalis; the
// prefix keeps this wrapper from being chosen instead. uoID is the id of a user's grant on an OLT,
// not of the OLT itself.
bool ConectaTL1(TMetodosFH& c, int uoID, TTL1& TL1, std::string& Erro) {
    return orvalis::ConectaTL1(c.Banco(), CodePage(c.Container().Config().codePage), uoID, TL1, Erro);
}

// Shared path of the TL1 methods that answer true or false: it clears Erro, opens a session for
// the grant and runs the given operation on it. The operation writes its message straight into the
// caller's Erro, because that same string is passed on as its second argument.
bool AcaoTL1(TMetodosFH& c, const char* metodo, int uoID, std::string& Erro, const std::string& mensagem,
                         const std::function<bool(TTL1&, std::string&)>& operacao) {
    Erro.clear();
    return Protegido(metodo, &Erro, mensagem, false, [&] {
        // The session is local to the call, so no connection or state is carried from one method
        // call to the next.
        TTL1 sessao;
        // The && matters: when connecting fails the operation is not run, and Erro keeps what
        // ConectaTL1 put there.
        return ConectaTL1(c, uoID, sessao, Erro) && operacao(sessao, Erro);
    });
}

// Counterpart of AcaoTL1 for methods that return rows: the operation also gets a table to fill. A
// failed connection or operation gives nullopt, so a partly filled table does not reach the
// caller, while a successful listing without rows still gives a data set.
std::optional<TFDJSONDataSets> ListagemTL1(TMetodosFH& c, const char* metodo, int uoID, std::string& Erro, const std::string& mensagem,
                                                       const std::function<bool(TTL1&, Tabela&, std::string&)>& operacao) {
    Erro.clear();
    return Protegido(metodo, &Erro, mensagem, std::optional<TFDJSONDataSets>(), [&]() -> std::optional<TFDJSONDataSets> {
        TTL1 sessao;
        Tabela TabelaAux2("TabelaAux2");
        if (!ConectaTL1(c, uoID, sessao, Erro) || !operacao(sessao, TabelaAux2, Erro)) return std::nullopt;
        // The operation gets the table by reference and may have renamed or replaced it; setting
        // the name again keeps the data set's name the same for the caller.
        TabelaAux2.DefinirNome("TabelaAux2");
        return TFDJSONDataSets(std::move(TabelaAux2));
    });
}

bool TL1AutorizaOnu(TMetodosFH& c, const std::string&, int ID, int Slot, int Pon, const std::string& Modelo, const std::string& Serial,
                                const std::string& Nome, std::string& Erro) {
    // The published order is Modelo, Serial, but Autorizar takes Serial before Modelo. Both are
    // strings, so a swap here would compile without complaint. ID is the grant id and is passed on
    // as uoID.
    return AcaoTL1(c, "TL1AutorizaOnu", ID, Erro, "Erro ao Autorizar ONU",
                   [&](TTL1& t, std::string& e) { return t.Onu->Autorizar(Slot, Pon, Serial, Modelo, Nome, e); });
}

bool TL1DesautorizaOnu(TMetodosFH& c, const std::string&, int ID, int Slot, int Pon, const std::string& Serial, std::string& Erro) {
    // The ONU is addressed by Slot, Pon and Serial together, as in the other operations here that
    // act on a single ONU; ID only decides which OLT grant the session is opened for.
    return AcaoTL1(c, "TL1DesautorizaOnu", ID, Erro, "Erro ao Desautorizar ONU",
                   [&](TTL1& t, std::string& e) { return t.Onu->Desautorizar(Slot, Pon, Serial, e); });
}

bool TL1RebootONU(TMetodosFH& c, const std::string&, int ID, int Slot, int Pon, const std::string& Serial, std::string& Erro) {
    // The lambda captures the parameters by reference, which holds because AcaoTL1 has finished
    // with it before this method returns its result.
    return AcaoTL1(c, "TL1RebootONU", ID, Erro, "Erro ao rebootar ONU via TL1",
                   [&](TTL1& t, std::string& e) { return t.Onu->Reboot(Slot, Pon, Serial, e); });
}

bool TL1ResetaFabricaONU(TMetodosFH& c, const std::string&, int ID, int Slot, int Pon, const std::string& Serial, std::string& Erro) {
    // Follows the same route as TL1RebootONU and takes the same arguments; only the ONU operation
    // and the error text differ, so check the method name passed here when copying one from the
    // other.
    return AcaoTL1(c, "TL1ResetaFabricaONU", ID, Erro, "Erro ao resetar ONU de fabrica via TL1",
                   [&](TTL1& t, std::string& e) { return t.Onu->ResetFabrica(Slot, Pon, Serial, e); });
}

bool TL1ConfigurarDHCP(TMetodosFH& c, const std::string&, int ID, int Slot, int Pon, const std::string& Serial, const std::string& IP,
                                   const std::string& Mask, const std::string& DNS1, const std::string& DNS2,
                                   const std::string& IpStart, const std::string& IpStop, bool Ativado, std::string& Erro) {
    // Six address strings follow Serial, and the compiler cannot tell them apart. They keep one
    // order through the signature, this call and the published names: IP, Mask, DNS1, DNS2,
    // IpStart, IpStop.
    return AcaoTL1(c, "TL1ConfigurarDHCP", ID, Erro, "Erro ao configurar LAN/DHCP via TL1", [&](TTL1& t, std::string& e) {
        return t.Onu->Lan.Configurar(Slot, Pon, Serial, IP, Mask, DNS1, DNS2, IpStart, IpStop, Ativado, e);
    });
}

bool TL1ConfigurarUsuarioWeb(TMetodosFH& c, const std::string&, int ID, int Slot, int Pon, const std::string& Serial,
                                         const std::string& Login, const std::string& Senha, std::string& Erro) {
    // Login and Senha are the web account to be set on the ONU. The credentials of the TL1 session
    // are not among the parameters; ConectaTL1 obtains them from the grant.
    return AcaoTL1(c, "TL1ConfigurarUsuarioWeb", ID, Erro, "Erro ao configurar Usuário/Senha WEB",
                   [&](TTL1& t, std::string& e) { return t.Onu->Usuarios.Configurar(Slot, Pon, Serial, Login, Senha, e); });
}

bool TL1ConfigurarWIFI(TMetodosFH& c, const std::string&, int ID, int Slot, int Pon, const std::string& Serial, bool Ativado, bool Oculto,
                                   int Numero, int Canal, int Potencia, const std::string& SSID, const std::string& Senha,
                                   const std::string& Modo, const std::string& Auth, const std::string& Encrypt, std::string& Erro) {
    // Ativado and Oculto are neighbouring bools, and Numero, Canal and Potencia neighbouring ints,
    // so a changed order would still compile. The values go on to the WIFI operation as received.
    return AcaoTL1(c, "TL1ConfigurarWIFI", ID, Erro, "Erro ao configurar WIFI", [&](TTL1& t, std::string& e) {
        return t.Onu->WIFI.Configurar(Slot, Pon, Serial, Ativado, Oculto, Numero, Canal, Potencia, SSID, Senha, Modo, Auth, Encrypt, e);
    });
}

bool TL1OnuDeletarVlan(TMetodosFH& c, const std::string&, int uoID, int Slot, int Pon, const std::string& Serial, int Porta,
                                   std::string& Erro) {
    // Porta belongs to the ONU whose VLAN is deleted; it is unrelated to the Porta of TL1Teste,
    // which is the connection port of the TL1 server.
    return AcaoTL1(c, "TL1OnuDeletarVlan", uoID, Erro, "Erro ao deletar Vlan",
                   [&](TTL1& t, std::string& e) { return t.Onu->Vlan.Deletar(Slot, Pon, Serial, Porta, e); });
}

bool TL1OnuLigada(TMetodosFH& c, const std::string&, int uoID, int Slot, int Pon, const std::string& Serial, std::string& Erro) {
    // A query that uses the action path because its answer is a bool. A false result may mean that
    // the ONU is not on or that the call failed, for instance while connecting. It changes nothing
    // on the device and is therefore not in the audit list.
    return AcaoTL1(c, "TL1OnuLigada", uoID, Erro, "Erro ao verificar se ONU está online",
                   [&](TTL1& t, std::string& e) { return t.Onu->Ligada(Slot, Pon, Serial, e); });
}

std::optional<TFDJSONDataSets> TL1NaoAutorizados(TMetodosFH& c, const std::string&, int ID, std::string& Erro) {
    // The caller gives no Slot or Pon, so fixed zeros fill the two leading positions where the
    // other ONU operations receive them.
    return ListagemTL1(c, "TL1NaoAutorizados", ID, Erro, "Erro ao listar ONUs não autorizadas",
                       [&](TTL1& t, Tabela& tab, std::string& e) { return t.Onu->OnusNaoAutorizadas(0, 0, tab, e); });
}

std::optional<TFDJSONDataSets> TL1ListaLan(TMetodosFH& c, const std::string&, int uoID, int Slot, int Pon, const std::string& Serial,
                                                       std::string& Erro) {
    // Reads the LAN addressing through the same Lan object that TL1ConfigurarDHCP writes to.
    return ListagemTL1(c, "TL1ListaLan", uoID, Erro, "Erro ao obter configurações da LAN via TL1",
                       [&](TTL1& t, Tabela& tab, std::string& e) { return t.Onu->Lan.ListarIP(Slot, Pon, Serial, tab, e); });
}

std::optional<TFDJSONDataSets> TL1ListaUsuariosWeb(TMetodosFH& c, const std::string&, int uoID, int Slot, int Pon, const std::string& Serial,
                                                               std::string& Erro) {
    // The read side of TL1ConfigurarUsuarioWeb; tab is the table that ListagemTL1 returns once
    // this lambda answers true.
    return ListagemTL1(c, "TL1ListaUsuariosWeb", uoID, Erro, "Erro ao listar usuários WEB",
                       [&](TTL1& t, Tabela& tab, std::string& e) { return t.Onu->Usuarios.Listar(Slot, Pon, Serial, tab, e); });
}

std::optional<TFDJSONDataSets> TL1OnuWifiListar(TMetodosFH& c, const std::string&, int uoID, int Slot, int Pon, const std::string& Serial,
                                                            std::string& Erro) {
    // The read side of TL1ConfigurarWIFI, which changes one network selected by Numero; the
    // listing takes no Numero.
    return ListagemTL1(c, "TL1OnuWifiListar", uoID, Erro, "Erro ao listar configurações WIFI",
                       [&](TTL1& t, Tabela& tab, std::string& e) { return t.Onu->WIFI.Listar(Slot, Pon, Serial, tab, e); });
}

std::optional<TFDJSONDataSets> TL1WanListar(TMetodosFH& c, const std::string&, int uoID, int Slot, int Pon, const std::string& Serial,
                                                        std::string& Erro) {
    return ListagemTL1(c, "TL1WanListar", uoID, Erro, "Erro ao listar configurações WAN",
                       [&](TTL1& t, Tabela& tab, std::string& e) { return t.Onu->Wan.Listar(Slot, Pon, Serial, tab, e); });
}

std::optional<TFDJSONDataSets> TL1OnuSinal(TMetodosFH& c, const std::string&, int uoID, int Slot, int Pon, const std::string& Serial,
                                                       std::string& Erro) {
    return ListagemTL1(c, "TL1OnuSinal", uoID, Erro, "Erro ao obter sinal da ONU via TL1", [&](TTL1& t, Tabela& tab, std::string& e) {
        if (t.Onu->NivelSinal(Slot, Pon, Serial, tab, e)) return true;
        // On failure the session's last error replaces whatever NivelSinal wrote to e. The other
        // listings here pass on the operation's own message instead.
        e = t.LastErro();
        return false;
    });
}

// Tests credentials given by the caller, without a grant or a stored record, so it fills in the
// session by hand instead of going through ConectaTL1.
bool TL1Teste(TMetodosFH& c, const std::string&, const std::string& Host, const std::string& Login, const std::string& Senha, int Porta,
                          std::string& Erro) {
    Erro.clear();
    return Protegido("TL1Teste", &Erro, "Erro ao testar TL1", false, [&] {
        TTL1 sessao;
        // The fields are filled by position, and the order differs from the signature: Porta comes
        // second here but last among the connection parameters. The fifth field has no matching
        // parameter.
        sessao.DadosConexao = {Host, Porta, Login, Senha, ""};
        // ConectaTL1 would have been given the code page; on this direct path it has to be set
        // before the connection is tested.
        sessao.DefinirCodePage(CodePage(c.Container().Config().codePage));
        return sessao.TestaConexao(Erro);
    });
}

// Loads the stored connection of a management server and hands it to TL1Teste. ID is the key of
// that server record, not a grant id as in TL1AutorizaOnu.
bool TL1TesteByID(TMetodosFH& c, const std::string& Key, int ID, std::string& Erro) {
    Erro.clear();
    return Protegido("TL1TesteByID", &Erro, "Erro ao testar TL1 by ID", false, [&] {
        Tabela t;
        {
            // The inner block ends the database session before the network test, so a slow or
            // silent server does not keep it occupied.
            auto s = c.Banco().Obter();
            t = Consultar(*s, sql::sistema::tl1::servidor, {ID});
        }
        if (t.Vazia()) {
            Erro = "Registro não localizado!";
            return false;
        }
        // The password is stored encrypted and TL1Teste expects it in clear. Decrypting happens
        // while the arguments are evaluated, so an error there is reported by this method's guard,
        // whereas connection errors are reported by the one inside TL1Teste.
        return TL1Teste(c, Key, t.Texto(0, "HOST"), t.Texto(0, "TL1_LOGIN"), DecifrarSenha(t.Texto(0, "TL1_SENHA")),
                        int(t.Inteiro(0, "TL1_PORTA")), Erro);
    });
}

}  // namespace

void PublicarMetodosTL1(Registro& r) {
    // Both rules check that the caller owns the grant; they differ only in the parameter that
    // carries its id. The string must match a name in the method's list, so a method publishing
    // "ID" needs id and one publishing "uoID" needs uo.
    const Acesso id = Acesso::DonoDaConcessao("ID"), uo = Acesso::DonoDaConcessao("uoID");
    r.Adicionar(Publicar("TL1AutorizaOnu", TL1AutorizaOnu, {"Key", "ID", "Slot", "Pon", "Modelo", "Serial", "Nome", "Erro"}, id));
    r.Adicionar(Publicar("TL1DesautorizaOnu", TL1DesautorizaOnu, {"Key", "ID", "Slot", "Pon", "Serial", "Erro"}, id));
    r.Adicionar(Publicar("TL1RebootONU", TL1RebootONU, {"Key", "ID", "Slot", "Pon", "Serial", "Erro"}, id));
    r.Adicionar(Publicar("TL1ResetaFabricaONU", TL1ResetaFabricaONU, {"Key", "ID", "Slot", "Pon", "Serial", "Erro"}, id));
    r.Adicionar(Publicar("TL1ConfigurarDHCP", TL1ConfigurarDHCP,
                         {"Key", "ID", "Slot", "Pon", "Serial", "IP", "Mask", "DNS1", "DNS2", "IpStart", "IpStop", "Ativado", "Erro"}, id));
    r.Adicionar(Publicar("TL1ConfigurarUsuarioWeb", TL1ConfigurarUsuarioWeb,
                         {"Key", "ID", "Slot", "Pon", "Serial", "Login", "Senha", "Erro"}, id));
    // Sixteen names for the sixteen C++ parameters after c, in the same order. A new parameter has
    // to be added at the same position in both.
    r.Adicionar(Publicar("TL1ConfigurarWIFI", TL1ConfigurarWIFI,
                         {"Key", "ID", "Slot", "Pon", "Serial", "Ativado", "Oculto", "Numero", "Canal", "Potencia", "SSID", "Senha",
                          "Modo", "Auth", "Encrypt", "Erro"},
                         id));
    r.Adicionar(Publicar("TL1OnuDeletarVlan", TL1OnuDeletarVlan, {"Key", "uoID", "Slot", "Pon", "Serial", "Porta", "Erro"}, uo));
    r.Adicionar(Publicar("TL1OnuLigada", TL1OnuLigada, {"Key", "uoID", "Slot", "Pon", "Serial", "Erro"}, uo));
    r.Adicionar(Publicar("TL1NaoAutorizados", TL1NaoAutorizados, {"Key", "ID", "Erro"}, id));
    r.Adicionar(Publicar("TL1ListaLan", TL1ListaLan, {"Key", "uoID", "Slot", "Pon", "Serial", "Erro"}, uo));
    r.Adicionar(Publicar("TL1ListaUsuariosWeb", TL1ListaUsuariosWeb, {"Key", "uoID", "Slot", "Pon", "Serial", "Erro"}, uo));
    r.Adicionar(Publicar("TL1OnuWifiListar", TL1OnuWifiListar, {"Key", "uoID", "Slot", "Pon", "Serial", "Erro"}, uo));
    r.Adicionar(Publicar("TL1WanListar", TL1WanListar, {"Key", "uoID", "Slot", "Pon", "Serial", "Erro"}, uo));
    r.Adicionar(Publicar("TL1OnuSinal", TL1OnuSinal, {"Key", "uoID", "Slot", "Pon", "Serial", "Erro"}, uo));
    // The two tests are not tied to a grant: one takes raw connection data, the other a server id.
    // Ownership cannot be checked, so they are limited to administrators.
    r.Adicionar(Publicar("TL1Teste", TL1Teste, {"Key", "Host", "Login", "Senha", "Porta", "Erro"}, Acesso::Administrador()));
    r.Adicionar(Publicar("TL1TesteByID", TL1TesteByID, {"Key", "ID", "Erro"}, Acesso::Administrador()));
}

}  // namespace orvalis

// The entry methods of the request channels: each checks its texts, starts its channel on a
// channel thread and answers true at once; the messages then reach the client's listener.
#include "servidor/methods/callback/canal_cliente.hpp"
#include "servidor/methods/contexto.hpp"
#include "servidor/methods/grupos.hpp"

namespace orvalis {

namespace {

// Starts the channel for the caller; false with Erro when it cannot start.
bool Iniciar(TMetodosFH& c, const char* modulo, const std::string& CallBackID, const std::string& Sessao, std::string& Erro,
             std::function<void(const CanalCliente&)> corpo) {
    Erro.clear();
    if (CallBackID.empty()) {
        Erro = "CallBackID não informado";
        return false;
    }
    CanalCliente canal{c.Container(), modulo, CallBackID, Sessao, c.Chamada().identidade.idUsuario};
    return c.Container().Callbacks().IniciarCanal([canal, corpo = std::move(corpo)] { corpo(canal); }, Erro);
}

bool MKPing(TMetodosFH& c, const std::string&, int idMikrotik, const std::string& Host, int Count, int Size, int Timeout, int TTL,
            int DSCP, const std::string& CallBackID, const std::string& Sessao, std::string& Erro) {
    PedidoPing p{idMikrotik, Host, Count, Size, Timeout, TTL, DSCP};
    return Iniciar(c, "pingMK", CallBackID, Sessao, Erro, [p](const CanalCliente& k) { CallBackMKPing(k, p); });
}

bool MKTraceroute(TMetodosFH& c, const std::string&, int idMikrotik, const std::string& Host, int Count, bool UseDNS,
                  const std::string& CallBackID, const std::string& Sessao, std::string& Erro) {
    PedidoTraceroute p{idMikrotik, Host, Count, UseDNS};
    return Iniciar(c, "TracerouteMK", CallBackID, Sessao, Erro, [p](const CanalCliente& k) { CallBackMKTraceroute(k, p); });
}

bool TrafegoPPPoE(TMetodosFH& c, const std::string&, int idMikrotik, const std::string& Login, const std::string& CallBackID,
                  const std::string& Sessao, std::string& Erro) {
    return Iniciar(c, "TrafPPPoE", CallBackID, Sessao, Erro,
                   [idMikrotik, Login](const CanalCliente& k) { CallBackTrafegoPPPoE(k, idMikrotik, Login); });
}

bool StatusONU(TMetodosFH& c, const std::string&, int uoID, int Slot, int Pon, int Numero, const std::string& Serial,
               const std::string& CallBackID, const std::string& Sessao, std::string& Erro) {
    PedidoOnu p{uoID, Slot, Pon, Numero, Serial, ""};
    return Iniciar(c, "OnuStatus", CallBackID, Sessao, Erro, [p](const CanalCliente& k) { CallBackStatusONU(k, p); });
}

bool StatusDadosONU(TMetodosFH& c, const std::string&, int uoID, int Slot, int Pon, int Numero, const std::string& Serial,
                    const std::string& Modelo, const std::string& CallBackID, const std::string& Sessao, std::string& Erro) {
    PedidoOnu p{uoID, Slot, Pon, Numero, Serial, Modelo};
    return Iniciar(c, "OnuDados", CallBackID, Sessao, Erro, [p](const CanalCliente& k) { CallBackDadosONU(k, p); });
}

}  // namespace

void PublicarMetodosCallback(Registro& r) {
    // the router channels follow the router methods' rule, the ONU channels the grant methods'
    r.Adicionar(Publicar("CallBackMKPing", MKPing,
                         {"Key", "idMikrotik", "Host", "Count", "Size", "Timeout", "TTL", "DSCP", "CallBackID", "Sessao", "Erro"},
                         Acesso::ConcessaoDoMikrotik("idMikrotik")));
    r.Adicionar(Publicar("CallBackMKTraceroute", MKTraceroute, {"Key", "idMikrotik", "Host", "Count", "UseDNS", "CallBackID", "Sessao", "Erro"},
                         Acesso::ConcessaoDoMikrotik("idMikrotik")));
    r.Adicionar(Publicar("CallBackTrafegoPPPoE", TrafegoPPPoE, {"Key", "idMikrotik", "Login", "CallBackID", "Sessao", "Erro"},
                         Acesso::ConcessaoDoMikrotik("idMikrotik")));
    r.Adicionar(Publicar("CallBackStatusONU", StatusONU, {"Key", "uoID", "Slot", "Pon", "Numero", "Serial", "CallBackID", "Sessao", "Erro"},
                         Acesso::DonoDaConcessao("uoID")));
    r.Adicionar(Publicar("CallBackStatusDadosONU", StatusDadosONU,
                         {"Key", "uoID", "Slot", "Pon", "Numero", "Serial", "Modelo", "CallBackID", "Sessao", "Erro"},
                         Acesso::DonoDaConcessao("uoID")));
}

}  // namespace orvalis

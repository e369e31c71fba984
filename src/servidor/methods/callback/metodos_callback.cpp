// The entry methods of the request channels: each checks its texts, starts its channel on a
// channel thread and answers true at once; the messages then reach the client's listener.
#include "servidor/methods/callback/canal_cliente.hpp"
#include "servidor/methods/contexto.hpp"
#include "servidor/methods/grupos.hpp"
#include "servidor/rpc/registro.hpp"

#include <boost/json/value.hpp>

namespace orvalis {

namespace {

// The rules the channels are published under, kept to be checked again while a channel runs: a
// router or OLT grant removed ends the channels that run on it.
const Acesso& RegraRoteador() {
    static const Acesso a = Acesso::ConcessaoDoMikrotik("idMikrotik");
    return a;
}
const Acesso& RegraConcessao() {
    static const Acesso a = Acesso::DonoDaConcessao("uoID");
    return a;
}

// Who starts the channel, and the published rule asked again with the one input it reads.
CanaisCallback::DonoCanal Dono(TMetodosFH& c, const std::string& Key, const Acesso& regra, const char* parametro, int valor,
                               size_t sessoesDispositivo) {
    TServerContainer1& container = c.Container();
    CanaisCallback::Permanece permanece = [&container, &regra, parametro, valor](const Identidade& quem) {
        const std::vector<ParamInfo> params{{parametro, Direcao::Entrada, TipoParam::Inteiro}};
        const std::vector<boost::json::value> valores{valor};
        return regra.regra(container, quem, Entradas(params, valores));
    };
    return {Key, c.Chamada().identidade, std::move(permanece), sessoesDispositivo};
}

// Starts the channel for the caller; false with Erro when it cannot start.
bool Iniciar(TMetodosFH& c, const char* modulo, const std::string& CallBackID, const std::string& Sessao, std::string& Erro,
             CanaisCallback::DonoCanal dono, std::function<void(const CanalCliente&)> corpo) {
    Erro.clear();
    if (CallBackID.empty()) {
        Erro = "CallBackID não informado";
        return false;
    }
    const int idUsuario = c.Chamada().identidade.idUsuario;
    // Its messages go only to a listener on this instance: with several instances behind a proxy,
    // one that does not keep a client on one instance would otherwise start a channel that sends
    // to no one (and polls a device for nothing).
    if (!c.Container().Callbacks().TemOuvinte(CallBackID, idUsuario)) {
        Erro = "Nenhum ouvinte de callback aberto neste servidor para este CallBackID: abra o ouvinte antes de iniciar o canal";
        return false;
    }
    CanalCliente canal{c.Container(), modulo, CallBackID, Sessao, idUsuario, nullptr};
    return c.Container().Callbacks().IniciarCanal(
        std::move(dono),
        [canal, corpo = std::move(corpo)](const CanaisCallback::Cancelamento& cancelado) mutable {
            canal.cancelado = cancelado;
            corpo(canal);
        },
        Erro);
}

bool MKPing(TMetodosFH& c, const std::string& Key, int idMikrotik, const std::string& Host, int Count, int Size, int Timeout, int TTL,
            int DSCP, const std::string& CallBackID, const std::string& Sessao, std::string& Erro) {
    PedidoPing p{idMikrotik, Host, Count, Size, Timeout, TTL, DSCP};
    return Iniciar(c, "pingMK", CallBackID, Sessao, Erro, Dono(c, Key, RegraRoteador(), "idMikrotik", idMikrotik, 1),
                   [p](const CanalCliente& k) { CallBackMKPing(k, p); });
}

bool MKTraceroute(TMetodosFH& c, const std::string& Key, int idMikrotik, const std::string& Host, int Count, bool UseDNS,
                  const std::string& CallBackID, const std::string& Sessao, std::string& Erro) {
    PedidoTraceroute p{idMikrotik, Host, Count, UseDNS};
    return Iniciar(c, "TracerouteMK", CallBackID, Sessao, Erro, Dono(c, Key, RegraRoteador(), "idMikrotik", idMikrotik, 1),
                   [p](const CanalCliente& k) { CallBackMKTraceroute(k, p); });
}

bool TrafegoPPPoE(TMetodosFH& c, const std::string& Key, int idMikrotik, const std::string& Login, const std::string& CallBackID,
                  const std::string& Sessao, std::string& Erro) {
    return Iniciar(c, "TrafPPPoE", CallBackID, Sessao, Erro, Dono(c, Key, RegraRoteador(), "idMikrotik", idMikrotik, 1),
                   [idMikrotik, Login](const CanalCliente& k) { CallBackTrafegoPPPoE(k, idMikrotik, Login); });
}

bool StatusONU(TMetodosFH& c, const std::string& Key, int uoID, int Slot, int Pon, int Numero, const std::string& Serial,
               const std::string& CallBackID, const std::string& Sessao, std::string& Erro) {
    PedidoOnu p{uoID, Slot, Pon, Numero, Serial, ""};
    return Iniciar(c, "OnuStatus", CallBackID, Sessao, Erro, Dono(c, Key, RegraConcessao(), "uoID", uoID, 1),
                   [p](const CanalCliente& k) { CallBackStatusONU(k, p); });
}

// the report holds the OLT's command line and the management system's TL1 open together
bool StatusDadosONU(TMetodosFH& c, const std::string& Key, int uoID, int Slot, int Pon, int Numero, const std::string& Serial,
                    const std::string& Modelo, const std::string& CallBackID, const std::string& Sessao, std::string& Erro) {
    PedidoOnu p{uoID, Slot, Pon, Numero, Serial, Modelo};
    return Iniciar(c, "OnuDados", CallBackID, Sessao, Erro, Dono(c, Key, RegraConcessao(), "uoID", uoID, 2),
                   [p](const CanalCliente& k) { CallBackDadosONU(k, p); });
}

}  // namespace

void PublicarMetodosCallback(Registro& r) {
    // the router channels follow the router methods' rule, the ONU channels the grant methods'
    r.Adicionar(Publicar("CallBackMKPing", MKPing,
                         {"Key", "idMikrotik", "Host", "Count", "Size", "Timeout", "TTL", "DSCP", "CallBackID", "Sessao", "Erro"},
                         RegraRoteador()));
    r.Adicionar(Publicar("CallBackMKTraceroute", MKTraceroute, {"Key", "idMikrotik", "Host", "Count", "UseDNS", "CallBackID", "Sessao", "Erro"},
                         RegraRoteador()));
    r.Adicionar(Publicar("CallBackTrafegoPPPoE", TrafegoPPPoE, {"Key", "idMikrotik", "Login", "CallBackID", "Sessao", "Erro"},
                         RegraRoteador()));
    r.Adicionar(Publicar("CallBackStatusONU", StatusONU, {"Key", "uoID", "Slot", "Pon", "Numero", "Serial", "CallBackID", "Sessao", "Erro"},
                         RegraConcessao()));
    r.Adicionar(Publicar("CallBackStatusDadosONU", StatusDadosONU,
                         {"Key", "uoID", "Slot", "Pon", "Numero", "Serial", "Modelo", "CallBackID", "Sessao", "Erro"},
                         RegraConcessao()));
}

}  // namespace orvalis

#pragma once
// What a request channel knows of its client, and the one way it sends: a message of its module
// with the client's Sessao, to the listener of its CallBackID owned by the user who started it.
// A channel whose access ends (its key revoked, its grant removed) is cancelled: it sends
// nothing more, its sleeps end at once, and it ends its loop and its device sessions.
#include "common/codepage.hpp"
#include "common/tabela.hpp"
#include "servidor/callback/canais.hpp"
#include "servidor/callback/mensagem.hpp"
#include "servidor/rpc/container.hpp"

#include <chrono>
#include <string>

namespace orvalis {

struct CanalCliente {
    TServerContainer1& container;
    std::string modulo;
    std::string callbackId;
    std::string sessao;
    int idUsuario = -1;
    CanaisCallback::Cancelamento cancelado;  // raised when the channel's access ends

    CanaisCallback& Canais() const { return container.Callbacks(); }
    // EnviaCallback: `valor` is the content as text (encoded here), empty for none.
    CanaisCallback::Entrega Enviar(std::string_view objeto, bool resultado, std::string_view valor = {}) const {
        return Canais().Enviar(callbackId, idUsuario,
                               MensagemCallback(modulo, sessao, objeto, resultado, TextoHex(valor, CodePage(container.Config().codePage))),
                               cancelado.get());
    }
    CanaisCallback::Entrega EnviarTabela(std::string_view objeto, const Tabela& t) const { return Enviar(objeto, true, TabelaJSON(t)); }
    // False when the service stops or the channel is cancelled meanwhile.
    bool Dormir(int ms) const { return Canais().Dormir(std::chrono::milliseconds(ms), cancelado.get()); }
    // Whether the channel may go on: the service runs and its access holds.
    bool Ativo() const { return !Canais().Parando() && !(cancelado && *cancelado); }
};

// The channel procedures (started by the entry methods on a channel thread).
struct PedidoPing {
    int idMikrotik;
    std::string Host;
    int Count, Size, Timeout, TTL, DSCP;
};
struct PedidoTraceroute {
    int idMikrotik;
    std::string Host;
    int Count;
    bool UseDNS;
};
struct PedidoOnu {
    int uoID, Slot, Pon, Numero;
    std::string Serial, Modelo;
};
void CallBackMKPing(const CanalCliente& canal, const PedidoPing& p);
void CallBackMKTraceroute(const CanalCliente& canal, const PedidoTraceroute& p);
void CallBackTrafegoPPPoE(const CanalCliente& canal, int idMikrotik, const std::string& Login);
void CallBackStatusONU(const CanalCliente& canal, const PedidoOnu& p);
void CallBackDadosONU(const CanalCliente& canal, const PedidoOnu& p);

// The empty result tables of the router channels.
Tabela TabelaPing();
Tabela TabelaTraceroute();

}  // namespace orvalis

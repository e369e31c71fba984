#pragma once
// The callback channels' transport: WebSocket listeners on the HTTP port, a registry of them by
// client id and owner, broadcasts to every listener, and request-channel deliveries that wait
// for the one listener's answer (a bounded wait: a vanished client never holds a channel for
// good). Request channels run on a bounded set of threads; the stop ends them all.
//
// Frames (text, JSON):
//   server -> client, broadcast:        {"canal":"callback","mensagem":{...}}
//   server -> client, request channel:  {"canal":"<CallBackID>","seq":n,"mensagem":{...}}
//   client -> server, answer:           {"seq":n,"resposta":<any JSON>}
#include "dominio/identidade.hpp"

#include <boost/json/object.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvalis {

struct PedidoUpgrade;
class SessaoWs;

struct OpcoesCallback {
    std::chrono::milliseconds esperaResposta{60000};  // [callback] espera_resposta_s
    size_t maxCanais = 64;                            // [callback] max_canais: request channels at once
    size_t maxOuvintes = 10000;                       // [callback] max_ouvintes: sockets at once
    size_t maxFila = 256;                             // frames waiting to be sent to one listener
};

class CanaisCallback {
public:
    using ResolverChave = std::function<Identidade(const std::string&)>;

    CanaisCallback(OpcoesCallback opcoes, ResolverChave resolver);
    ~CanaisCallback();
    CanaisCallback(const CanaisCallback&) = delete;
    CanaisCallback& operator=(const CanaisCallback&) = delete;

    // From the HTTP listener: a request to open a listener. Answers 401 without a valid key (query
    // `key=` or "Authorization: Bearer"), 400 without a client id, 503 when full or stopping.
    void Aceitar(PedidoUpgrade&& pedido);

    // Sends the message to every listener; answers how many it was queued for. Failures are ignored.
    size_t Difundir(const boost::json::object& mensagem);

    struct Entrega {
        bool entregue = false;
        std::string resposta;  // the client's answer as JSON text; empty when not delivered
    };
    // Delivers the message to the listener registered under `callbackId` by user `idUsuario`
    // (the latest one when several are) and waits for its answer: at most the answer time-out,
    // and no longer than the listener's socket stays open or the service runs.
    Entrega Enviar(const std::string& callbackId, int idUsuario, const boost::json::object& mensagem);

    // Runs a request channel on one of the channel threads; false with `Erro` set when all are
    // busy or the service is stopping (nothing is started then).
    bool IniciarCanal(std::function<void()> corpo, std::string& Erro);

    // Sleeps up to `tempo`; false when the service stops meanwhile (the caller ends its loop).
    bool Dormir(std::chrono::milliseconds tempo);
    bool Parando() const { return parando_; }
    // Closes every listener, fails every waiting delivery, waits for the channels to end.
    void Parar();

    size_t Ouvintes() const;
    size_t CanaisAtivos() const { return ativos_; }
    const OpcoesCallback& Opcoes() const { return opcoes_; }

    // Used by the sessions.
    void Registrar(const std::shared_ptr<SessaoWs>& s);
    void Remover(SessaoWs* s);
    void Responder(SessaoWs* s, long long seq, std::string resposta);

private:
    struct Espera {
        SessaoWs* sessao = nullptr;
        bool pronta = false;
        bool falhou = false;
        std::string resposta;
    };

    OpcoesCallback opcoes_;
    ResolverChave resolver_;
    std::atomic<bool> parando_{false};
    std::atomic<size_t> ativos_{0};
    std::atomic<long long> proximoSeq_{1};

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::weak_ptr<SessaoWs>> sessoes_;  // in order of registration
    std::map<long long, std::shared_ptr<Espera>> esperas_;
    std::vector<std::thread> threads_;               // request channels (ended ones are joined lazily)
    std::vector<std::thread::id> terminadas_;
};

}  // namespace orvalis
